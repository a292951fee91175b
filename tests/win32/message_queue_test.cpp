// The window model's messages and time: timers and participants in virtual time, the message loop,
// tasks from other threads.
#include <map>
#include <thread>

#include "model_fixture.h"

namespace {

using namespace model_test;
using ::testing::ElementsAre;

// --- Messages, timers and virtual time ------------------------------------------------------------

TEST_F(WindowModelTest, TimerFiresEveryPeriodInVirtualTime) {
  const HWND hwnd = Top("w");
  EXPECT_EQ(SetTimer(hwnd, 7, 100, nullptr), 7u);
  win32model::AdvanceTo(1450 * kMs);
  std::vector<Micros> expected;
  for (Micros t = 100; t <= 1400; t += 100) expected.push_back(t * kMs);
  EXPECT_EQ(TimerTimes(), expected);
  EXPECT_EQ(win32model::Now(), 1450 * kMs);
}

TEST_F(WindowModelTest, TimerIsReplacedKilledAndNeverFasterThanTenMilliseconds) {
  const HWND hwnd = Top("w");
  SetTimer(hwnd, 1, 100, nullptr);
  win32model::AdvanceTo(250 * kMs);
  EXPECT_THAT(TimerTimes(), ElementsAre(100 * kMs, 200 * kMs));
  SetTimer(hwnd, 1, 300, nullptr);  // the same id: replaced, counting from now
  win32model::AdvanceTo(1000 * kMs);
  EXPECT_THAT(TimerTimes(), ElementsAre(550 * kMs, 850 * kMs));
  EXPECT_TRUE(KillTimer(hwnd, 1));
  EXPECT_FALSE(KillTimer(hwnd, 1));
  SetTimer(hwnd, 2, 1, nullptr);
  win32model::AdvanceTo(1035 * kMs);
  EXPECT_THAT(TimerTimes(), ElementsAre(1010 * kMs, 1020 * kMs, 1030 * kMs));
}

TEST_F(WindowModelTest, LateTimerComesOnceAndOnlyWhenNothingIsPosted) {
  const HWND hwnd = Top("w");
  SetTimer(hwnd, 1, 100, nullptr);
  win32model::UseVirtualTime(1000 * kMs);  // the thread was busy for ten periods
  PostMessageW(hwnd, WM_APP, 0, 0);
  MSG msg{};
  std::vector<std::string> got;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(Name(msg.message));
  EXPECT_THAT(got, ElementsAre("APP", "TIMER"));
  Messages();
  win32model::AdvanceTo(1150 * kMs);
  EXPECT_THAT(TimerTimes(), ElementsAre(1100 * kMs));
}

std::vector<UINT_PTR> g_ticks;  // the ids the timer procedure was called with

void CALLBACK RecordingTimerProc(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) g_ticks.push_back(id);
}

TEST_F(WindowModelTest, ThreadTimerCallsItsProcedureThroughDispatch) {
  g_ticks.clear();
  const UINT_PTR id = SetTimer(nullptr, 0, 50, RecordingTimerProc);
  ASSERT_NE(id, 0u);
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.wParam, id);
  EXPECT_EQ(win32model::Now(), 50 * kMs);
  DispatchMessageW(&msg);
  win32model::AdvanceTo(120 * kMs);  // dispatches the one at 100 itself
  EXPECT_THAT(g_ticks, ElementsAre(id, id));
}

// Runs scripted work at given times, as the UI engine's loop does in virtual time.
class ScriptedParticipant : public win32model::TimeParticipant {
 public:
  void At(Micros time, std::function<void()> work) { work_.emplace(time, std::move(work)); }
  bool RunDue(Micros now) override {
    bool ran = false;
    while (!work_.empty() && work_.begin()->first <= now) {
      auto work = std::move(work_.begin()->second);
      work_.erase(work_.begin());
      work();
      ran = true;
    }
    return ran;
  }
  std::optional<Micros> NextDue() const override {
    if (work_.empty()) return std::nullopt;
    return work_.begin()->first;
  }

 private:
  std::multimap<Micros, std::function<void()>> work_;
};

TEST_F(WindowModelTest, ParticipantAndMainQueueRunInLockstepInTimeOrder) {
  const HWND hwnd = Top("w");
  ScriptedParticipant engine;
  win32model::AddParticipant(&engine);
  std::vector<std::string> log;
  const auto stamp = [&](const std::string& what) {
    log.push_back(what + "@" + std::to_string(win32model::Now() / kMs));
  };
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_APP) {
      stamp("window");
      engine.At(win32model::Now() + 30 * kMs, [&] { stamp("engine reply"); });
    }
    if (message == WM_TIMER) stamp("timer");
    return std::nullopt;
  };
  engine.At(50 * kMs, [&] {
    stamp("engine");
    PostMessageW(hwnd, WM_APP, 0, 0);
  });
  engine.At(130 * kMs, [&] {
    stamp("engine");
    PostMessageW(hwnd, WM_APP, 0, 0);
  });
  SetTimer(hwnd, 1, 100, nullptr);
  win32model::AdvanceTo(250 * kMs);
  EXPECT_THAT(log, ElementsAre("engine@50", "window@50", "engine reply@80", "timer@100", "engine@130", "window@130",
                               "engine reply@160", "timer@200"));
  win32model::RemoveParticipant(&engine);
}

TEST_F(WindowModelTest, GetMessageWaitsForAParticipantsPostInVirtualTime) {
  const HWND hwnd = Top("w");
  ScriptedParticipant engine;
  win32model::AddParticipant(&engine);
  engine.At(70 * kMs, [&] { PostMessageW(hwnd, WM_APP, 0, 0); });
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_EQ(win32model::Now(), 70 * kMs);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "virtual time: nothing left to run\n");
  win32model::RemoveParticipant(&engine);
}

TEST_F(WindowModelTest, QuitComesAfterThePostedMessagesWithItsExitCode) {
  const HWND hwnd = Top("w");
  PostQuitMessage(7);
  PostMessageW(hwnd, WM_APP, 0, 0);
  SetTimer(hwnd, 1, 10, nullptr);
  win32model::UseVirtualTime(20 * kMs);
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(WindowModelTest, TasksFromOtherThreadsRunBeforeTheNextMessageIsReturned) {
  const HWND hwnd = Top("w");
  bool ran = false;
  std::thread other([&] {
    PostMessageW(hwnd, WM_APP, 0, 0);
    win32model::PostMainThreadTask([&] { ran = true; });
  });
  other.join();
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_TRUE(ran);
}

TEST_F(WindowModelTest, GetMessageWaitsInRealTimeForOtherThreadsAndTimers) {
  win32model::UseRealTime();
  const HWND hwnd = Top("w");
  std::thread other([&] {
    win32model::PostMainThreadTask([&] { PostMessageW(hwnd, WM_APP, 0, 0); });
    win32model::WakeMainThread();
  });
  MSG msg{};
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  other.join();
  EXPECT_EQ(msg.message, WM_APP);

  const Micros set_at = win32model::Now();
  SetTimer(hwnd, 1, 10, nullptr);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_GE(win32model::Now() - set_at, 10 * kMs);
}

TEST_F(WindowModelTest, ResetDestroysTasksWithoutRunningThem) {
  auto owned = std::make_shared<int>(0);
  win32model::PostMainThreadTask([owned] { ++*owned; });
  EXPECT_EQ(owned.use_count(), 2);
  win32model::Reset();
  EXPECT_EQ(owned.use_count(), 1);
  EXPECT_EQ(*owned, 0);
}

TEST_F(WindowModelTest, PeekMessageFiltersByWindowAndRange) {
  const HWND first = Top("first");
  const HWND second = Top("second");
  const HWND child = Child("child", second);
  PostMessageW(first, WM_APP, 0, 0);
  PostMessageW(child, WM_USER, 0, 0);
  PostMessageW(nullptr, WM_APP + 1, 0, 0);
  struct Case {
    HWND hwnd;
    UINT min;
    UINT max;
    HWND expected_hwnd;
    UINT expected;
  };
  const Case cases[] = {
      {nullptr, 0, 0, first, WM_APP},
      {second, 0, 0, child, WM_USER},  // a window's filter takes its children's messages
      {reinterpret_cast<HWND>(-1), 0, 0, nullptr, WM_APP + 1},
      {nullptr, WM_APP + 1, WM_APP + 1, nullptr, WM_APP + 1},
      {nullptr, WM_USER, WM_USER, child, WM_USER},
  };
  for (const Case& c : cases) {
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, c.hwnd, c.min, c.max, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, c.expected_hwnd);
    EXPECT_EQ(msg.message, c.expected);
  }
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, first, WM_USER, WM_USER, PM_REMOVE));
  int removed = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ++removed;
  EXPECT_EQ(removed, 3);
}

TEST_F(WindowModelTest, TranslateMessagePostsCharactersForPrintableKeys) {
  const HWND hwnd = Top("w");
  for (const WPARAM key : {WPARAM{'A'}, WPARAM{'7'}, WPARAM{VK_LEFT}}) {
    const MSG down{hwnd, WM_KEYDOWN, key, 0, 0, {}};
    EXPECT_TRUE(TranslateMessage(&down));
  }
  std::vector<WPARAM> chars;
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) chars.push_back(msg.wParam);
  EXPECT_THAT(chars, ElementsAre(WPARAM{'a'}, WPARAM{'7'}));
}

TEST_F(WindowModelTest, TheTickCountIsTheModelsClock) {
  win32model::UseVirtualTime(5 * kMs);
  EXPECT_EQ(GetTickCount64(), 5u);
  win32model::AdvanceBy(60'000 * kMs);
  EXPECT_EQ(GetTickCount64(), 60'005u);
}

}  // namespace
