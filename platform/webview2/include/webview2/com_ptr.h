// Owning COM references and the reference counting of objects implemented here.
#pragma once

#include <utility>

#include "webview2/webview2.h"

namespace webview2 {

// One counted reference: added when stored, released when replaced or dropped.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a reference of its own.
  explicit ComPtr(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Takes over a reference the caller already holds, such as a new object's first one.
  static ComPtr Adopt(T* object) {
    ComPtr result;
    result.object_ = object;
    return result;
  }

  void Reset() {
    if (T* object = std::exchange(object_, nullptr)) object->Release();
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out parameters: drops the current reference and receives a new one.
  T** Receive() {
    Reset();
    return &object_;
  }

  // The same object seen through another of its interfaces, or null.
  template <typename U>
  ComPtr<U> As() const {
    ComPtr<U> result;
    if (object_ == nullptr || FAILED(object_->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(result.Receive())))) {
      return nullptr;
    }
    return result;
  }

 private:
  T* object_ = nullptr;
};

// Reference counting and interface lookup for a class implementing `Interface`; `Bases` lists the
// interfaces it derives from that QueryInterface also answers. Made with MakeCom; freed by its last Release.
template <typename Interface, typename... Bases>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    const bool known = iid == IID_IUnknown || iid == IidOf<Interface>() || ((iid == IidOf<Bases>()) || ...);
    if (!known || !Offers(iid)) return E_NOINTERFACE;
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  // Lets an object withhold some of its interfaces.
  virtual bool Offers(REFIID) const { return true; }

 private:
  ULONG references_ = 1;
};

template <typename T, typename... Args>
ComPtr<T> MakeCom(Args&&... args) {
  return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace webview2
