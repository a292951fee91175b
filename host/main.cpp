// The process entry: one instance per logon session, then the main window and its message loop.
#include <memory>

#include "arguments.h"
#include "console.h"
#include "engine/engine.h"
#include "host_window.h"
#include "protocol/product.h"
#include "start_geometry.h"
#include "win32/win32.h"

namespace {

constexpr const wchar_t* kInstanceMutex = L"Local\\QuenloreTesse.Logiciel";

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The second start's own arguments are dropped: the running instance is only brought to the front.
void RaiseRunningInstance() {
  HWND running = FindWindowW(Win32Window::kClassName, nullptr);
  if (!running) return;
  if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
  SetForegroundWindow(running);
}

void AttachConsoleForDiagnostics() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Without a mutex the program still runs, only unguarded.
  UniqueHandle instance_guard(CreateMutexW(nullptr, TRUE, kInstanceMutex));
  if (instance_guard && GetLastError() == ERROR_ALREADY_EXISTS) {
    RaiseRunningInstance();
    return 0;
  }

  AttachConsoleForDiagnostics();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  engine::EngineProject project(L"data");
  project.arguments = CollectArguments();
  const StartGeometry geometry = PrimaryStartGeometry();

  auto window = std::make_unique<HostWindow>(project);
  if (!window->Open(protocol::kProductTitleWide, geometry.origin, geometry.size)) return 1;
  window->SetQuitOnDestroy(true);

  MSG message;
  // GetMessageW gives -1 on failure; that ends the loop too.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  CoUninitialize();
  instance_guard.reset();
  window.reset();
  return 0;
}
