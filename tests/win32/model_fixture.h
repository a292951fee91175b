// What the window model's own tests add to the window tests: the model's controls (monitors, virtual
// time, what a user does) are reached through win32/model.h.
#pragma once

#include "win32/model.h"
#include "window_fixture.h"

namespace model_test {

using namespace window_test;

inline win32model::Monitor MakeMonitor(RECT bounds, LONG panel, UINT dpi) {
  RECT work = bounds;
  work.bottom -= panel;
  return win32model::Monitor{bounds, work, dpi};
}

class WindowModelTest : public WindowTest {
 protected:
  std::vector<Micros> TimerTimes() {
    std::vector<Micros> times;
    for (const Event& e : Received(WM_TIMER)) times.push_back(e.time);
    recorder_.events.clear();
    return times;
  }
};

}  // namespace model_test
