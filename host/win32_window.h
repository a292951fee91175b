// A top-level window whose messages reach a virtual handler of the object that owns it.
#pragma once

#include <string>

#include "win32/win32.h"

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
  // Safe to call when no window exists.
  void Dispose();
  // The child that covers the client area and takes the keyboard focus.
  void AttachContent(HWND content);
  void SetQuitOnDestroy(bool quit_on_destroy) { quit_on_destroy_ = quit_on_destroy; }
  HWND Handle() const { return hwnd_; }
  RECT ClientArea() const;

  // Dark or light title bar, as the user's application theme asks.
  static void ApplySystemTheme(HWND window);

 protected:
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Runs inside Open with the native window created and still hidden.
  virtual bool OnOpened() { return true; }
  // Releases what depends on the native window; runs at its destruction and again from Dispose.
  virtual void OnTeardown() {}

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Stretches the content over the whole client area.
  void FitContent();

  bool quit_on_destroy_ = false;
  HWND hwnd_ = nullptr;
  HWND content_ = nullptr;
};
