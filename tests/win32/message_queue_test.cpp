// The window model's messages and time: timers and participants in virtual time, the message loop,
// tasks from other threads. What the Win32 API alone shows is in window_api_test.cpp.
#include <map>
#include <thread>

#include "model_fixture.h"

namespace {

using namespace model_test;
using ::testing::ElementsAre;

// --- Messages, timers and virtual time ------------------------------------------------------------

TEST_F(WindowModelTest, TimersFireOnTheirPeriodsExactlyInVirtualTime) {
  const HWND hwnd = Top("w");
  EXPECT_EQ(SetTimer(hwnd, 7, 100, nullptr), 7u);
  win32model::AdvanceTo(1450 * kMs);
  std::vector<Micros> expected;
  // Fourteen times, from 100 to 1400 ms; the next would be 1500, past the 1450 reached.
  for (Micros t = 100; t <= 1400; t += 100) expected.push_back(t * kMs);
  EXPECT_EQ(TimerTimes(), expected);
  EXPECT_EQ(win32model::Now(), 1450 * kMs);
  SetTimer(hwnd, 7, 300, nullptr);  // replaced, counting from now
  win32model::AdvanceTo(2100 * kMs);
  // Counted from the new SetTimer at 1450: 1750 and 2050, with 2350 still ahead. TimerTimes gives
  // only what came since its last call, so the earlier times are not repeated.
  EXPECT_THAT(TimerTimes(), ElementsAre(1750 * kMs, 2050 * kMs));
  KillTimer(hwnd, 7);
  SetTimer(hwnd, 2, 1, nullptr);  // never faster than 10 ms
  win32model::AdvanceTo(2135 * kMs);
  // The period of 1 ms is raised to 10, counted from 2100; 2140 lies beyond the 2135 reached.
  EXPECT_THAT(TimerTimes(), ElementsAre(2110 * kMs, 2120 * kMs, 2130 * kMs));
}

// Runs scripted work at given times, as the UI engine's loop does in virtual time.
class ScriptedParticipant : public win32model::TimeParticipant {
 public:
  // Entries with equal times run in the order they were added, as a multimap keeps it.
  void At(Micros time, std::function<void()> work) { work_.emplace(time, std::move(work)); }
  bool RunDue(Micros now) override {
    bool ran = false;
    while (!work_.empty() && work_.begin()->first <= now) {
      // Moved out and erased before it runs, because the work may call At() and change the map.
      // The loop looks at begin() afresh each time, so work added for a time already due still
      // runs in this call.
      auto work = std::move(work_.begin()->second);
      work_.erase(work_.begin());
      work();
      ran = true;
    }
    return ran;
  }
  // Tells the clock how far it may jump; nothing means this participant has no work waiting.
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
      // Work planned from inside a message: at 50 ms it lands on 80, ahead of the timer at 100, so
      // the clock must ask for the next due time again after each step.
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
  // A posted message is handled at the same instant as the work that posted it, and the engine's
  // entries don't shift the timer, which stays at 100 and 200. Its next time, 300, is past the 250
  // reached.
  EXPECT_THAT(log, ElementsAre("engine@50", "window@50", "engine reply@80", "timer@100", "engine@130", "window@130",
                               "engine reply@160", "timer@200"));
  // The model keeps a pointer to `engine`, a local, so it must be taken out before the test
  // returns.
  win32model::RemoveParticipant(&engine);
}

TEST_F(WindowModelTest, GetMessageWaitsForAParticipantsPostInVirtualTime) {
  const HWND hwnd = Top("w");
  ScriptedParticipant engine;
  win32model::AddParticipant(&engine);
  engine.At(70 * kMs, [&] { PostMessageW(hwnd, WM_APP, 0, 0); });
  MSG msg{};
  // The queue is empty at first; the call moves the clock to the participant's work at 70 ms and
  // returns what that posts.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_APP);
  EXPECT_EQ(win32model::Now(), 70 * kMs);
  ::testing::internal::CaptureStderr();
  // With no message, timer or work left, virtual time could never move on, so the call gives up
  // with -1 instead of waiting for ever.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "virtual time: nothing left to run\n");
  win32model::RemoveParticipant(&engine);
}

TEST_F(WindowModelTest, TasksFromOtherThreadsRunBeforeTheNextMessageIsReturned) {
  const HWND hwnd = Top("w");
  bool ran = false;
  std::thread other([&] {
    PostMessageW(hwnd, WM_APP, 0, 0);
    win32model::PostMainThreadTask([&] { ran = true; });
  });
  // Joined first, so both the message and the task are waiting before GetMessageW looks. The task
  // was posted second and still runs first.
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
  // The main thread may already be asleep here. The wake-up makes it run the task, and the task
  // posts the message that ends the wait.
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  other.join();
  EXPECT_EQ(msg.message, WM_APP);

  const Micros set_at = win32model::Now();
  SetTimer(hwnd, 1, 10, nullptr);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_TIMER);
  // Only a lower bound, since real time may run late.
  EXPECT_GE(win32model::Now() - set_at, 10 * kMs);
}

TEST_F(WindowModelTest, ResetDestroysTasksWithoutRunningThem) {
  auto owned = std::make_shared<int>(0);
  win32model::PostMainThreadTask([owned] { ++*owned; });
  // One owner here and one in the waiting task. After Reset the count falls to 1, so the task is
  // gone, and the value is still 0, so it never ran.
  EXPECT_EQ(owned.use_count(), 2);
  win32model::Reset();
  EXPECT_EQ(owned.use_count(), 1);
  EXPECT_EQ(*owned, 0);
}

TEST_F(WindowModelTest, TranslateMessagePostsCharactersForPrintableKeys) {
  const HWND hwnd = Top("w");
  for (const WPARAM key : {WPARAM{'A'}, WPARAM{'7'}, WPARAM{VK_LEFT}}) {
    const MSG down{hwnd, WM_KEYDOWN, key, 0, 0, {}};
    // True for the arrow key as well, though it posts no character: the result tells that a key
    // message was given, not that text came of it.
    EXPECT_TRUE(TranslateMessage(&down));
  }
  std::vector<WPARAM> chars;
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) chars.push_back(msg.wParam);
  // The key messages went straight to TranslateMessage and never into the queue, so only
  // characters are found. 'A' without shift gives the small letter.
  EXPECT_THAT(chars, ElementsAre(WPARAM{'a'}, WPARAM{'7'}));
}

TEST_F(WindowModelTest, TheTickCountIsTheModelsClock) {
  win32model::UseVirtualTime(5 * kMs);
  // The model counts in microseconds and the tick count in milliseconds: a start at 5 ms plus
  // 60,000 ms reads 60,005.
  EXPECT_EQ(GetTickCount64(), 5u);
  win32model::AdvanceBy(60'000 * kMs);
  EXPECT_EQ(GetTickCount64(), 60'005u);
}

}  // namespace
