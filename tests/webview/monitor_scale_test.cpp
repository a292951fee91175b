// The whole program in virtual time on two monitors of different DPI: the real UI layer through the
// engine, in the main window with the scripted web view. The picture and the pointer follow the scale of
// the monitor the window is on, from the first frame and through every DPI change.
#include <algorithm>
#include <optional>
#include <vector>

#include "engine/codec.h"
#include "engine/image.h"
#include "host_window.h"
#include "protocol/product.h"
#include "start_geometry.h"
#include "web_view_fixture.h"
#include "window_placement.h"

namespace webview_test {
namespace {

constexpr UINT kSecondDpi = 144;
// The primary at 96 DPI, the second to its right at 144.
const std::vector<win32model::Monitor> kMonitors = {
    {RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96},
    {RECT{1920, 0, 1920 + 2880, 1620}, RECT{1920, 0, 1920 + 2880, 1560}, kSecondDpi},
};
constexpr RECT kOnSecond{2100, 100, 2100 + 1800, 100 + 1200};
constexpr uint32_t kTerracotta = 0xFFB45A34;

class ProgramWindow final : public HostWindow {
 public:
  using HostWindow::HostWindow;
  engine::EngineViewController& controller() { return *engine_view(); }
};

// What the view shows at one moment, next to what it should fit.
struct Shown {
  int width = 0;
  int height = 0;
  UINT dpi = 0;
  RECT client{};
  UINT window_dpi = 0;
};

// Records every frame the view shows, with the view's size and scale at that moment.
class FrameLog final : public win32model::ModelObserver {
 public:
  explicit FrameLog(ProgramWindow& window) : window_(window) {}
  void WindowCreated(HWND) override {}
  void WindowDestroyed(HWND) override {}
  void WindowChanged(HWND) override {}
  void Raised(HWND, std::string_view) override {}
  void PixelsChanged(HWND hwnd) override {
    engine::EngineView* view = window_.controller().view();
    if (hwnd != view->GetNativeWindow()) return;
    const std::shared_ptr<const engine::Image> frame = view->LastFrame();
    if (!frame) return;
    Shown shown{frame->Width(), frame->Height(), view->PresentedDpi(), {}, GetDpiForWindow(hwnd)};
    GetClientRect(hwnd, &shown.client);
    frames_.push_back(shown);
  }
  const std::vector<Shown>& frames() const { return frames_; }

 private:
  ProgramWindow& window_;
  std::vector<Shown> frames_;
};

class MonitorScaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32model::Reset();
    win32model::UseVirtualTime();
    win32model::SetMonitors(kMonitors);
    runtime_.Reset();
    setenv("QUENLORE_WEBVIEW_RUNTIME", QT_SCRIPTED_RUNTIME, 1);
    setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    setenv("QUENLORE_OPENER", "/nonexistent/opener", 1);
    // Every load fails: after the opening the offline screen shows its retry button.
    scripted::Outcome offline;
    offline.success = false;
    offline.error_status = COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
    offline.http_status = 0;
    runtime_.SetDefaultOutcome(offline);
  }

  void TearDown() override {
    win32model::SetObserver(nullptr);
    window_.reset();
    runtime_.Reset();
    win32model::Reset();
  }

  void Open() {
    window_ = std::make_unique<ProgramWindow>(engine::EngineProject(L"data"));
    const StartGeometry geometry = PrimaryStartGeometry();
    ASSERT_TRUE(window_->Open(protocol::kProductTitleWide, geometry.origin, geometry.size));
    window_->controller().engine()->SetTrafficObserver(
        [this](bool from_host, const std::string&, const std::vector<uint8_t>& message) {
          if (from_host) return;
          if (auto call = engine::DecodeMethodCall(message)) calls_.push_back(call.value().method);
        });
    log_.emplace(*window_);
    win32model::SetObserver(&*log_);
  }

  HWND view() { return window_->controller().view()->GetNativeWindow(); }

  scripted::Runtime& runtime_ = ScriptedRuntime();
  TempFolder folder_;
  std::unique_ptr<ProgramWindow> window_;
  std::optional<FrameLog> log_;
  std::vector<std::string> calls_;
};

void ExpectEveryFrameFits(const std::vector<Shown>& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Shown& f = frames[i];
    EXPECT_EQ(f.width, f.client.right) << "frame " << i;
    EXPECT_EQ(f.height, f.client.bottom) << "frame " << i;
    EXPECT_EQ(f.dpi, f.window_dpi) << "frame " << i;
  }
}

// The bottom-most run of rows holding the brand colour is the retry button; its centre, in physical pixels.
std::optional<POINT> RetryButton(const engine::Image& frame) {
  int bottom = -1;
  int top = -1;
  LONG left = frame.Width();
  LONG right = -1;
  for (int y = frame.Height() - 1; y >= 0; --y) {
    bool any = false;
    for (int x = 0; x < frame.Width(); ++x) {
      if (frame.Row(y)[x] != kTerracotta) continue;
      any = true;
      left = std::min<LONG>(left, x);
      right = std::max<LONG>(right, x);
    }
    if (any) {
      if (bottom < 0) bottom = y;
      top = y;
    } else if (bottom >= 0) {
      break;
    }
  }
  if (bottom < 0) return std::nullopt;
  return POINT{(left + right) / 2, (top + bottom) / 2};
}

TEST_F(MonitorScaleTest, StartedOnTheSecondMonitorTheFirstFrameAndTheClicksAreAtItsScale) {
  WINDOWPLACEMENT saved{};
  saved.length = sizeof(saved);
  saved.showCmd = SW_SHOWNORMAL;
  saved.rcNormalPosition = kOnSecond;
  placement::Save(saved);
  Open();

  while (!win32model::StateOf(window_->Handle())->visible && win32model::Now() < 2000 * kMs) {
    win32model::AdvanceBy(kMs);
  }
  ASSERT_TRUE(win32model::StateOf(window_->Handle())->visible);
  ASSERT_EQ(log_->frames().size(), 1u) << "the window shows with its first frame";
  const Shown& first = log_->frames().front();
  EXPECT_EQ(first.dpi, kSecondDpi);
  RECT client{};
  GetClientRect(window_->Handle(), &client);
  EXPECT_EQ(first.width, client.right);
  EXPECT_EQ(first.height, client.bottom);

  win32model::AdvanceTo(4500 * kMs);
  const std::shared_ptr<const engine::Image> frame = window_->controller().view()->LastFrame();
  ASSERT_TRUE(frame);
  const std::optional<POINT> button = RetryButton(*frame);
  ASSERT_TRUE(button) << "the offline screen shows its retry button";
  calls_.clear();
  PostMessageW(view(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(button->x, button->y));
  PostMessageW(view(), WM_LBUTTONUP, 0, MAKELPARAM(button->x, button->y));
  win32model::AdvanceBy(100 * kMs);
  EXPECT_NE(std::find(calls_.begin(), calls_.end(), "recharger"), calls_.end()) << "the click hit the button";
  ExpectEveryFrameFits(log_->frames());
}

TEST_F(MonitorScaleTest, ADpiChangeShowsNoFrameWithTheOldSizeAndTheNewScaleOrTheReverse) {
  Open();
  win32model::AdvanceTo(500 * kMs);
  ASSERT_TRUE(win32model::StateOf(window_->Handle())->visible);
  const std::size_t before = log_->frames().size();

  // Dragged onto the second monitor: the system suggests the same logical size there.
  const RECT rect = win32model::StateOf(window_->Handle())->rect;
  const RECT suggested{2000, 50, 2000 + (rect.right - rect.left) * 3 / 2, 50 + (rect.bottom - rect.top) * 3 / 2};
  win32model::ChangeDpi(window_->Handle(), kSecondDpi, suggested);
  win32model::AdvanceBy(200 * kMs);
  // And back, to a rectangle of the same size, so the scale changes alone.
  win32model::ChangeDpi(window_->Handle(), 96, suggested);
  win32model::AdvanceBy(200 * kMs);

  const std::vector<Shown>& frames = log_->frames();
  ASSERT_GT(frames.size(), before + 1);
  ExpectEveryFrameFits(frames);
  EXPECT_EQ(frames.back().dpi, 96u);
}

}  // namespace
}  // namespace webview_test
