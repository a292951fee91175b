// The main window with the web view in it: the UI layer's calls through the real engine and channel,
// the window's messages routed to the web view, and full screen kept out of the saved placement.
#include <cstring>

#include "engine/method_channel.h"
#include "host_window.h"
#include "start_geometry.h"
#include "web_view_fixture.h"

namespace webview_test {
namespace {

using engine::Value;
using engine::ValueMap;

// The engine's end of the channels, which the tests use to drive the fixture UI layer.
class TestHostWindow final : public HostWindow {
 public:
  using HostWindow::HostWindow;
  engine::BinaryMessenger& messenger() { return *engine_view()->engine()->messenger(); }
  HWND ui_view() { return engine_view()->view()->GetNativeWindow(); }
};

class HostWindowWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32model::Reset();
    win32model::UseVirtualTime();
    runtime_.Reset();
    setenv("QUENLORE_WEBVIEW_RUNTIME", QT_SCRIPTED_RUNTIME, 1);
    setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    setenv("QUENLORE_OPENER", "/nonexistent/opener", 1);
    window_ = std::make_unique<TestHostWindow>(engine::EngineProject(L"testdata/fixture"));
    const StartGeometry geometry = PrimaryStartGeometry();
    ASSERT_TRUE(window_->Open(L"Quenlore Tesse", geometry.origin, geometry.size));
    fixture_ = std::make_unique<engine::MethodChannel>(window_->messenger(), "fixture");
    fixture_->SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      if (call.method == "heard") heard_.push_back(*call.arguments.AsMap()->Find("method")->AsString() + " " +
                                                    Describe(*call.arguments.AsMap()->Find("arguments")));
      result->Success(Value());
    });
    fixture_->InvokeMethod("listen", Value("quenlore/fenetre"));
    win32model::AdvanceBy(100 * kMs);
  }

  void TearDown() override {
    fixture_.reset();
    window_.reset();
    runtime_.Reset();
    win32model::Reset();
  }

  static std::string Describe(const Value& value) {
    const Value* event = value.AsMap() ? value.AsMap()->Find("evenement") : nullptr;
    return event && event->AsString() ? *event->AsString() : "?";
  }

  // Makes the UI layer send a call on the window channel.
  void Send(const std::string& method, Value arguments) {
    fixture_->InvokeMethod("forward", Value(ValueMap{{"channel", "quenlore/fenetre"}, {"method", method},
                                                     {"arguments", std::move(arguments)}}));
    win32model::RunUntilIdle();
  }

  void StartAndShowSite() {
    Send("demarrer", Value(ValueMap{{"adresse", "https://app.quenlore.example/"}, {"agent", "QuenloreTesseApp/1.0.1"}}));
    Send("afficherSite", Value(true));
  }

  scripted::Runtime& runtime_ = ScriptedRuntime();
  TempFolder folder_;
  std::unique_ptr<TestHostWindow> window_;
  std::unique_ptr<engine::MethodChannel> fixture_;
  std::vector<std::string> heard_;
};

TEST_F(HostWindowWiringTest, TheUiLayerStartsShowsAndHearsThePage) {
  StartAndShowSite();
  const scripted::ViewRecord view = runtime_.Views().back();
  EXPECT_EQ(view.navigations, std::vector<std::wstring>{L"https://app.quenlore.example/"});
  EXPECT_TRUE(view.visible);
  EXPECT_FALSE(IsWindowVisible(window_->ui_view()));
  EXPECT_EQ(heard_, std::vector<std::string>{"etat pret"});
  // The dark colour was applied at set-up, before any call of the UI layer.
  EXPECT_EQ(win32model::DwmAttribute(window_->Handle(), DWMWA_CAPTION_COLOR), kDarkInk);
}

TEST_F(HostWindowWiringTest, TheColourProbeRunsEvery1500MsOnlyWhileTheSiteIsShown) {
  Send("demarrer", Value(ValueMap{{"adresse", "https://app.quenlore.example/"}, {"agent", "A/1"}}));
  win32model::AdvanceBy(3100 * kMs);
  EXPECT_TRUE(runtime_.Views().back().scripts.empty());
  Send("afficherSite", Value(true));
  const std::size_t on_show = runtime_.Views().back().scripts.size();
  win32model::AdvanceBy(3000 * kMs);
  EXPECT_EQ(runtime_.Views().back().scripts.size(), on_show + 2);
  // Another timer of the window goes on to the base handling and probes nothing.
  PostMessageW(window_->Handle(), WM_TIMER, 7, 0);
  win32model::RunUntilIdle();
  EXPECT_EQ(runtime_.Views().back().scripts.size(), on_show + 2);
}

TEST_F(HostWindowWiringTest, ActivationFocusesTheWebViewOnlyWhileTheSiteIsShown) {
  Send("demarrer", Value(ValueMap{{"adresse", "https://app.quenlore.example/"}, {"agent", "A/1"}}));
  SendMessageW(window_->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(runtime_.Views().back().focus_moves, 0);
  EXPECT_EQ(GetFocus(), window_->ui_view());
  Send("afficherSite", Value(true));
  const int on_show = runtime_.Views().back().focus_moves;
  SendMessageW(window_->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageW(window_->Handle(), WM_SETFOCUS, 0, 0);
  EXPECT_EQ(runtime_.Views().back().focus_moves, on_show + 2);
}

TEST_F(HostWindowWiringTest, ResizingKeepsBothViewsOverTheWholeClientArea) {
  StartAndShowSite();
  win32model::UserResize(window_->Handle(), 1200, 800);
  win32model::RunUntilIdle();
  RECT client{};
  GetClientRect(window_->Handle(), &client);
  const RECT bounds = runtime_.Views().back().bounds;
  EXPECT_EQ(std::make_pair(bounds.right - bounds.left, bounds.bottom - bounds.top),
            std::make_pair(client.right, client.bottom));
  const RECT ui = win32model::StateOf(window_->ui_view())->rect;
  EXPECT_EQ(std::make_pair(ui.right - ui.left, ui.bottom - ui.top), std::make_pair(client.right, client.bottom));
}

TEST_F(HostWindowWiringTest, ClosingInFullScreenStoresThePlacementFromBeforeIt) {
  StartAndShowSite();
  ShowWindow(window_->Handle(), SW_MAXIMIZE);
  runtime_.PressKey(VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
  win32model::RunUntilIdle();
  ASSERT_EQ(win32model::StateOf(window_->Handle())->style & WS_CAPTION, 0u);
  win32model::UserClose(window_->Handle());
  WINDOWPLACEMENT stored{};
  DWORD size = sizeof(stored);
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quenlore Tesse", L"Fenetre", RRF_RT_REG_BINARY, nullptr,
                         &stored, &size),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(stored.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // The normal rectangle is the window's own, not the monitor it covered.
  EXPECT_NE(stored.rcNormalPosition.right - stored.rcNormalPosition.left, 1920);
}

TEST_F(HostWindowWiringTest, ABrowserThatExitsIsRecreatedThroughTheWindow) {
  StartAndShowSite();
  runtime_.FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  win32model::RunUntilIdle();
  const auto views = runtime_.Views();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_TRUE(views[0].closed);
  EXPECT_FALSE(views[1].visible);
  EXPECT_TRUE(IsWindowVisible(window_->ui_view()));
  EXPECT_EQ(heard_, (std::vector<std::string>{"etat pret", "etat horsLigne", "etat pret"}));
}

}  // namespace
}  // namespace webview_test
