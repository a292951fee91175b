/*
 * Checks in what order and at what times the scheduler runs tasks, timers and frames. The
 * scheduler reads the time through a callback, so a test can set `now` and call RunDue for a
 * single turn, or let RunUntil move the clock through the setter it is given. What runs is written
 * to a log of strings, and the expected log fixes both the order and the time. Times are in
 * microseconds.
 */
#include "engine/scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Micros;
using engine::Scheduler;

// Integer division gives 16'666, two thirds of a microsecond short, so later refreshes are not
// plain multiples: the second is 33'333, which is 2 * kRefresh + 1.
constexpr Micros kRefresh = 1'000'000 / 60;

// A schedule on a clock the test moves, that writes down what runs.
struct Schedule {
  Micros now = 0;
  // The clock callback holds `this`, so a Schedule has to stay where it was built.
  Scheduler scheduler{[this] { return now; }};
  std::vector<std::string> ran;

  std::function<void()> Note(std::string what) {
    // `now` is read when the closure runs, not when it is made, so the log shows the time of the
    // run.
    return [this, what = std::move(what)] { ran.push_back(what + "@" + std::to_string(now)); };
  }
  void AdvanceTo(Micros until) {
    scheduler.RunUntil(until, [this](Micros time) { now = time; });
  }
};

TEST(SchedulerTest, OneInstantRunsTheTasksThenTheTimersInDueOrderThenTheFrame) {
  Schedule s;
  s.now = 1000;
  s.scheduler.SetFrameHandler([&](Micros timestamp) { s.ran.push_back("frame@" + std::to_string(timestamp)); });
  s.scheduler.AddFrameCallback([&](Micros) { s.ran.push_back("callback"); });
  s.scheduler.RequestFrame();  // the refresh at 16666
  // The first argument is a delay: 1000 + 15'666 is 16'666, the instant of the refresh. The timer
  // added next is due at 16'000 and so runs before this one.
  s.scheduler.AddTimer(15'666, 0, s.Note("late timer"));
  s.scheduler.AddTimer(15'000, 0, [&] {
    s.ran.push_back("early timer");
    // What a timer posts runs before the next timer, even one due at the same instant.
    s.scheduler.Post(s.Note("posted by the timer"));
  });
  s.scheduler.Post(s.Note("task"));
  EXPECT_EQ(s.scheduler.NextDue(), 1000);

  // A late turn: everything is overdue at once.
  s.now = 40'000;
  EXPECT_TRUE(s.scheduler.RunDue(s.now));
  // The notes show the late clock, 40000, but the frame handler is given the refresh the frame was
  // due at, 16666.
  EXPECT_EQ(s.ran, (std::vector<std::string>{"task@40000", "early timer", "posted by the timer@40000",
                                             "late timer@40000", "callback", "frame@16666"}));
  // The frame callback is still registered, yet it makes nothing due: a frame has to be requested.
  EXPECT_EQ(s.scheduler.NextDue(), std::nullopt);
  EXPECT_FALSE(s.scheduler.RunDue(s.now));
}

TEST(SchedulerTest, VirtualTimeRunsEachThingAtItsOwnTime) {
  Schedule s;
  s.now = 1000;
  s.scheduler.SetFrameHandler([&](Micros timestamp) {
    s.ran.push_back("frame@" + std::to_string(timestamp) + " seen at " + std::to_string(s.now));
  });
  s.scheduler.AddTimer(19'000, 0, s.Note("after the frame"));
  s.scheduler.RequestFrame();
  s.scheduler.AddTimer(15'666, 0, s.Note("with the frame"));
  s.AdvanceTo(30'000);
  EXPECT_EQ(s.ran,
            (std::vector<std::string>{"with the frame@16666", "frame@16666 seen at 16666", "after the frame@20000"}));
  EXPECT_EQ(s.now, 30'000);
}

TEST(SchedulerTest, APeriodicTimerFiresOnceForALateTurnThenKeepsItsPeriod) {
  struct Case {
    std::vector<Micros> turns;
    std::vector<std::string> fired;
    Micros next_due;
  };
  // With a first due time of 100 and a run at 350, the next period's 200 has already passed, so
  // the timer is due at 351. Run on time there, it goes back to steps of 100: 451, then 551.
  for (const Case& c : {
           Case{{100, 200, 300}, {"tick@100", "tick@200", "tick@300"}, 400},
           // Missed periods are not made up: one run at the late turn, the next just after it.
           Case{{350}, {"tick@350"}, 351},
           Case{{350, 351, 451}, {"tick@350", "tick@351", "tick@451"}, 551},
           Case{{99}, {}, 100},
       }) {
    Schedule s;
    s.scheduler.AddTimer(100, 100, s.Note("tick"));
    for (Micros turn : c.turns) {
      s.now = turn;
      s.scheduler.RunDue(turn);
    }
    EXPECT_EQ(s.ran, c.fired) << c.turns.back();
    EXPECT_EQ(s.scheduler.NextDue(), c.next_due) << c.turns.back();
  }
}

TEST(SchedulerTest, FramesFallOnTheSixtyHertzGridOneAfterAnother) {
  struct Case {
    Micros now;
    Micros last_frame;
    Micros refresh;
  };
  // The result is the first grid point at or after `now` that is also later than `last_frame`; -1
  // lies before the grid, so 0 itself can be a refresh. One microsecond past 16'666 already means
  // 33'333.
  for (const Case& c : {Case{0, -1, 0}, Case{1, -1, kRefresh}, Case{kRefresh, -1, kRefresh},
                        Case{kRefresh, kRefresh, 2 * kRefresh + 1}, Case{kRefresh + 1, -1, 2 * kRefresh + 1},
                        Case{1'000'000, -1, 1'000'000}, Case{1'000'000, 1'000'000, 1'016'666}}) {
    EXPECT_EQ(Scheduler::NextRefresh(c.now, c.last_frame), c.refresh) << c.now << " after " << c.last_frame;
  }

  // A frame asked for while one is pending is the same frame; one asked for during a frame is the next.
  Schedule s;
  int frames = 0;
  s.scheduler.SetFrameHandler([&](Micros timestamp) {
    ++frames;
    s.ran.push_back("frame@" + std::to_string(timestamp));
    if (frames < 3) s.scheduler.RequestFrame();
  });
  s.now = 5;
  s.scheduler.RequestFrame();
  s.scheduler.RequestFrame();
  s.AdvanceTo(100'000);
  EXPECT_EQ(s.ran, (std::vector<std::string>{"frame@16666", "frame@33333", "frame@50000"}));
}

TEST(SchedulerTest, CallbacksMayRemoveThemselvesAndEachOtherDuringAFrame) {
  Schedule s;
  std::vector<std::string> seen;
  int second = 0;
  int first = 0;
  // The ids are captured by reference because they are assigned only after the callbacks are made;
  // they are set by the time a frame runs.
  first = s.scheduler.AddFrameCallback([&](Micros) {
    seen.push_back("first");
    s.scheduler.RemoveFrameCallback(first);
    s.scheduler.RemoveFrameCallback(second);
  });
  second = s.scheduler.AddFrameCallback([&](Micros) { seen.push_back("second"); });
  s.scheduler.AddFrameCallback([&](Micros) { seen.push_back("third"); });
  s.scheduler.RunFrame(0);
  s.scheduler.RunFrame(kRefresh);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "third", "third"}));
}

TEST(SchedulerTest, ACancelledTimerDoesNotRunEvenWhenDueAtTheSameInstant) {
  Schedule s;
  int cancelled = 0;
  // Timers due at the same instant run in the order they were added, so this one gets to cancel
  // the other first.
  s.scheduler.AddTimer(10, 0, [&] { s.scheduler.CancelTimer(cancelled); });
  cancelled = s.scheduler.AddTimer(10, 0, s.Note("cancelled"));
  s.AdvanceTo(20);
  EXPECT_TRUE(s.ran.empty());
  EXPECT_EQ(s.scheduler.NextDue(), std::nullopt);
}

}  // namespace
