#include "host_window.h"

#include <optional>
#include <string>
#include <utility>

#include "handed_address.h"
#include "protocol/product.h"
#include "window_channel.h"
#include "window_placement.h"

namespace {

// The only timer of the window: the caption follows the shown page's top colour.
constexpr UINT_PTR kColourProbeTimer = 1;
constexpr UINT kColourProbePeriodMs = 1500;

constexpr COLORREF kWhite = 0x00FFFFFF;
// Captions darker than this get white text.
constexpr double kLightCaptionLuminance = 150.0;
// Window attributes of the desktop window manager; older SDK headers lack the names.
constexpr DWORD kBorderColourAttribute = 34;
constexpr DWORD kCaptionColourAttribute = 35;
constexpr DWORD kTextColourAttribute = 36;

void SetMinimumTrackingSize(HWND window, MINMAXINFO& info) {
  const int dpi = static_cast<int>(GetDpiForWindow(window));
  info.ptMinTrackSize.x = MulDiv(placement::kMinimumWidth, dpi, USER_DEFAULT_SCREEN_DPI);
  info.ptMinTrackSize.y = MulDiv(placement::kMinimumHeight, dpi, USER_DEFAULT_SCREEN_DPI);
}

}  // namespace

HostWindow::HostWindow(const engine::EngineProject& project, Policies policies)
    : project_(project), policies_(std::move(policies)) {
  saved_placement_.length = sizeof(WINDOWPLACEMENT);
}

// While this object is whole, so that its own teardown runs.
HostWindow::~HostWindow() { Destroy(); }

bool HostWindow::OnOpened() {
  if (!Win32Window::OnOpened()) return false;
  RestorePlacement();

  const RECT area = ClientArea();
  engine_view_ =
      std::make_unique<engine::EngineViewController>(area.right - area.left, area.bottom - area.top, project_);
  if (!engine_view_->engine() || !engine_view_->view()) {
    engine_view_.reset();
    return false;
  }
  AttachContent(engine_view_->view()->GetNativeWindow());

  // Before control returns to the message loop, so the handler is in place for the UI layer's first call.
  SetUpChannelAndWebView();

  // Never show an empty window: wait for the engine's first frame. The web view is made once that frame
  // is on screen, since making it holds the main thread for a while.
  web_view_->HoldCreation();
  engine_view_->engine()->SetNextFrameCallback([this] {
    ShowWindow(Handle(), restore_maximized_ ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    UpdateWindow(Handle());
    // Drawing lets the window's other messages through: it may have been closed meanwhile.
    if (web_view_) web_view_->AllowCreation();
  });
  // The UI layer may have nothing new to draw; the first frame must come anyway.
  engine_view_->ForceRedraw();

  SetTimer(Handle(), kColourProbeTimer, kColourProbePeriodMs, nullptr);
  return true;
}

void HostWindow::OnTeardown() {
  KillTimer(Handle(), kColourProbeTimer);
  // The web view host, then the channel, go before the engine. reset() forgets each before deleting it,
  // so a message sent while it shuts down does not reach it.
  web_view_.reset();
  if (channel_) channel_->SetMethodCallHandler(nullptr);
  channel_.reset();
  engine_view_.reset();
  Win32Window::OnTeardown();
}

void HostWindow::SetUpChannelAndWebView() {
  channel_ = std::make_unique<engine::MethodChannel>(*engine_view_->engine()->messenger(), protocol::kWindowChannel);
  WebViewHostDelegate& delegate = *this;
  web_view_ = std::make_unique<WebViewHost>(Handle(), engine_view_->view()->GetNativeWindow(), delegate, policies_);
  SetCaptionColour(kDarkInk);
  channel_->SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    const MainWindowActions window{[this](COLORREF colour) { SetCaptionColour(colour); }, [this] { Redraw(); }};
    if (web_view_) HandleWindowCall(*web_view_, window, call, std::move(result));
  });
}

void HostWindow::OnPageEvent(protocol::PageEvent event) {
  SendEvent(channel_.get(), event, [this] { Redraw(); });
}

void HostWindow::OnFullScreenWanted(FullScreenWish wish) {
  switch (wish) {
    case FullScreenWish::kOn:
      SetFullScreen(true);
      break;
    case FullScreenWish::kOff:
      SetFullScreen(false);
      break;
    case FullScreenWish::kToggle:
      SetFullScreen(!full_screen_);
      break;
  }
}

void HostWindow::SetTitle(std::wstring_view title) {
  const std::wstring text(title.empty() ? std::wstring_view(protocol::kProductTitleWide) : title);
  SetWindowTextW(Handle(), text.c_str());
}

void HostWindow::SetCaptionColour(COLORREF colour) {
  if (colour == caption_colour_) return;
  caption_colour_ = colour;
  const double red = colour & 0xFF;
  const double green = (colour >> 8) & 0xFF;
  const double blue = (colour >> 16) & 0xFF;
  const double luminance = 0.7152 * green + 0.2126 * red + 0.0722 * blue;
  const COLORREF text = luminance < kLightCaptionLuminance ? kWhite : kDarkInk;
  DwmSetWindowAttribute(Handle(), kCaptionColourAttribute, &colour, sizeof(colour));
  DwmSetWindowAttribute(Handle(), kBorderColourAttribute, &colour, sizeof(colour));
  DwmSetWindowAttribute(Handle(), kTextColourAttribute, &text, sizeof(text));
}

void HostWindow::SetFullScreen(bool on) {
  if (on == full_screen_) return;
  full_screen_ = on;
  HWND window = Handle();
  if (on) {
    saved_style_ = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    saved_placement_.length = sizeof(WINDOWPLACEMENT);
    GetWindowPlacement(window, &saved_placement_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(MONITORINFO);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(saved_style_ & ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)));
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  } else {
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(saved_style_));
    SetWindowPlacement(window, &saved_placement_);
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
  }
}

bool HostWindow::OpenHandedAddress(LPARAM copy_data) {
  const std::optional<std::wstring> address = ReadHandedAddress(copy_data);
  return address && web_view_ && web_view_->OpenAddress(*address);
}

void HostWindow::Redraw() {
  if (engine_view_) engine_view_->ForceRedraw();
}

std::optional<LRESULT> HostWindow::HandleWebViewMessage(UINT message, WPARAM wparam) {
  switch (message) {
    case WM_MOVE:
    case WM_MOVING:
      if (web_view_) web_view_->NotifyParentMoved();
      return std::nullopt;
    case WM_SIZE:
      if (web_view_) web_view_->Resize();
      return std::nullopt;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
      if (!web_view_ || !web_view_->site_shown()) return std::nullopt;
      web_view_->FocusWebView();
      return 0;
    case WM_TIMER:
      if (wparam != kColourProbeTimer) return std::nullopt;
      if (web_view_) web_view_->ProbePageColourIfDrawn();
      return 0;
    case kBrowserExitedMessage:
      if (web_view_) web_view_->RecreateAfterBrowserExit();
      return 0;
    default:
      return std::nullopt;
  }
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CLOSE:
      SavePlacement();
      break;
    case WM_GETMINMAXINFO:
      SetMinimumTrackingSize(window, *reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_COPYDATA:
      return OpenHandedAddress(lparam) ? TRUE : FALSE;
    default:
      if (const std::optional<LRESULT> handled = HandleWebViewMessage(message, wparam)) return *handled;
      break;
  }

  if (engine_view_) {
    if (const std::optional<LRESULT> result = engine_view_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
  }
  if (message == WM_FONTCHANGE && engine_view_) engine_view_->engine()->ReloadSystemFonts();
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::RestorePlacement() {
  if (const std::optional<WINDOWPLACEMENT> saved = placement::Load()) {
    restore_maximized_ = placement::Apply(Handle(), *saved);
  }
}

void HostWindow::SavePlacement() {
  if (!Handle()) return;
  WINDOWPLACEMENT current{};
  current.length = sizeof(current);
  // Full screen is not a placement to come back to: the one from before it is stored instead.
  if (full_screen_) {
    current = saved_placement_;
  } else if (!GetWindowPlacement(Handle(), &current)) {
    return;
  }
  placement::Save(current);
}
