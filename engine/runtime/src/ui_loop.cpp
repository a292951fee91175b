#include "ui_loop.h"

#include <algorithm>
#include <chrono>

namespace engine {

UiLoop::UiLoop(Platform& platform)
    : platform_(platform), lockstep_(platform.IsLockstep()), scheduler_([&platform] { return platform.Now(); }) {}

UiLoop::~UiLoop() = default;

void UiLoop::Post(Scheduler::Task task) {
  scheduler_.Post(std::move(task));
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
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

std::optional<Micros> UiLoop::NextDue() const {
  std::lock_guard lock(mutex_);
  if (quit_ || !running_) return std::nullopt;
  return scheduler_.NextDue();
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
  if (lockstep_) {
    RunLockstep();
  } else {
    RunReal();
  }
  // What is left may hold code of the UI layer's library, which is unloaded after this thread ends.
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  scheduler_.Clear();
}

void UiLoop::RunReal() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    woken_ = false;
    lock.unlock();
    scheduler_.RunDue(platform_.Now());
    lock.lock();
    // A task posted after the schedule was looked at sets `woken_` under this lock, so none is missed.
    const auto woken = [this] { return quit_ || woken_; };
    if (woken()) continue;
    if (auto next = scheduler_.NextDue()) {
      const Micros wait = std::max<Micros>(*next - platform_.Now(), 0);
      wake_.wait_for(lock, std::chrono::microseconds(wait), woken);
    } else {
      wake_.wait(lock, woken);
    }
  }
}

void UiLoop::RunLockstep() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return quit_ || turn_requested_; });
    if (quit_) break;
    const Micros now = turn_now_;
    lock.unlock();
    const bool ran = scheduler_.RunDue(now);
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

}  // namespace engine
