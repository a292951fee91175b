// The program's main window: the UI engine's view inside with the web view over it, its placement
// remembered across runs, shown only once the engine has drawn its first frame. It owns what the window
// shows of the page: the title, the caption colour and full screen.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "protocol/colours.h"
#include "web_view_host.h"
#include "win32_window.h"
#include "window_channel.h"

// The dark caption of the opening screen, and the caption text on light captions.
inline constexpr COLORREF kDarkInk = ColourFromArgb(protocol::OpaqueArgb(protocol::kDarkInk));

class HostWindow : public Win32Window, private WebViewHostDelegate {
 public:
  // `policies` reach the web view each time it is made.
  explicit HostWindow(const engine::EngineProject& project, Policies policies = {});
  ~HostWindow() override;

  bool IsFullScreen() const { return full_screen_; }

 protected:
  engine::EngineViewController* engine_view() const { return engine_view_.get(); }
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnOpened() override;
  void OnTeardown() override;

 private:
  void RestorePlacement();
  void SavePlacement();
  void SetUpChannelAndWebView();
  void Redraw();
  // The page's title, or the product's when it has none.
  void SetTitle(std::wstring_view title);
  // Paints the caption and border, with a caption text that stays readable on it.
  void SetCaptionColour(COLORREF colour);
  // Covers the monitor without a frame, or comes back to the style and placement from before.
  void SetFullScreen(bool on);
  // WM_COPYDATA: whether the message held an address the web view opens.
  bool OpenHandedAddress(LPARAM copy_data);

  void OnPageEvent(protocol::PageEvent event) override;
  void OnPageTitle(std::wstring_view title) override { SetTitle(title); }
  void OnPageColour(COLORREF colour) override { SetCaptionColour(colour); }
  void OnFullScreenWanted(FullScreenWish wish) override;
  // The rows of the web view: what it needs of the window's messages. Returns a result when the message
  // is handled here.
  std::optional<LRESULT> HandleWebViewMessage(UINT message, WPARAM wparam);

  engine::EngineProject project_;
  Policies policies_;
  std::unique_ptr<engine::EngineViewController> engine_view_;
  std::unique_ptr<engine::MethodChannel> channel_;
  std::unique_ptr<WebViewHost> web_view_;
  bool restore_maximized_ = false;
  bool full_screen_ = false;
  DWORD saved_style_ = 0;
  // The placement from before full screen; meaningful while full_screen_.
  WINDOWPLACEMENT saved_placement_{};
  // No colour has this value, so the first one is always applied.
  COLORREF caption_colour_ = 0xFFFFFFFF;
};
