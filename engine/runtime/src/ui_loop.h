// The UI thread's event queue: posted tasks, timers and frames, one at a time. In real time it waits on
// its own; in virtual time it runs only when the main thread hands it a turn, in lockstep.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/runtime.h"
#include "win32/model.h"

namespace engine {

class UiLoop final : public win32model::TimeParticipant {
 public:
  using Task = std::function<void()>;

  UiLoop();
  ~UiLoop() override;
  UiLoop(const UiLoop&) = delete;
  UiLoop& operator=(const UiLoop&) = delete;

  // Any thread.
  void Post(Task task);
  void Quit();

  // UI thread.
  int AddTimer(Micros delay, Micros period, Task task);
  void CancelTimer(int id);
  void RequestFrame();
  void SetFrameHandler(std::function<void(Micros)> handler) { frame_handler_ = std::move(handler); }
  // Runs until Quit, then destroys what is left before returning, on this thread.
  void Run();

  // Virtual time, main thread.
  bool RunDue(Micros now) override;
  std::optional<Micros> NextDue() const override;

  static constexpr Micros kFrameInterval = 1'000'000 / 60;

 private:
  struct PendingTimer {
    Micros due;
    Micros period;
    Task task;
  };

  bool RunOnce(Micros now);
  bool RunTasks();
  bool RunDueTimer(Micros now);
  bool RunDueFrame(Micros now);
  std::optional<Micros> NextDueLocked() const;
  void RunReal();
  void RunVirtual();
  void DropEverything();

  const bool virtual_time_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable turn_done_;
  std::vector<Task> tasks_;
  std::map<int, PendingTimer> timers_;
  int next_timer_id_ = 1;
  std::optional<Micros> frame_due_;
  Micros last_frame_ = -1;
  std::function<void(Micros)> frame_handler_;
  bool quit_ = false;
  bool running_ = true;  // until Run has ended
  // Lockstep: the main thread hands a turn at `turn_now_` and waits until it is done.
  bool turn_requested_ = false;
  bool turn_ran_ = false;
  Micros turn_now_ = 0;
};

}  // namespace engine
