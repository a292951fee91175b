/*
 * Puts the engine's view inside a top-level window of the modelled Win32 API. SetUp makes the
 * model and the window, Start adds the view and the channel, and TearDown lets go of them in the
 * opposite order. A call on the channel goes into received_ with its virtual time, and then Answer
 * supplies the reply.
 */
#include "support/view_harness.h"

#include <utility>

namespace test_support {
namespace {

constexpr wchar_t kTopClass[] = L"VIEW_HARNESS_TOP";

LRESULT CALLBACK TopProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

void ViewHarness::SetUp() {
  win32model::Reset();
  win32model::UseVirtualTime(0);
  received_.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = TopProcedure;
  wc.lpszClassName = kTopClass;
  RegisterClassW(&wc);
  top_ = CreateWindowExW(0, kTopClass, L"test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                         nullptr, nullptr);
}

void ViewHarness::TearDown() {
  // The channel listens on the engine's messenger and the engine's windows live in the model: both go
  // before the model is reset.
  channel_.reset();
  controller_.reset();
  win32model::Reset();
}

void ViewHarness::Start(const wchar_t* data_folder, std::vector<std::string> arguments, int width, int height,
                        const std::string& channel) {
  engine::EngineProject project(data_folder);
  project.arguments = std::move(arguments);
  controller_ = std::make_unique<engine::EngineViewController>(width, height, project);
  // On this path channel_ stays null, so a test has to know that the engine started before it uses
  // the channel.
  if (!controller_->engine()) return;
  const HWND view = controller_->view()->GetNativeWindow();
  SetParent(view, top_);
  MoveWindow(view, 0, 0, width, height, TRUE);
  channel_ = std::make_unique<engine::MethodChannel>(*controller_->engine()->messenger(), channel);
  channel_->SetMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    // Recorded before Answer runs, so an override finds its own call already last in received_.
    received_.push_back({win32model::Now(), call.method, call.arguments});
    result->Success(Answer(call));
  });
  win32model::RunUntilIdle();
}

engine::Value ViewHarness::Answer(const engine::MethodCall&) { return engine::Value(); }

}  // namespace test_support
