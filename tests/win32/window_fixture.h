// What the window tests share, on the window model and on a real user32 alike: a window class whose
// procedure records the messages the model sends, the helpers that read a window back, and the seam
// to the clock and the message loop, whose one backend per platform the build picks.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "win32/win32.h"

// RECT lives in the global namespace, where gtest looks for these.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace window_test {

// Microseconds, as the model counts them.
using Micros = std::int64_t;
constexpr Micros kMs = 1000;

// The clock and the message loop: virtual on the model, real on Windows.
namespace clock {
// Before each test: on the model a fresh model in virtual time.
void Start();
// After each test: what the test left (windows of the test class, queued messages) is gone.
void Finish();
Micros Now();
// Runs the message loop (dispatching what comes) until `duration` has passed.
void Pump(Micros duration);
// Lets `duration` pass without looking at the queue, as a busy thread does.
void Stall(Micros duration);
// How much earlier than its period a timer may come: real timers follow the system's clock ticks.
extern const Micros kTimerSlack;
}  // namespace clock

constexpr LPCWSTR kClass = L"ModelTestWindow";

// The messages the window model sends, by name. The procedure records these only: a real user32
// sends many more (non-client, painting, input method), which the model does not claim to send.
inline const std::map<UINT, std::string>& Names() {
  static const std::map<UINT, std::string> names = {
      {WM_CREATE, "CREATE"},
      {WM_DESTROY, "DESTROY"},
      {WM_MOVE, "MOVE"},
      {WM_SIZE, "SIZE"},
      {WM_ACTIVATE, "ACTIVATE"},
      {WM_SETFOCUS, "SETFOCUS"},
      {WM_KILLFOCUS, "KILLFOCUS"},
      {WM_SETTEXT, "SETTEXT"},
      {WM_CLOSE, "CLOSE"},
      {WM_SHOWWINDOW, "SHOWWINDOW"},
      {WM_FONTCHANGE, "FONTCHANGE"},
      {WM_GETMINMAXINFO, "GETMINMAXINFO"},
      {WM_NCCREATE, "NCCREATE"},
      {WM_NCDESTROY, "NCDESTROY"},
      {WM_TIMER, "TIMER"},
      {WM_MOVING, "MOVING"},
      {WM_DPICHANGED, "DPICHANGED"},
      {WM_APP, "APP"},
      {WM_CHAR, "CHAR"},
  };
  return names;
}

inline std::string Name(UINT message) {
  const auto found = Names().find(message);
  return found != Names().end() ? found->second : "0x" + std::to_string(message);
}

struct Event {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  LONG_PTR user_data;  // as it was when the message arrived
  Micros time;
};

// What the test window procedure records, and what a test makes it answer.
struct Recorder {
  std::vector<Event> events;
  std::map<HWND, std::string> labels;
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> hook;
};
inline Recorder* g_recorder = nullptr;

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!g_recorder) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (Names().count(message) != 0) {
    g_recorder->events.push_back(
        Event{hwnd, message, wparam, lparam, GetWindowLongPtrW(hwnd, GWLP_USERDATA), clock::Now()});
  }
  if (g_recorder->hook) {
    if (const std::optional<LRESULT> answer = g_recorder->hook(hwnd, message, wparam, lparam)) return *answer;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

inline RECT Rect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

inline RECT Client(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return r;
}

inline WINDOWPLACEMENT Placement(HWND hwnd) {
  WINDOWPLACEMENT p{};
  p.length = sizeof(p);
  EXPECT_TRUE(GetWindowPlacement(hwnd, &p));
  return p;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::Start();
    g_recorder = &recorder_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }

  void TearDown() override {
    clock::Finish();
    UnregisterClassW(kClass, nullptr);
    g_recorder = nullptr;
  }

  HWND Top(const std::string& label, DWORD style = WS_OVERLAPPEDWINDOW, RECT r = {100, 100, 900, 700}) {
    const HWND hwnd = CreateWindowExW(0, kClass, L"main", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                      nullptr, nullptr, nullptr, nullptr);
    recorder_.labels[hwnd] = label;
    return hwnd;
  }

  HWND Child(const std::string& label, HWND parent, RECT r = {10, 20, 110, 70}) {
    const HWND hwnd = CreateWindowExW(0, kClass, nullptr, WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    recorder_.labels[hwnd] = label;
    return hwnd;
  }

  // The messages received since the last call, as "label:MESSAGE" (only `only` when given).
  std::vector<std::string> Messages(std::vector<UINT> only = {}) {
    std::vector<std::string> out;
    for (const Event& e : recorder_.events) {
      if (!only.empty() && std::find(only.begin(), only.end(), e.message) == only.end()) continue;
      const auto label = recorder_.labels.find(e.hwnd);
      out.push_back((label != recorder_.labels.end() ? label->second + ":" : "") + Name(e.message));
    }
    recorder_.events.clear();
    return out;
  }

  std::vector<Event> Received(UINT message) {
    std::vector<Event> out;
    for (const Event& e : recorder_.events) {
      if (e.message == message) out.push_back(e);
    }
    return out;
  }

  Recorder recorder_;
};

}  // namespace window_test
