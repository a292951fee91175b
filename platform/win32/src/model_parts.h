// What the parts of the window model (windows, message queue, time, monitors) tell each other.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "win32/model.h"

namespace win32model::detail {

// Coordinates come from callers and stored placements and may be anything; sums and differences of
// them saturate instead of overflowing.
inline LONG Saturated(std::int64_t value) {
  return static_cast<LONG>(std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}
inline LONG Plus(LONG a, std::int64_t b) { return Saturated(a + b); }
inline LONG Minus(LONG a, LONG b) { return Saturated(std::int64_t{a} - b); }

// Message queue (message_queue.cpp).
// PostMessageW accepts a window only between these two calls.
void AddLiveWindow(HWND hwnd);
// Drops the window's posted messages and timers.
void ForgetWindowMessages(HWND hwnd);
// Runs pending tasks and dispatches one posted window message or due timer, leaving WM_QUIT and
// thread messages to the message loop. Returns whether anything ran.
bool DispatchPending();
// The earliest timer deadline later than `after`.
std::optional<Micros> NextTimerDueAfter(Micros after);
void ResetQueue();

// Time (virtual_time.cpp).
// Virtual time: runs each participant's work due now; returns whether anything ran.
bool RunParticipantsDue();
// The earliest deadline of a timer or a participant later than now.
std::optional<Micros> NextDeadline();
void SetVirtualNow(Micros now);
std::chrono::steady_clock::time_point RealTimePoint(Micros time);
void ResetTime();

// Windows (window_model.cpp).
bool IsSelfOrDescendant(HWND ancestor, HWND hwnd);

// Monitors (monitors.cpp).
HMONITOR PrimaryMonitor();
// The rectangle around all monitors.
RECT VirtualScreen();
void ResetMonitors();
NONCLIENTMETRICSW NonClientMetrics();

}  // namespace win32model::detail
