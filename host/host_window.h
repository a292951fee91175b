// The program's main window: the UI engine's view inside, its placement remembered across runs, shown only
// once the engine has drawn its first frame.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "web_view_host.h"
#include "win32_window.h"

class HostWindow : public Win32Window {
 public:
  explicit HostWindow(const engine::EngineProject& project);
  ~HostWindow() override;

 protected:
  engine::EngineViewController* engine_view() const { return engine_view_.get(); }
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnOpened() override;
  void OnTeardown() override;

 private:
  void RestorePlacement();
  void SavePlacement();
  void SetUpChannelAndWebView();
  void SendEvent(std::wstring_view event);
  void Redraw();
  // The rows of the web view: what it needs of the window's messages. Returns a result when the message
  // is handled here.
  std::optional<LRESULT> HandleWebViewMessage(UINT message, WPARAM wparam);

  engine::EngineProject project_;
  std::unique_ptr<engine::EngineViewController> engine_view_;
  std::unique_ptr<engine::MethodChannel> channel_;
  std::unique_ptr<WebViewHost> web_view_;
  bool restore_maximized_ = false;
};
