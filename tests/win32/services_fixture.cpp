// A second process for the services tests.
//   services_fixture args ...  prints how it reads its own command line, one argument a line:
//                              "ok|rejected <hex units>" (rejected: strict UTF-8 conversion fails)
//   services_fixture peer      shows a minimized main window, prints "ready", then runs its message
//                              loop in real time; each "state" line on its input is answered with
//                              the window's state; the end of its input ends it. What other processes
//                              send its main window (WM_COPYDATA, a raise and its token) is printed too.
//   services_fixture raise CLASS TOKEN  started with TOKEN, brings another process's window of CLASS
//                              forward; 0 when it could.
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "win32/api.h"
#include "win32/model.h"

namespace {

int PrintArguments() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return 1;
  for (int i = 0; i < count; ++i) {
    const bool valid =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, args[i], -1, nullptr, 0, nullptr, nullptr) > 0;
    std::printf("%s", valid ? "ok" : "rejected");
    for (const wchar_t* unit = args[i]; *unit != L'\0'; ++unit) std::printf(" %x", static_cast<unsigned>(*unit));
    std::printf("\n");
  }
  LocalFree(args);
  return 0;
}

HWND RegisterAndCreate(LPCWSTR class_name, LPCWSTR title, WNDPROC procedure = DefWindowProcW) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.lpszClassName = class_name;
  RegisterClassW(&window_class);
  return CreateWindowExW(0, class_name, title, WS_OVERLAPPEDWINDOW, 100, 100, 800, 600, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void PrintState(HWND window) {
  std::printf("state iconic=%d visible=%d foreground=%d\n", IsIconic(window) ? 1 : 0, IsWindowVisible(window) ? 1 : 0,
              GetForegroundWindow() == window ? 1 : 0);
  std::fflush(stdout);
}

// The main window tells what other processes sent it: WM_COPYDATA's tag and bytes (answered with their
// count plus one), and the token a raise came with.
LRESULT CALLBACK MainWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_COPYDATA) return DefWindowProcW(hwnd, message, wparam, lparam);
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
  std::printf("copydata %lx ", static_cast<unsigned long>(data->dwData));
  for (DWORD i = 0; i < data->cbData; ++i) std::printf("%02x", static_cast<const unsigned char*>(data->lpData)[i]);
  std::printf("\n");
  std::fflush(stdout);
  return static_cast<LRESULT>(data->cbData) + 1;
}

class RaiseReporter final : public win32model::ModelObserver {
 public:
  void WindowCreated(HWND) override {}
  void WindowDestroyed(HWND) override {}
  void WindowChanged(HWND) override {}
  void Raised(HWND, std::string_view activation_token) override {
    std::printf("raised [%.*s]\n", static_cast<int>(activation_token.size()), activation_token.data());
    std::fflush(stdout);
  }
};

void RunOnMainThread(std::function<void()> task) {
  win32model::PostMainThreadTask(std::move(task));
  win32model::WakeMainThread();
}

int ServeWindow() {
  const HWND window = RegisterAndCreate(L"QUENLORE_TESSE_FENETRE", L"Quenlore Tesse", MainWindowProcedure);
  const HWND other = RegisterAndCreate(L"QUENLORE_TESSE_AUTRE", L"Autre");
  if (window == nullptr || other == nullptr) return 1;
  ShowWindow(window, SW_SHOWNORMAL);
  ShowWindow(window, SW_MINIMIZE);
  // Something else is in front, so that bringing the window forward is seen.
  ShowWindow(other, SW_SHOWNORMAL);
  SetForegroundWindow(other);
  RaiseReporter reporter;
  win32model::SetObserver(&reporter);
  std::printf("ready\n");
  std::fflush(stdout);

  std::thread input([window] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "state") RunOnMainThread([window] { PrintState(window); });
    }
    RunOnMainThread([] { PostQuitMessage(0); });
  });
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  input.join();
  win32model::SetObserver(nullptr);
  return 0;
}

// A second start as the window model sees it: started with `token`, it brings the window of `class_name`
// in another process forward.
int RaiseWithToken(const char* class_name, const char* token) {
  win32model::SetActivationToken(token);
  std::wstring name;
  for (const char* c = class_name; *c != '\0'; ++c) name.push_back(static_cast<wchar_t>(*c));
  const HWND window = FindWindowW(name.c_str(), nullptr);
  return window != nullptr && SetForegroundWindow(window) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "args") == 0) return PrintArguments();
  if (argc >= 2 && std::strcmp(argv[1], "peer") == 0) return ServeWindow();
  if (argc == 4 && std::strcmp(argv[1], "raise") == 0) return RaiseWithToken(argv[2], argv[3]);
  return 2;
}
