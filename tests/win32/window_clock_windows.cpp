// The window tests' clock on Windows: real time, and a message loop that waits for messages or the end.
#include "window_fixture.h"

namespace window_test::clock {

// Timers follow the system's clock interrupt, 15.6 ms by default.
const Micros kTimerSlack = 16 * kMs;

namespace {

BOOL CALLBACK DestroyTestWindow(HWND hwnd, LPARAM) {
  wchar_t name[64] = L"";
  GetClassNameW(hwnd, name, 64);
  if (lstrcmpiW(name, kClass) == 0) DestroyWindow(hwnd);
  return TRUE;
}

}  // namespace

void Start() {}

void Finish() {
  EnumThreadWindows(GetCurrentThreadId(), DestroyTestWindow, 0);
  MSG msg{};
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

Micros Now() {
  LARGE_INTEGER count{};
  LARGE_INTEGER frequency{};
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  const LONGLONG f = frequency.QuadPart;
  return static_cast<Micros>(count.QuadPart / f * 1'000'000 + count.QuadPart % f * 1'000'000 / f);
}

void Pump(Micros duration) {
  const Micros end = Now() + duration;
  for (Micros now = Now(); now < end; now = Now()) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>((end - now + kMs - 1) / kMs), QS_ALLINPUT);
  }
}

void Stall(Micros duration) { Sleep(static_cast<DWORD>(duration / kMs)); }

}  // namespace window_test::clock
