// A top-level window whose messages reach a virtual handler of the object that owns it.
#pragma once

#include <string>
#include <utility>

#include "win32/win32.h"

// A native window and the duty to destroy it: its destructor does, unless the handle was given up first.
class WindowHandle {
 public:
  WindowHandle() = default;
  explicit WindowHandle(HWND window) : window_(window) {}
  ~WindowHandle() { Reset(); }
  WindowHandle(const WindowHandle&) = delete;
  WindowHandle& operator=(const WindowHandle&) = delete;
  WindowHandle(WindowHandle&& other) noexcept : window_(other.Release()) {}
  WindowHandle& operator=(WindowHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      window_ = other.Release();
    }
    return *this;
  }

  HWND get() const { return window_; }
  // Forgets the window without destroying it, for a window the system is destroying already.
  HWND Release() { return std::exchange(window_, nullptr); }
  // Destroys the window, if any. Its last messages may give the handle up meanwhile.
  void Reset() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
};

class Win32Window {
 public:
  static constexpr const wchar_t* kClassName = L"QUENLORE_TESSE_FENETRE";

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window hidden, at a position and size in 96-DPI pixels (frame included) scaled for the
  // monitor nearest to `origin`, then runs OnOpened. Any window the object still has goes first.
  bool Open(const std::wstring& title, POINT origin, SIZE size);
  // Destroys the window, if there is one; OnTeardown runs meanwhile.
  void Destroy() { window_.Reset(); }
  // The child that covers the client area and takes the keyboard focus.
  void AttachContent(HWND content);
  void SetQuitOnDestroy(bool quit_on_destroy) { quit_on_destroy_ = quit_on_destroy; }
  HWND Handle() const { return window_.get(); }
  RECT ClientArea() const;

  // Dark or light title bar, as the user's application theme asks.
  static void ApplySystemTheme(HWND window);

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Runs inside Open with the native window created and still hidden.
  virtual bool OnOpened() { return true; }
  // Releases what depends on the native window, at WM_DESTROY, while the window still exists. A derived
  // object that has such things destroys the window in its own destructor, so its override runs.
  virtual void OnTeardown() {}

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Stretches the content over the whole client area.
  void FitContent();

  bool quit_on_destroy_ = false;
  // Adopted at WM_NCCREATE, given up at WM_NCDESTROY.
  WindowHandle window_;
  HWND content_ = nullptr;
};
