// The window tests' clock on the window model: a fresh model in virtual time, which only the test moves.
#include "win32/model.h"
#include "window_fixture.h"

namespace window_test::clock {

const Micros kTimerSlack = 0;

void Start() {
  win32model::Reset();
  win32model::UseVirtualTime(0);
}

void Finish() { win32model::Reset(); }

Micros Now() { return win32model::Now(); }

void Pump(Micros duration) { win32model::AdvanceBy(duration); }

void Stall(Micros duration) { win32model::UseVirtualTime(win32model::Now() + duration); }

}  // namespace window_test::clock
