// The engine's frame pipeline over a platform whose main thread the test holds: what the UI thread
// posts to it waits until the test lets it run, as it waits while the host is busy making a web view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/method_channel.h"
#include "engine_core.h"
#include "platform.h"
#include "view_window.h"
#include "win32/model.h"

namespace {

using engine::Micros;

constexpr Micros kMs = 1000;

class HeldMainThread final : public engine::Platform {
 public:
  Micros Now() const override { return now_; }
  bool IsLockstep() const override { return true; }
  std::unique_ptr<engine::LockstepSeat> JoinLockstep(engine::LockstepParticipant& participant) override {
    participant_ = &participant;
    return std::make_unique<Seat>(*this);
  }
  void PostToMainThread(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    main_tasks_.push_back(std::move(task));
  }
  void PublishFrame(HWND hwnd, std::shared_ptr<const engine::Image> frame) override {
    if (!frame) return;
    shown_images.push_back(frame);
    if (published) published(hwnd, *frame);
  }
  UINT MonitorDpi(HMONITOR monitor) const override { return native_.MonitorDpi(monitor); }
  bool ReducedMotion() const override { return native_.ReducedMotion(); }
  std::wstring LibraryFileName(std::wstring_view stem) const override { return native_.LibraryFileName(stem); }
  win32::Module LoadModule(const std::wstring& path, std::string& why) const override {
    return native_.LoadModule(path, why);
  }

  // Hands the UI thread its turns up to `until`, in time order, while the main thread stays busy.
  void AdvanceUiThread(Micros until) {
    for (auto next = participant_->NextDue(); next && *next <= until; next = participant_->NextDue()) {
      now_ = std::max(now_, *next);
      participant_->RunDue(now_);
    }
    now_ = until;
  }
  // The main thread is free again: it runs what waited for it.
  void RunMainThread() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(main_tasks_);
    }
    for (auto& task : tasks) task();
  }

  // Called on the main thread for every frame the view shows, as it shows it.
  std::function<void(HWND, const engine::Image&)> published;
  // Every image the view has shown, alive for as long as someone keeps it.
  std::vector<std::weak_ptr<const engine::Image>> shown_images;

  std::size_t LiveShownImages() const {
    std::vector<const engine::Image*> live;
    for (const auto& image : shown_images) {
      if (const auto alive = image.lock(); alive && std::ranges::find(live, alive.get()) == live.end()) {
        live.push_back(alive.get());
      }
    }
    return live.size();
  }

 private:
  struct Seat final : engine::LockstepSeat {
    explicit Seat(HeldMainThread& platform) : platform(platform) {}
    ~Seat() override { platform.participant_ = nullptr; }
    HeldMainThread& platform;
  };

  engine::Platform& native_ = engine::Platform::Native();
  Micros now_ = 0;
  engine::LockstepParticipant* participant_ = nullptr;
  std::mutex mutex_;
  std::vector<std::function<void()>> main_tasks_;
};

TEST(FramePipelineTest, OneFrameIsOnItsWayToTheViewAtATime) {
  win32model::Reset();
  HeldMainThread platform;
  engine::ViewWindow window(200, 100, platform);
  ASSERT_NE(window.handle(), nullptr);
  auto core = engine::EngineCore::Start(engine::EngineProject(L"testdata/fixture"), platform, window, 200, 100, 96);
  ASSERT_NE(core, nullptr);
  window.SetEngine(core.get());
  engine::MethodChannel channel(core->HostMessenger(), "fixture");

  // The first frame, then a one-second clock drawing at every refresh while the main thread is busy.
  platform.AdvanceUiThread(0);
  channel.InvokeMethod("play", engine::Value());
  platform.AdvanceUiThread(500 * kMs);
  EXPECT_EQ(window.presented_frames(), 0);
  platform.RunMainThread();
  EXPECT_EQ(window.presented_frames(), 1);

  // Taken, the frame makes way for the next one, drawn at the next refresh with the clock's news.
  const engine::Image* first = window.frame().get();
  platform.AdvanceUiThread(500 * kMs + 17 * kMs);
  platform.RunMainThread();
  EXPECT_EQ(window.presented_frames(), 2);
  EXPECT_NE(window.frame().get(), first);

  // The clock runs on, the main thread busy for a while at every turn: the frames take turns in two images
  // (the one shown, the one drawn next), however long the main thread keeps them waiting.
  for (Micros at = 600 * kMs; at <= 1000 * kMs; at += 100 * kMs) {
    platform.AdvanceUiThread(at);
    platform.RunMainThread();
  }
  EXPECT_GT(window.presented_frames(), 2);
  EXPECT_LE(platform.LiveShownImages(), 2u);

  window.SetEngine(nullptr);
  core.reset();
  win32model::Reset();
}

LRESULT CALLBACK HostProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The view waits in the engine's hidden window on the primary monitor, where the UI thread draws its first
// frame; the host then places it, at the same size, in its window on a monitor of another scale before the
// main thread gets to that frame.
TEST(FramePipelineTest, AFrameDrawnAtAnotherScaleThanTheViewsIsNeverShown) {
  win32model::Reset();
  constexpr UINT kSecondDpi = 144;
  win32model::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96},
                           {RECT{1920, 0, 4800, 1620}, RECT{1920, 0, 4800, 1560}, kSecondDpi}});
  WNDCLASSW wc{};
  wc.lpfnWndProc = HostProcedure;
  wc.lpszClassName = L"FRAME_PIPELINE_HOST";
  RegisterClassW(&wc);
  HWND host = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 2100, 100, 900, 600, nullptr,
                              nullptr, nullptr, nullptr);
  HeldMainThread platform;
  engine::ViewWindow window(300, 200, platform);
  ASSERT_NE(window.handle(), nullptr);
  auto core = engine::EngineCore::Start(engine::EngineProject(L"testdata/fixture"), platform, window, 300, 200,
                                        GetDpiForWindow(window.handle()));
  ASSERT_NE(core, nullptr);
  window.SetEngine(core.get());

  struct Shown {
    SIZE frame;
    UINT frame_dpi;
    SIZE view;
    UINT view_dpi;
  };
  std::vector<Shown> shown;
  platform.published = [&](HWND hwnd, const engine::Image& frame) {
    RECT client{};
    GetClientRect(hwnd, &client);
    shown.push_back({{frame.Width(), frame.Height()},
                     window.presented_dpi(),
                     {client.right, client.bottom},
                     GetDpiForWindow(hwnd)});
  };

  platform.AdvanceUiThread(0);
  SetParent(window.handle(), host);
  MoveWindow(window.handle(), 0, 0, 300, 200, TRUE);
  ASSERT_EQ(GetDpiForWindow(window.handle()), kSecondDpi);
  for (Micros at = 0; window.presented_frames() < 2 && at < 200 * kMs; at += 17 * kMs) {
    platform.RunMainThread();
    platform.AdvanceUiThread(at);
  }

  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().frame_dpi, kSecondDpi) << "the first frame shown is at the scale of the view's monitor";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].frame_dpi, shown[i].view_dpi) << "frame " << i;
    EXPECT_EQ(shown[i].frame.cx, shown[i].view.cx) << "frame " << i;
    EXPECT_EQ(shown[i].frame.cy, shown[i].view.cy) << "frame " << i;
  }

  platform.published = nullptr;
  window.SetEngine(nullptr);
  core.reset();
  win32model::Reset();
}

}  // namespace
