#include "ui_loop.h"

#include <algorithm>

namespace engine {
namespace {

// Frames follow a fixed 60 Hz grid, so a run shows the same frames at the same times.
Micros VsyncAt(std::int64_t tick) { return tick * 1'000'000 / 60; }

Micros NextVsync(Micros now, Micros last_frame) {
  std::int64_t tick = now <= 0 ? 0 : (now * 60 + 999'999) / 1'000'000;
  while (VsyncAt(tick) < now || VsyncAt(tick) <= last_frame) ++tick;
  return VsyncAt(tick);
}

}  // namespace

UiLoop::UiLoop() : virtual_time_(win32model::IsVirtualTime()) {}

UiLoop::~UiLoop() = default;

void UiLoop::Post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void UiLoop::Quit() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
}

int UiLoop::AddTimer(Micros delay, Micros period, Task task) {
  std::lock_guard lock(mutex_);
  const int id = next_timer_id_++;
  timers_.emplace(id, PendingTimer{win32model::Now() + std::max<Micros>(delay, 0), period, std::move(task)});
  return id;
}

void UiLoop::CancelTimer(int id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

void UiLoop::RequestFrame() {
  std::lock_guard lock(mutex_);
  if (!frame_due_) frame_due_ = NextVsync(win32model::Now(), last_frame_);
}

bool UiLoop::RunTasks() {
  std::vector<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(tasks_);
  }
  for (auto& task : batch) task();
  return !batch.empty();
}

bool UiLoop::RunDueTimer(Micros now) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= now && (due == timers_.end() || it->second.due < due->second.due)) due = it;
    }
    if (due == timers_.end()) return false;
    if (due->second.period > 0) {
      task = due->second.task;
      due->second.due = std::max(due->second.due + due->second.period, now + 1);
    } else {
      task = std::move(due->second.task);
      timers_.erase(due);
    }
  }
  task();
  return true;
}

bool UiLoop::RunDueFrame(Micros now) {
  Micros timestamp;
  {
    std::lock_guard lock(mutex_);
    if (!frame_due_ || *frame_due_ > now) return false;
    timestamp = *frame_due_;
    frame_due_.reset();
    last_frame_ = timestamp;
  }
  if (frame_handler_) frame_handler_(timestamp);
  return true;
}

// Tasks first, then timers in due order, then the frame: the order of one instant is always the same.
bool UiLoop::RunOnce(Micros now) {
  bool ran = false;
  while (RunTasks() || RunDueTimer(now) || RunDueFrame(now)) ran = true;
  return ran;
}

std::optional<Micros> UiLoop::NextDueLocked() const {
  if (!tasks_.empty()) return win32model::Now();
  std::optional<Micros> next = frame_due_;
  for (const auto& [id, timer] : timers_) {
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

std::optional<Micros> UiLoop::NextDue() const {
  std::lock_guard lock(mutex_);
  if (quit_ || !running_) return std::nullopt;
  return NextDueLocked();
}

bool UiLoop::RunDue(Micros now) {
  std::unique_lock lock(mutex_);
  if (quit_ || !running_) return false;
  turn_now_ = now;
  turn_requested_ = true;
  wake_.notify_all();
  turn_done_.wait(lock, [this] { return !turn_requested_; });
  return turn_ran_;
}

void UiLoop::Run() {
  if (virtual_time_) {
    RunVirtual();
  } else {
    RunReal();
  }
  DropEverything();
}

void UiLoop::RunReal() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    lock.unlock();
    RunOnce(win32model::Now());
    lock.lock();
    if (quit_ || !tasks_.empty()) continue;
    if (auto next = NextDueLocked()) {
      const Micros wait = std::max<Micros>(*next - win32model::Now(), 0);
      wake_.wait_for(lock, std::chrono::microseconds(wait));
    } else {
      wake_.wait(lock);
    }
  }
}

void UiLoop::RunVirtual() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return quit_ || turn_requested_; });
    if (quit_) break;
    const Micros now = turn_now_;
    lock.unlock();
    const bool ran = RunOnce(now);
    lock.lock();
    turn_ran_ = ran;
    turn_requested_ = false;
    turn_done_.notify_all();
  }
  // A turn handed while quitting must not leave the main thread waiting.
  turn_requested_ = false;
  turn_ran_ = false;
  turn_done_.notify_all();
}

// What is left may hold code of the UI layer's library, which is unloaded after this thread ends.
void UiLoop::DropEverything() {
  std::vector<Task> tasks;
  std::map<int, PendingTimer> timers;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    tasks.swap(tasks_);
    timers.swap(timers_);
    frame_due_.reset();
  }
  frame_handler_ = nullptr;
}

}  // namespace engine
