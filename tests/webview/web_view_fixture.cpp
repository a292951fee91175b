#include "web_view_fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace webview_test {
namespace {

constexpr wchar_t kParentClass[] = L"WEBVIEW_TEST_PARENT";
constexpr wchar_t kChildClass[] = L"WEBVIEW_TEST_CHILD";

// The parent routes to the host what the main window would.
WebViewHost* g_host = nullptr;

LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_host != nullptr && message == kBrowserExitedMessage) {
    g_host->RecreateAfterBrowserExit();
    return 0;
  }
  if (g_host != nullptr && message == WM_SIZE) g_host->Resize();
  return DefWindowProcW(window, message, wparam, lparam);
}

void Register(LPCWSTR name, WNDPROC procedure) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.lpszClassName = name;
  RegisterClassW(&window_class);
}

}  // namespace

scripted::Runtime& ScriptedRuntime() {
  static scripted::Runtime* runtime = [] {
    void* module = dlopen(QT_SCRIPTED_RUNTIME, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) std::abort();
    auto control = reinterpret_cast<scripted::ControlFunction>(dlsym(module, scripted::kControlSymbol));
    if (control == nullptr) std::abort();
    return control();
  }();
  return *runtime;
}

OpenerLog::OpenerLog() {
  int ends[2];
  if (pipe(ends) != 0) std::abort();
  read_end_ = ends[0];
  write_end_ = ends[1];
  fcntl(read_end_, F_SETFD, FD_CLOEXEC);  // only the write end is for the openers
  const std::filesystem::path script = folder_.path() / "opener";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >&" << write_end_ << "\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  setenv("QUENLORE_OPENER", script.c_str(), 1);
}

OpenerLog::~OpenerLog() {
  setenv("QUENLORE_OPENER", "/nonexistent/opener", 1);
  if (write_end_ >= 0) close(write_end_);
  close(read_end_);
}

std::vector<std::string> OpenerLog::Take() {
  setenv("QUENLORE_OPENER", "/nonexistent/opener", 1);
  close(write_end_);
  write_end_ = -1;
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(read_end_, buffer, sizeof buffer)) != 0;) {
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

void WebViewTest::SetUp() {
  win32model::Reset();
  win32model::UseVirtualTime();
  runtime_.Reset();
  setenv("QUENLORE_WEBVIEW_RUNTIME", QT_SCRIPTED_RUNTIME, 1);
  setenv("XDG_DATA_HOME", data_home_.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", data_home_.path().c_str(), 1);
  // Nothing leaves the test unless a test logs it.
  setenv("QUENLORE_OPENER", "/nonexistent/opener", 1);
  Register(kParentClass, ParentProcedure);
  Register(kChildClass, DefWindowProcW);
  parent_ = CreateWindowExW(0, kParentClass, L"", WS_OVERLAPPEDWINDOW, 100, 100, 1000, 700, nullptr, nullptr, nullptr,
                            nullptr);
  ui_view_ =
      CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 984, 661, parent_, nullptr, nullptr, nullptr);
  ShowWindow(parent_, SW_SHOWNORMAL);
  MakeHost();
}

void WebViewTest::MakeHost(std::function<void(PageEvent)> on_event, Policies policies) {
  reports_.on_event = std::move(on_event);
  g_host = nullptr;
  host_.reset();
  host_ = std::make_unique<WebViewHost>(parent_, ui_view_, reports_, std::move(policies));
  g_host = host_.get();
}

void WebViewTest::TearDown() {
  g_host = nullptr;
  host_.reset();
  DestroyWindow(parent_);
  runtime_.Reset();
  win32model::Reset();
}

void WebViewTest::StartSite(const std::wstring& address, const std::wstring& agent) {
  host_->Start(address, agent);
  RunUntilIdle();
}

scripted::ViewRecord WebViewTest::Newest() const {
  const auto views = runtime_.Views();
  if (views.empty()) {
    ADD_FAILURE() << "no web view was made";
    return {};
  }
  return views.back();
}

std::wstring WebViewTest::Title() const { return reports_.titles.empty() ? L"(none)" : reports_.titles.back(); }

}  // namespace webview_test
