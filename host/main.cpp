// The process entry: one instance per logon session, then the main window and its message loop.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "arguments.h"
#include "console.h"
#include "engine/engine.h"
#include "handed_address.h"
#include "host_window.h"
#include "policies.h"
#include "protocol/product.h"
#include "start_geometry.h"
#include "win32/utf8.h"
#include "win32/win32.h"

namespace {

constexpr const wchar_t* kInstanceMutex = L"Local\\QuenloreTesse.Logiciel";

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// A second start whose address the running window did not open: the user learns why.
constexpr int kAddressNotOpened = 2;

void AttachConsoleForDiagnostics() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();
}

void ReportAddressNotOpened(const std::string& address, Handing handing) {
  // A program without a console writes nowhere: the prompt it was started from gets the message.
  AttachConsole(ATTACH_PARENT_PROCESS);
  const std::string message = handing == Handing::kRefused
                                  ? "Quenlore Tesse : « " + address +
                                        " » n'est pas une adresse du site ; la fenêtre ouverte reste où elle est.\n"
                                  : "Quenlore Tesse : la fenêtre ouverte n'a pas reçu l'adresse « " + address + " ».\n";
  std::fputs(message.c_str(), stderr);
  std::fflush(stderr);
}

// The running window opens the second start's address, if it was given one, before it comes to the
// front; an address it refuses leaves it as it was. Returns the exit code.
int HandToRunningInstance() {
  const std::optional<std::string> address = AddressToHandOn(CollectArguments());
  HWND running = FindWindowW(Win32Window::kClassName, nullptr);
  if (address) {
    const Handing handing = running ? HandAddress(running, win32::Utf8ToWide(*address)) : Handing::kNotDelivered;
    if (handing != Handing::kAccepted) {
      ReportAddressNotOpened(*address, handing);
      return kAddressNotOpened;
    }
  }
  if (!running) return 0;
  if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
  SetForegroundWindow(running);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Without a mutex the program still runs, only unguarded.
  UniqueHandle instance_guard(CreateMutexW(nullptr, TRUE, kInstanceMutex));
  if (instance_guard && GetLastError() == ERROR_ALREADY_EXISTS) return HandToRunningInstance();

  // Before any window: the taskbar groups the program's windows under the id its shortcut carries.
  SetCurrentProcessExplicitAppUserModelID(protocol::kApplicationIdWide);
  AttachConsoleForDiagnostics();
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  engine::EngineProject project(L"data");
  project.arguments = CollectArguments();
  const StartGeometry geometry = PrimaryStartGeometry();

  // Read before the window: a few small values, and the web view must not start without them.
  auto window = std::make_unique<HostWindow>(project, ReadPolicies());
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
