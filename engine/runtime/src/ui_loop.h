// The UI thread's loop over its schedule. In real time it waits on its own until the next thing is due;
// in lockstep it runs only when the main thread hands it a turn, and waits until then.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/runtime.h"
#include "engine/scheduler.h"
#include "platform.h"

namespace engine {

class UiLoop final : public LockstepParticipant {
 public:
  explicit UiLoop(Platform& platform);
  ~UiLoop();
  UiLoop(const UiLoop&) = delete;
  UiLoop& operator=(const UiLoop&) = delete;

  // Any thread.
  void Post(Scheduler::Task task);
  void Quit();

  // UI thread: timers, frames and their callbacks. What the UI thread schedules while it runs is seen
  // before it waits again, so it needs no wake.
  Scheduler& schedule() { return scheduler_; }
  // Runs until Quit, then destroys what is left before returning, on this thread.
  void Run();

  // Lockstep, main thread.
  bool RunDue(Micros now) override;
  std::optional<Micros> NextDue() const override;

 private:
  void RunReal();
  void RunLockstep();

  Platform& platform_;
  const bool lockstep_;
  Scheduler scheduler_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable turn_done_;
  bool woken_ = false;  // a task was posted since the loop last looked
  bool quit_ = false;
  bool running_ = true;  // until Run has ended
  // Lockstep: the main thread hands a turn at `turn_now_` and waits until it is done.
  bool turn_requested_ = false;
  bool turn_ran_ = false;
  Micros turn_now_ = 0;
};

}  // namespace engine
