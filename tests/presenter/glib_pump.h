// Runs GLib's loop and the window model's queue, as the program's message loop does with a presenter,
// until `done` holds or `limit` of real time has passed: the X server and the web engine answer when
// they do.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

#include "win32/win32.h"

namespace presenter_test {

inline bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
}

}  // namespace presenter_test
