// The engine on Windows, in real windows and real time: the fixture UI layer's picture reaches the screen,
// tasks of other threads run on the main thread, and a missing UI layer is a clear failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform.h"
#include "win32/win32.h"

namespace {

using namespace std::chrono_literals;

// Handles the main thread's messages until `done` holds or the time is up; whether it held.
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// Whether the pixel's channels are within a few steps of 0xRRGGBB.
::testing::AssertionResult Near(COLORREF pixel, unsigned rgb) {
  const int channels[][2] = {{GetRValue(pixel), static_cast<int>(rgb >> 16 & 0xFF)},
                             {GetGValue(pixel), static_cast<int>(rgb >> 8 & 0xFF)},
                             {GetBValue(pixel), static_cast<int>(rgb & 0xFF)}};
  for (const auto& [seen, wanted] : channels) {
    if (std::abs(seen - wanted) > 4) {
      char text[64];
      std::snprintf(text, sizeof text, "pixel %02X%02X%02X is not %06X", GetRValue(pixel), GetGValue(pixel),
                    GetBValue(pixel), rgb);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(WindowsEngine, ShowsTheUiLayersPictureInItsViewOnScreen) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ENGINE_WINDOWS_TEST_TOP";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, wc.lpszClassName, L"test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, wc.hInstance, nullptr);
  ASSERT_NE(top, nullptr);
  const DWORD main_thread = GetCurrentThreadId();
  auto controller =
      std::make_unique<engine::EngineViewController>(200, 100, engine::EngineProject(L"testdata\\fixture"));
  ASSERT_NE(controller->engine(), nullptr);
  // The UI layer's first call comes from its thread; the host hears it on its own.
  DWORD heard_on = 0;
  engine::MethodChannel channel(*controller->engine()->messenger(), "fixture");
  channel.SetMethodCallHandler([&](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "started") heard_on = GetCurrentThreadId();
    result->Success(engine::Value());
  });
  HWND view = controller->view()->GetNativeWindow();
  SetParent(view, top);
  MoveWindow(view, 0, 0, 200, 100, TRUE);

  ASSERT_TRUE(PumpUntil([&] { return controller->view()->PresentedFrames() > 0 && heard_on != 0; }));
  EXPECT_EQ(heard_on, main_thread);
  UpdateWindow(view);
  HDC dc = GetDC(view);
  // The fixture fills the view with 0x204060 and draws a white square at (10, 10), 20 pixels wide.
  EXPECT_TRUE(Near(GetPixel(dc, 150, 70), 0x204060));
  EXPECT_TRUE(Near(GetPixel(dc, 199, 99), 0x204060));
  EXPECT_TRUE(Near(GetPixel(dc, 20, 20), 0xFFFFFF));
  ReleaseDC(view, dc);

  channel.SetMethodCallHandler(nullptr);
  controller.reset();
  DestroyWindow(top);
}

TEST(WindowsEngine, RunsTasksOfOtherThreadsOnTheMainThreadInTheirOrder) {
  engine::Platform& platform = engine::Platform::Native();
  const DWORD main_thread = GetCurrentThreadId();
  constexpr int kTasks = 500;
  std::vector<int> ran[2];
  bool elsewhere = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < 2; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kTasks; ++i) {
        platform.PostToMainThread([&, t, i] {
          elsewhere = elsewhere || GetCurrentThreadId() != main_thread;
          ran[t].push_back(i);
        });
      }
    });
  }
  for (auto& poster : posters) poster.join();
  ASSERT_TRUE(PumpUntil([&] { return ran[0].size() + ran[1].size() == 2 * kTasks; }));
  EXPECT_FALSE(elsewhere);
  for (const auto& order : ran) {
    for (int i = 0; i < kTasks; ++i) ASSERT_EQ(order[i], i);
  }
}

TEST(WindowsEngine, SaysWhyAMissingUiLayerCannotStart) {
  ::testing::internal::CaptureStderr();
  engine::EngineViewController controller(200, 100, engine::EngineProject(L"testdata\\no-library"));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(controller.engine(), nullptr);
  EXPECT_EQ(controller.view(), nullptr);
  EXPECT_NE(err.find("cannot load the UI layer"), std::string::npos) << err;
  EXPECT_NE(err.find("no-library\\app.dll: "), std::string::npos) << err;
  EXPECT_NE(err.find("(error 126)"), std::string::npos) << err;
}

}  // namespace
