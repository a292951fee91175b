// The model's clock and the participants that run in lockstep with the main thread in virtual time.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "model_parts.h"
#include "win32/api.h"

namespace win32model {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<Micros> g_virtual_now{0};

// The zero of real time, fixed at the first call; Now() and RealTimePoint() must count from the
// same point.
std::chrono::steady_clock::time_point Epoch() {
  static const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  return epoch;
}

struct Participants {
  std::mutex mutex;
  std::vector<TimeParticipant*> list;  // in registration order
};

Participants& P() {
  static Participants participants;
  return participants;
}

// Returns a copy so that participants run without the mutex held; their work may call
// RemoveParticipant, which locks the same mutex.
std::vector<TimeParticipant*> Snapshot() {
  std::lock_guard lock(P().mutex);
  return P().list;
}

bool IsRegistered(TimeParticipant* participant) {
  std::lock_guard lock(P().mutex);
  return std::find(P().list.begin(), P().list.end(), participant) != P().list.end();
}

// An empty value means no deadline, so it loses to any time.
std::optional<Micros> Earliest(std::optional<Micros> a, std::optional<Micros> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

namespace detail {

bool RunParticipantsDue() {
  if (!IsVirtualTime()) return false;
  bool ran = false;
  for (TimeParticipant* participant : Snapshot()) {
    // One participant's work may remove another.
    if (IsRegistered(participant) && participant->RunDue(Now())) ran = true;
  }
  return ran;
}

std::optional<Micros> NextDeadline() {
  const Micros now = Now();
  // A deadline that is not later than now is one its owner has just declined to run: not one to wait for.
  std::optional<Micros> next = NextTimerDueAfter(now);
  for (TimeParticipant* participant : Snapshot()) {
    const std::optional<Micros> due = participant->NextDue();
    if (due && *due > now) next = Earliest(next, due);
  }
  return next;
}

void SetVirtualNow(Micros now) { g_virtual_now = now; }

std::chrono::steady_clock::time_point RealTimePoint(Micros time) { return Epoch() + std::chrono::microseconds(time); }

void ResetTime() {
  {
    std::lock_guard lock(P().mutex);
    P().list.clear();
  }
  g_virtual = false;
  g_virtual_now = 0;
}

}  // namespace detail

Micros Now() {
  if (g_virtual) return g_virtual_now;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - Epoch()).count();
}

bool IsVirtualTime() { return g_virtual; }

void UseVirtualTime(Micros start) {
  // The start is stored before the switch, so a reader that sees virtual time on does not get the
  // earlier clock value.
  g_virtual_now = start;
  g_virtual = true;
}

void UseRealTime() { g_virtual = false; }

void AddParticipant(TimeParticipant* participant) {
  std::lock_guard lock(P().mutex);
  if (std::find(P().list.begin(), P().list.end(), participant) == P().list.end()) P().list.push_back(participant);
}

void RemoveParticipant(TimeParticipant* participant) {
  std::lock_guard lock(P().mutex);
  std::erase(P().list, participant);
}

// Messages can make participants due and the reverse, so the loop ends only after a pass in which
// neither had work.
void RunUntilIdle() {
  for (bool ran = true; ran;) {
    ran = false;
    while (detail::DispatchPending()) ran = true;
    if (detail::RunParticipantsDue()) ran = true;
  }
}

// Steps the clock from deadline to deadline, running the work of each moment. With until 100 and
// deadlines at 30 and 120, it stops at 30, runs what is due, and finishes at 100. In real time it
// runs the pending work once and returns.
void AdvanceTo(Micros until) {
  for (;;) {
    RunUntilIdle();
    if (!IsVirtualTime()) return;
    const std::optional<Micros> next = detail::NextDeadline();
    if (!next || *next > until) break;
    g_virtual_now = *next;
  }
  // A target in the past leaves the clock where it is.
  if (until > g_virtual_now) g_virtual_now = until;
  RunUntilIdle();
}

void AdvanceBy(Micros duration) { AdvanceTo(Now() + duration); }

}  // namespace win32model

// The clamp comes before the cast, since a negative virtual time would turn into a huge tick
// count. 1999 microseconds give tick 1.
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(std::max<win32model::Micros>(win32model::Now(), 0) / 1000); }
