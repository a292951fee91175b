// What the window model's tests share: a window class whose procedure records every message, and the
// helpers that read a window back.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "win32/api.h"
#include "win32/model.h"

// RECT lives in the global namespace, where gtest looks for these.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace model_test {

using win32model::Micros;

constexpr LPCWSTR kClass = L"ModelTestWindow";
constexpr Micros kMs = 1000;

inline std::string Name(UINT message) {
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
  const auto found = names.find(message);
  return found != names.end() ? found->second : "0x" + std::to_string(message);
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
  g_recorder->events.push_back(
      Event{hwnd, message, wparam, lparam, GetWindowLongPtrW(hwnd, GWLP_USERDATA), win32model::Now()});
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

inline win32model::Monitor MakeMonitor(RECT bounds, LONG panel, UINT dpi) {
  RECT work = bounds;
  work.bottom -= panel;
  return win32model::Monitor{bounds, work, dpi};
}

class WindowModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32model::Reset();
    win32model::UseVirtualTime(0);
    g_recorder = &recorder_;
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassW(&wc), 0);
  }

  void TearDown() override {
    win32model::Reset();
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

  std::vector<Micros> TimerTimes() {
    std::vector<Micros> times;
    for (const Event& e : Received(WM_TIMER)) times.push_back(e.time);
    recorder_.events.clear();
    return times;
  }

  Recorder recorder_;
};

}  // namespace model_test
