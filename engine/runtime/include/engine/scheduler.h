// The UI thread's schedule: posted tasks, timers, and frames on a fixed 60 Hz grid with the callbacks
// that run at the start of each. It keeps no clock of its own: whoever drives it says what time it is.
// The engine's UI loop drives it on the UI thread; a harness that runs the toolkit without the engine
// drives it in virtual time.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/runtime.h"

namespace engine {

class Scheduler {
 public:
  using Task = std::function<void()>;
  using FrameCallback = std::function<void(Micros timestamp)>;

  // `clock` tells the time when a timer or a frame is asked for.
  explicit Scheduler(std::function<Micros()> clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Any thread.
  void Post(Task task);

  // The driving thread. `period` 0 fires once.
  int AddTimer(Micros delay, Micros period, Task task);
  void CancelTimer(int id);
  // A frame at the first refresh at or after now that comes after the last frame.
  void RequestFrame();
  int AddFrameCallback(FrameCallback callback);
  void RemoveFrameCallback(int id);
  // Draws the frame, after its callbacks.
  void SetFrameHandler(FrameCallback handler);

  // Runs what is due at `now` until nothing more is: the tasks, then the timers in due order, then the
  // frame, so the order of one instant is always the same. Returns whether anything ran.
  bool RunDue(Micros now);
  // Virtual time: goes through what is due until `until` in time order; `move_clock` sets the time of
  // each step before what is due then runs, and `until` at the end.
  void RunUntil(Micros until, const std::function<void(Micros)>& move_clock);
  // Runs the frame callbacks and the handler at `timestamp`, asked for or not (a replayed frame).
  void RunFrame(Micros timestamp);
  // The earliest time something is pending: now when tasks are, nothing when nothing is.
  std::optional<Micros> NextDue() const;
  // Drops everything pending and every callback, destroying them on this thread, outside the lock.
  void Clear();

  // The refresh at or after `now` that comes after `last_frame`, on the 60 Hz grid.
  static Micros NextRefresh(Micros now, Micros last_frame);

 private:
  struct PendingTimer {
    Micros due;
    Micros period;
    Task task;
  };

  bool RunTasks();
  bool RunDueTimer(Micros now);
  bool RunDueFrame(Micros now);

  const std::function<Micros()> clock_;
  mutable std::mutex mutex_;
  std::vector<Task> tasks_;
  std::map<int, PendingTimer> timers_;
  int next_timer_id_ = 1;
  std::optional<Micros> frame_due_;
  Micros last_frame_ = -1;
  std::map<int, FrameCallback> frame_callbacks_;
  int next_frame_callback_ = 1;
  FrameCallback frame_handler_;
};

}  // namespace engine
