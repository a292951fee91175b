/*
 * Timers and frame clocks built on the current thread's Runtime, each holding the id it got there,
 * with 0 for none. A running clock keeps one frame callback registered and asks for another frame
 * from each tick, so its value follows frame timestamps.
 */
#include <algorithm>

#include "engine/runtime.h"

namespace engine {

std::unique_ptr<Timer> Timer::Once(Micros delay, std::function<void()> task) {
  std::unique_ptr<Timer> timer(new Timer());
  // The id is cleared before the task runs, so a later Cancel does not pass on the id of a timer
  // that fired.
  timer->id_ = Runtime::Current().StartTimer(delay, 0, [timer = timer.get(), task = std::move(task)] {
    timer->id_ = 0;
    task();
  });
  return timer;
}

std::unique_ptr<Timer> Timer::Every(Micros period, std::function<void()> task) {
  std::unique_ptr<Timer> timer(new Timer());
  timer->id_ = Runtime::Current().StartTimer(period, period, std::move(task));
  return timer;
}

Timer::~Timer() { Cancel(); }

void Timer::Cancel() {
  if (id_ != 0) Runtime::Current().CancelTimer(id_);
  id_ = 0;
}

FrameClock::FrameClock(Micros duration, std::function<void()> on_tick)
    : duration_(std::max<Micros>(duration, 1)), on_tick_(std::move(on_tick)) {}

FrameClock::~FrameClock() { Stop(); }

void FrameClock::Play() { Start(false); }

void FrameClock::Repeat() { Start(true); }

void FrameClock::Start(bool repeat) {
  repeat_ = repeat;
  // A play that reached 1 begins again at 0; one stopped earlier resumes.
  if (!repeat_ && value_ >= 1.0) value_ = 0;
  origin_ = -1;
  if (callback_id_ == 0) {
    callback_id_ = Runtime::Current().AddFrameCallback([this](Micros timestamp) { Tick(timestamp); });
  }
  Runtime::Current().RequestFrame();
}

void FrameClock::Stop() {
  if (callback_id_ == 0) return;
  Runtime::Current().RemoveFrameCallback(callback_id_);
  callback_id_ = 0;
}

void FrameClock::Tick(Micros timestamp) {
  // The first frame after a start fixes the origin so the value carries on from where it was.
  if (origin_ < 0) origin_ = timestamp - static_cast<Micros>(value_ * static_cast<double>(duration_));
  const double elapsed = static_cast<double>(timestamp - origin_) / static_cast<double>(duration_);
  if (repeat_) {
    // Keeps the fraction: 2.25 durations after the origin give 0.25.
    value_ = elapsed - static_cast<double>(static_cast<std::int64_t>(elapsed));
  } else {
    value_ = std::min(elapsed, 1.0);
    // Stopping before on_tick_ runs lets that callback start the clock again.
    if (value_ >= 1.0) Stop();
  }
  if (IsRunning()) Runtime::Current().RequestFrame();
  if (on_tick_) on_tick_();
}

}  // namespace engine
