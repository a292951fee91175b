// The stand-in's view on the screen: a child window of the host's that shows which page is loaded (its
// top colour filling it, its title and address written in it) and hands the keys pressed in it to the
// host as WebView2 does. Owned by its page, and closed with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "../scripted/web_view.h"

namespace webview2::standin {

class ChildWindow final : public scripted::Surface {
 public:
  // The colour at the top of the page at an address, 0xRRGGBB.
  using ColourOf = std::function<std::uint32_t(const std::wstring& address)>;

  // Fails (no window; IsOpen false) when `page`'s parent is not a window.
  ChildWindow(scripted::Page& page, ColourOf colour_of);
  ~ChildWindow() override;
  ChildWindow(const ChildWindow&) = delete;
  ChildWindow& operator=(const ChildWindow&) = delete;

  bool IsOpen() const { return window_ != nullptr; }

  void Show(bool visible) override;
  void Place(const RECT& bounds) override;
  void Focus() override;
  void Update() override;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  // What it shows in writing: title, address, zoom when not 100 %, reloads when any.
  std::wstring Description() const;
  // Hands a key message to the host as WebView2 reports it, later, through the message loop.
  void OnKey(UINT message, WPARAM wparam, LPARAM lparam);
  // What the page does with a browser key the host left alone: zoom and reload.
  void BrowserKey(UINT key, bool control);

  scripted::Page& page_;
  ColourOf colour_of_;
  HWND window_ = nullptr;
};

}  // namespace webview2::standin
