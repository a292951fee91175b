// What every runtime hands the host with its events: the event arguments and the lists of the host's
// handlers, called in turn.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "co_task_text.h"
#include "webview2/com_ptr.h"
#include "webview2/webview2.h"

namespace webview2 {

// Answers a getter: a null `out` gives E_POINTER and nothing is written. T is deduced from both
// arguments, so the value and the target must have the same type unless the caller names T.
template <typename T>
HRESULT Read(T value, T* out) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

// T is named outright, so the call does not depend on which type TRUE and FALSE happen to have.
inline HRESULT ReadBool(bool value, BOOL* out) { return Read<BOOL>(value ? TRUE : FALSE, out); }

#ifdef _WIN32
// What the SDK's interfaces have beyond what the host calls: no runtime here answers it.
#define QT_WEBVIEW2_NOT_IMPLEMENTED(method, ...) \
  HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { return E_NOTIMPL; }
#endif

// A flag the host sets on event arguments (Cancel, Handled) and the runtime reads back.
class Flag {
 public:
  HRESULT Get(BOOL* out) const { return Read(value_, out); }
  HRESULT Put(BOOL value) {
    // The value is stored as given, not reduced to TRUE or FALSE: after Put(5), Get returns 5 and
    // IsSet is true.
    value_ = value;
    return S_OK;
  }
  bool IsSet() const { return value_ != FALSE; }

 private:
  BOOL value_ = FALSE;
};

// Tells the host's handlers that a navigation is about to start. The runtime keeps its own
// reference while they run and reads cancelled() afterwards. All handlers share the one flag and
// the last put_Cancel wins, so a later handler can take back the cancel of an earlier one.
class StartingArgs final : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit StartingArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return cancel_.Get(cancel); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return cancel_.Put(cancel); }
  bool cancelled() const { return cancel_.IsSet(); }
#ifdef _WIN32
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_IsUserInitiated, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_IsRedirected, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_NavigationId, UINT64*)
#endif

 private:
  std::wstring uri_;
  Flag cancel_;
};

// `offers_args2` false stands for a runtime too old to report the HTTP status.
class CompletedArgs final
    : public ComObject<ICoreWebView2NavigationCompletedEventArgs2, ICoreWebView2NavigationCompletedEventArgs> {
 public:
  // The default for `offers_args2` gives a runtime with the newer interface; pass false to act as
  // an old one. The HTTP status is stored either way.
  CompletedArgs(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status, bool offers_args2 = true)
      : success_(success), status_(status), http_status_(http_status), offers_args2_(offers_args2) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override { return ReadBool(success_, success); }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    return Read(status_, status);
  }
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override { return Read(http_status_, status); }
#ifdef _WIN32
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_NavigationId, UINT64*)
#endif

 protected:
  // Refuses one interface alone. With `offers_args2_` false,
  // ICoreWebView2NavigationCompletedEventArgs2 is not offered while the older arguments interface
  // still is, so a host has to cope without get_HttpStatusCode.
  bool Offers(REFIID iid) const override {
    return offers_args2_ || !(iid == IidOf<ICoreWebView2NavigationCompletedEventArgs2>());
  }

 private:
  bool success_;
  COREWEBVIEW2_WEB_ERROR_STATUS status_;
  int http_status_;
  bool offers_args2_;
};

// Carries the address a page wants to open in a new window. handled() tells the runtime afterwards
// whether a handler claimed the request; it starts out false, so a request nobody answers reads as
// unhandled.
class NewWindowArgs final : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return handled_.Get(handled); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return handled_.Put(handled); }
  bool handled() const { return handled_.IsSet(); }
#ifdef _WIN32
  QT_WEBVIEW2_NOT_IMPLEMENTED(put_NewWindow, ICoreWebView2*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_NewWindow, ICoreWebView2**)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_IsUserInitiated, BOOL*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(GetDeferral, ICoreWebView2Deferral**)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_WindowFeatures, ICoreWebView2WindowFeatures**)
#endif

 private:
  std::wstring uri_;
  Flag handled_;
};

// Describes one key event to the host. The values are fixed when it is made, except for the
// handled flag, which the runtime reads once the handlers are done to decide whether the key is
// still free for other use.
class KeyArgs final : public ComObject<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  // `lparam`: the key's window message parameter, where it came from one.
  KeyArgs(UINT key, COREWEBVIEW2_KEY_EVENT_KIND kind, const COREWEBVIEW2_PHYSICAL_KEY_STATUS& status, INT lparam = 0)
      : key_(key), kind_(kind), status_(status), lparam_(lparam) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override { return Read(kind_, kind); }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* key) override { return Read(key_, key); }
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* status) override {
    return Read(status_, status);
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return handled_.Get(handled); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return handled_.Put(handled); }
  bool handled() const { return handled_.IsSet(); }
#ifdef _WIN32
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lparam) override { return Read(lparam_, lparam); }
#endif

 private:
  UINT key_;
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  COREWEBVIEW2_PHYSICAL_KEY_STATUS status_;
  // Read by get_KeyEventLParam alone, which exists on Windows only; the attribute keeps other
  // builds from warning about an unused member.
  [[maybe_unused]] INT lparam_;
  Flag handled_;
};

// Carries just the kind of failure. It has no flag to read back, so a handler cannot answer
// through it.
class ProcessFailedArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    return Read(kind_, kind);
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The host's handlers of one view and its controller.
struct EventHandlers {
  // Fire walks a list from front to back, so handlers run in the order they were appended, and one
  // that stands in a list twice is called twice. Each ComPtr holds a reference until the list is
  // cleared.
  std::vector<ComPtr<ICoreWebView2NavigationStartingEventHandler>> starting;
  std::vector<ComPtr<ICoreWebView2NavigationCompletedEventHandler>> completed;
  std::vector<ComPtr<ICoreWebView2NewWindowRequestedEventHandler>> new_window;
  std::vector<ComPtr<ICoreWebView2DocumentTitleChangedEventHandler>> title_changed;
  std::vector<ComPtr<ICoreWebView2HistoryChangedEventHandler>> history_changed;
  std::vector<ComPtr<ICoreWebView2ContainsFullScreenElementChangedEventHandler>> full_screen_changed;
  std::vector<ComPtr<ICoreWebView2ProcessFailedEventHandler>> process_failed;
  std::vector<ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler>> accelerator_key;
  std::vector<ComPtr<ICoreWebView2ZoomFactorChangedEventHandler>> zoom_changed;

  // The host's handlers go, so none of them outlives what it points back to.
  void ClearHandlers() { *this = EventHandlers(); }
};

// The view's event subscriptions, each handed to the runtime's
// `Derived::Subscribe(EventHandlers list member, handler, token, event name)`.
template <typename Derived>
class ViewSubscriptions : public ComObject<ICoreWebView2> {
 public:
  // The add_ methods differ only in the list and the event name they pass on. Null checks, the
  // token's value and any bookkeeping are left to Derived::Subscribe, whose result goes back to
  // the host unchanged.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    // A pointer to member names the list without telling where Derived keeps its EventHandlers, so
    // this class needs no access to the storage.
    return Self().Subscribe(&EventHandlers::starting, handler, token, "NavigationStarting");
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                    EventRegistrationToken* token) override {
    return Self().Subscribe(&EventHandlers::completed, handler, token, "NavigationCompleted");
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return Self().Subscribe(&EventHandlers::new_window, handler, token, "NewWindowRequested");
  }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return Self().Subscribe(&EventHandlers::title_changed, handler, token, "DocumentTitleChanged");
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
    return Self().Subscribe(&EventHandlers::history_changed, handler, token, "HistoryChanged");
  }
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override {
    return Self().Subscribe(&EventHandlers::full_screen_changed, handler, token, "ContainsFullScreenElementChanged");
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override {
    return Self().Subscribe(&EventHandlers::process_failed, handler, token, "ProcessFailed");
  }

 private:
  // The cast is not checked at run time: Derived has to be the class that inherits from
  // ViewSubscriptions<Derived>. It may still be incomplete where the base is named, since the
  // member bodies are compiled later.
  Derived& Self() { return static_cast<Derived&>(*this); }
};

// A view that also counts the frames it draws: `Derived::FramesDrawn()` gives the count, or nothing
// when the view withholds the interface.
template <typename Derived>
class CountingViewSubscriptions : public ViewSubscriptions<Derived>, public IQuenloreViewFrames {
 public:
  // IQuenloreViewFrames is a second base beside the ComObject and not in its interface list, so it
  // has to be answered here. Other interfaces, and a null `object`, go on to the base.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr || iid != IidOf<IQuenloreViewFrames>()) {
      return ViewSubscriptions<Derived>::QueryInterface(iid, object);
    }
    *object = nullptr;
    // The empty optional is what refuses the interface, not the number: a view that has drawn 0
    // frames still hands it out. `*object` is already null here, as COM expects of a failed query.
    if (!Self().FramesDrawn()) return E_NOINTERFACE;
    *object = static_cast<IQuenloreViewFrames*>(this);
    // This reference belongs to the caller, who must release it.
    AddRef();
    return S_OK;
  }
  // AddRef and Release are overridden here so that calls through either base reach the single
  // count in the ComObject. Two separate counts could destroy the object while one side still
  // holds it.
  ULONG STDMETHODCALLTYPE AddRef() override { return ViewSubscriptions<Derived>::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return ViewSubscriptions<Derived>::Release(); }
  HRESULT STDMETHODCALLTYPE get_FramesDrawn(ULONGLONG* frames) override {
    // Asked again on each call, so a pointer obtained earlier gets E_NOINTERFACE once the view
    // withholds its count.
    const std::optional<ULONGLONG> drawn = Self().FramesDrawn();
    return drawn ? Read(*drawn, frames) : E_NOINTERFACE;
  }

 private:
  // The base has the same helper, but it is private there and cannot be called from this class.
  Derived& Self() { return static_cast<Derived&>(*this); }
};

#ifndef _WIN32
// A counting view that also hands out its profile, which `Derived::MakeProfile()` makes. Only this layer's
// views have it: each of the SDK's numbered views carries every method of those before it.
template <typename Derived>
class ProfileViewSubscriptions : public CountingViewSubscriptions<Derived>, public ICoreWebView2_13 {
 public:
  // Puts one more interface in front of the chain: ICoreWebView2_13 is answered here, the frame
  // counter one class below, and the rest by the ComObject. A new interface base needs the same
  // three overrides.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr || iid != IidOf<ICoreWebView2_13>()) {
      return CountingViewSubscriptions<Derived>::QueryInterface(iid, object);
    }
    *object = static_cast<ICoreWebView2_13*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return CountingViewSubscriptions<Derived>::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return CountingViewSubscriptions<Derived>::Release(); }
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** profile) override {
    if (profile == nullptr) return E_POINTER;
    // A profile object is made on each call, so two calls may give different pointers. MakeProfile
    // must not return null, as the result is used at once.
    const ComPtr<ICoreWebView2Profile> made = static_cast<Derived&>(*this).MakeProfile();
    // `made` drops its own reference when the method returns; this one is the caller's and keeps
    // the profile alive.
    made->AddRef();
    *profile = made.Get();
    return S_OK;
  }
};
#endif

// Calls each handler in turn; one of them may close the controller, which `closed` then tells and
// which silences the rest.
template <typename Handler, typename Sender, typename Args>
void Fire(const bool& closed, const std::vector<ComPtr<Handler>>& handlers, Sender* sender, Args* args) {
  // A handler may add or remove handlers while it runs.
  const auto snapshot = handlers;  // NOLINT(performance-unnecessary-copy-initialization)
  // The copied ComPtrs also keep each handler alive for the whole loop, even when a handler closes
  // the controller and the original list is emptied.
  for (const auto& handler : snapshot) {
    // `closed` is a reference and is read again before each call. With three handlers of which the
    // second closes the controller, the third is not called. The flag must therefore outlive the
    // loop, so the caller has to keep its owner alive.
    if (closed) return;
    handler->Invoke(sender, args);
  }
}

}  // namespace webview2
