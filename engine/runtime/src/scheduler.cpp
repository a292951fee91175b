/*
 * Keeps posted tasks, timers, frame callbacks and at most one pending frame, and runs what is due
 * against a clock supplied by its owner. Adding work only records it under the mutex; RunDue later
 * drains it, tasks before timers and timers before the frame. Tasks and callbacks run with the
 * mutex released, so they may post, cancel or request again. RunUntil moves the clock from one due
 * time to the next.
 */
#include "engine/scheduler.h"

#include <algorithm>

namespace engine {
namespace {

// Rounds down: ticks 1, 2 and 3 fall at 16'666, 33'333 and 50'000.
Micros RefreshAt(std::int64_t tick) { return tick * 1'000'000 / 60; }

}  // namespace

Scheduler::Scheduler(std::function<Micros()> clock) : clock_(std::move(clock)) {}

Scheduler::~Scheduler() = default;

// Frames follow a fixed grid, so a run shows the same frames at the same times.
Micros Scheduler::NextRefresh(Micros now, Micros last_frame) {
  // Rounds up to a tick no earlier than `now`; the loop then steps past the last frame. With both
  // at 16'666, tick 1 gives way to tick 2, at 33'333.
  std::int64_t tick = now <= 0 ? 0 : (now * 60 + 999'999) / 1'000'000;
  while (RefreshAt(tick) < now || RefreshAt(tick) <= last_frame) ++tick;
  return RefreshAt(tick);
}

void Scheduler::Post(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

int Scheduler::AddTimer(Micros delay, Micros period, Task task) {
  const Micros due = clock_() + std::max<Micros>(delay, 0);
  std::lock_guard lock(mutex_);
  const int id = next_timer_id_++;
  timers_.emplace(id, PendingTimer{due, period, std::move(task)});
  return id;
}

// What is dropped is destroyed once the lock is released (declared before it): a task's captures may
// call back into the schedule as they go.
void Scheduler::CancelTimer(int id) {
  Task dropped;
  std::lock_guard lock(mutex_);
  auto timer = timers_.find(id);
  if (timer == timers_.end()) return;
  dropped = std::move(timer->second.task);
  timers_.erase(timer);
}

void Scheduler::RequestFrame() {
  const Micros now = clock_();
  std::lock_guard lock(mutex_);
  if (!frame_due_) frame_due_ = NextRefresh(now, last_frame_);
}

int Scheduler::AddFrameCallback(FrameCallback callback) {
  std::lock_guard lock(mutex_);
  const int id = next_frame_callback_++;
  frame_callbacks_.emplace(id, std::move(callback));
  return id;
}

void Scheduler::RemoveFrameCallback(int id) {
  std::lock_guard lock(mutex_);
  frame_callbacks_.erase(id);
}

void Scheduler::SetFrameHandler(FrameCallback handler) {
  std::lock_guard lock(mutex_);
  frame_handler_ = std::move(handler);
}

bool Scheduler::RunTasks() {
  std::vector<Task> batch;
  {
    std::lock_guard lock(mutex_);
    // Tasks posted by this batch land in the emptied queue and wait for the next call.
    batch.swap(tasks_);
  }
  for (auto& task : batch) task();
  return !batch.empty();
}

bool Scheduler::RunDueTimer(Micros now) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= now && (due == timers_.end() || it->second.due < due->second.due)) due = it;
    }
    if (due == timers_.end()) return false;
    if (due->second.period > 0) {
      // A copy, since the task may cancel its own timer. With period 100, due at 1'000 and run at
      // 1'350, it is next due at 1'351, past `now`, so RunDue's loop can end.
      task = due->second.task;
      // A late turn does not make up the periods it missed: the timer fires once, then keeps its beat.
      due->second.due = std::max(due->second.due + due->second.period, now + 1);
    } else {
      task = std::move(due->second.task);
      timers_.erase(due);
    }
  }
  task();
  return true;
}

bool Scheduler::RunDueFrame(Micros now) {
  Micros timestamp;
  {
    std::lock_guard lock(mutex_);
    if (!frame_due_ || *frame_due_ > now) return false;
    timestamp = *frame_due_;
    // Cleared before the frame runs, so a request made during it books a later refresh.
    frame_due_.reset();
    last_frame_ = timestamp;
  }
  RunFrame(timestamp);
  return true;
}

void Scheduler::RunFrame(Micros timestamp) {
  // Callbacks may add or remove callbacks, their own included; each runs from a copy.
  std::vector<int> ids;
  FrameCallback handler;
  {
    std::lock_guard lock(mutex_);
    ids.reserve(frame_callbacks_.size());
    for (const auto& entry : frame_callbacks_) ids.push_back(entry.first);
    handler = frame_handler_;
  }
  for (int id : ids) {
    FrameCallback callback;
    {
      std::lock_guard lock(mutex_);
      auto found = frame_callbacks_.find(id);
      // Removed since the ids were taken; one added meanwhile waits for the next frame.
      if (found == frame_callbacks_.end()) continue;
      callback = found->second;
    }
    callback(timestamp);
  }
  if (handler) handler(timestamp);
}

bool Scheduler::RunDue(Micros now) {
  bool ran = false;
  while (RunTasks() || RunDueTimer(now) || RunDueFrame(now)) ran = true;
  return ran;
}

void Scheduler::RunUntil(Micros until, const std::function<void(Micros)>& move_clock) {
  for (auto next = NextDue(); next && *next <= until; next = NextDue()) {
    // An overdue entry runs at the current time: the clock is not moved back for it.
    const Micros now = std::max(clock_(), *next);
    move_clock(now);
    RunDue(now);
  }
  move_clock(until);
}

std::optional<Micros> Scheduler::NextDue() const {
  {
    std::lock_guard lock(mutex_);
    // A waiting task is due at once, so the answer is then the clock's time, read after unlocking.
    if (tasks_.empty()) {
      std::optional<Micros> next = frame_due_;
      for (const auto& [id, timer] : timers_) {
        if (!next || timer.due < *next) next = timer.due;
      }
      return next;
    }
  }
  return clock_();
}

void Scheduler::Clear() {
  std::vector<Task> tasks;
  std::map<int, PendingTimer> timers;
  std::map<int, FrameCallback> callbacks;
  FrameCallback handler;
  // Declared last, so it unlocks before the dropped work is destroyed. `last_frame_` and the id
  // counters stay, so old ids are not reused.
  std::lock_guard lock(mutex_);
  tasks.swap(tasks_);
  timers.swap(timers_);
  callbacks.swap(frame_callbacks_);
  handler.swap(frame_handler_);
  frame_due_.reset();
}

}  // namespace engine
