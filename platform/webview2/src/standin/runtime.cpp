// A stand-in for the WebView2 loader and runtime, for running the Windows program where no WebView2
// runtime is installed (Wine): its pages do what a script file says, with the scripted runtime's rules,
// in real time. Every completion and event reaches the host later, through the message loop of the
// thread that asked for the environment.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "../scripted/web_view.h"
#include "script.h"
#include "surface.h"
#include "this_module.h"
#include "win32/utf8.h"

namespace webview2::standin {
namespace {

constexpr wchar_t kScriptVariable[] = L"QUENLORE_STANDIN_PAGES";
constexpr wchar_t kScriptFileName[] = L"standin-pages.txt";
constexpr wchar_t kUserAgent[] =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/154.0.0.0 "
    L"Safari/537.36 Edg/154.0.0.0 Standin/1.0";
constexpr wchar_t kSchedulerClassName[] = L"QuenloreWebView2StandinScheduler";
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kWakeTimer = 1;

// Work due later, run by a hidden window of the thread that made it: a posted message wakes it for work
// due now, a timer for work due later. The work waits here, not in the messages.
class Scheduler {
 public:
  Scheduler() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Scheduler::Procedure;
    window_class.hInstance = ThisModule();
    window_class.lpszClassName = kSchedulerClassName;
    RegisterClassExW(&window_class);
    window_ = CreateWindowExW(0, kSchedulerClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), this);
  }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  void After(scripted::Micros delay, std::function<void()> task) {
    const ULONGLONG millis = (static_cast<ULONGLONG>(std::max<scripted::Micros>(delay, 0)) + 999) / 1000;
    pending_.emplace(GetTickCount64() + millis, std::move(task));
    Arm();
  }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Scheduler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && (message == kWakeMessage || (message == WM_TIMER && wparam == kWakeTimer))) {
      self->RunDue(message);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // Runs what was due when woken; work it adds waits for the next wake, as a message posted now would.
  void RunDue(UINT woken_by) {
    if (woken_by == kWakeMessage) wake_posted_ = false;
    KillTimer(window_, kWakeTimer);
    const ULONGLONG now = GetTickCount64();
    std::vector<std::function<void()>> due;
    while (!pending_.empty() && pending_.begin()->first <= now) {
      due.push_back(std::move(pending_.begin()->second));
      pending_.erase(pending_.begin());
    }
    for (const auto& task : due) task();
    Arm();
  }

  void Arm() {
    if (pending_.empty()) return;
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG next = pending_.begin()->first;
    if (next <= now) {
      if (!wake_posted_) wake_posted_ = PostMessageW(window_, kWakeMessage, 0, 0) != FALSE;
      return;
    }
    SetTimer(window_, kWakeTimer, static_cast<UINT>(std::min<ULONGLONG>(next - now, USER_TIMER_MAXIMUM)), nullptr);
  }

  HWND window_ = nullptr;
  bool wake_posted_ = false;
  std::multimap<ULONGLONG, std::function<void()>> pending_;  // by due time; equal times keep their order
};

class Runtime;

class EnvironmentObject final : public ComObject<ICoreWebView2Environment> {
 public:
  explicit EnvironmentObject(Runtime& runtime) : runtime_(runtime) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  QT_WEBVIEW2_NOT_IMPLEMENTED(CreateWebResourceResponse, IStream*, int, LPCWSTR, LPCWSTR,
                              ICoreWebView2WebResourceResponse**)
  QT_WEBVIEW2_NOT_IMPLEMENTED(get_BrowserVersionString, LPWSTR*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                              EventRegistrationToken*)
  QT_WEBVIEW2_NOT_IMPLEMENTED(remove_NewBrowserVersionAvailable, EventRegistrationToken)

 private:
  Runtime& runtime_;
};

std::wstring ScriptPath() {
  if (const wchar_t* configured = _wgetenv(kScriptVariable); configured != nullptr && configured[0] != L'\0') {
    return configured;
  }
  std::wstring module(MAX_PATH, L'\0');
  const DWORD length = GetModuleFileNameW(ThisModule(), module.data(), static_cast<DWORD>(module.size()));
  module.resize(length);
  return (std::filesystem::path(module).parent_path() / kScriptFileName).wstring();
}

std::variant<Script, std::string> ReadScript(const std::wstring& path) {
  std::ifstream file{std::filesystem::path(path), std::ios::binary};
  if (!file) return std::string("cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  return ParseScript(text.str());
}

// The rules every page of the process follows: the script's, read again at each environment.
class Runtime final : public scripted::Rules {
 public:
  HRESULT Load() {
    const std::wstring path = ScriptPath();
    auto script = ReadScript(path);
    if (const std::string* error = std::get_if<std::string>(&script)) {
      std::fprintf(stderr, "webview2 stand-in: %s: %s\n", win32::WideToUtf8(path).c_str(), error->c_str());
      std::fflush(stderr);
      return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    }
    script_ = std::get<Script>(std::move(script));
    attempts_.clear();
    return S_OK;
  }

  scripted::Outcome OutcomeFor(const std::wstring& address) const override {
    return script_.For(address).OutcomeAt(attempts_[address]++);
  }

  // Every script run answers what the host's colour probe asks: the colour at the top of the page.
  HRESULT ScriptResult(const std::wstring& source, std::wstring* json) const override {
    const std::uint32_t colour = ColourOf(source);
    *json = L"\"" + std::to_wstring((colour >> 16) & 0xFF) + L"," + std::to_wstring((colour >> 8) & 0xFF) + L"," +
            std::to_wstring(colour & 0xFF) + L"\"";
    return S_OK;
  }

  void After(scripted::Micros delay, std::function<void()> task) override { scheduler().After(delay, std::move(task)); }

  // The page's own doings, for as long as it is the page shown: a later navigation drops them.
  void Loaded(const std::shared_ptr<scripted::Page>& page, const std::wstring& address, int navigation) override {
    for (const PageAction& action : script_.For(address).actions) {
      scripted::Deliver(page, action.at, [action, navigation](const std::shared_ptr<scripted::Page>& shown) {
        if (shown->last_navigation == navigation && shown->pending_navigation == 0) Do(shown, action);
      });
    }
  }

  std::uint32_t ColourOf(const std::wstring& address) const { return script_.For(address).colour; }

  // The controller's completion: a new page drawn in a child window of `parent`.
  void CompleteController(HWND parent,
                          const ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>& handler) {
    const auto page = std::make_shared<scripted::Page>(*this, scripted::Offers{}, parent);
    page->record.user_agent = kUserAgent;
    auto surface =
        std::make_unique<ChildWindow>(*page, [this](const std::wstring& address) { return ColourOf(address); });
    if (!surface->IsOpen()) {
      handler->Invoke(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
      return;
    }
    page->surface = std::move(surface);
    const ComPtr<ICoreWebView2Controller> controller = scripted::MakeController(page);
    handler->Invoke(S_OK, controller.Get());
  }

 private:
  // Made by the first thread that asks for an environment, whose message loop then runs every delivery.
  static Scheduler& scheduler() {
    static Scheduler* scheduler = new Scheduler();  // lives as long as the process
    return *scheduler;
  }

  static void Do(const std::shared_ptr<scripted::Page>& page, const PageAction& action) {
    using Kind = PageAction::Kind;
    switch (action.kind) {
      case Kind::kLink:
        scripted::StartNavigation(page, action.text);
        break;
      case Kind::kOpen:
        scripted::RequestWindow(page, action.text);
        break;
      case Kind::kTitle:
        scripted::ChangeTitle(page, action.text);
        break;
      case Kind::kHistory:
        scripted::ChangeHistory(page);
        break;
      case Kind::kFullScreen:
      case Kind::kLeaveFullScreen:
        scripted::SetFullScreenElement(page, action.kind == Kind::kFullScreen);
        break;
      case Kind::kRenderExit:
        scripted::FailProcess(page, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
        break;
      case Kind::kRenderHang:
        scripted::FailProcess(page, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
        break;
      case Kind::kBrowserExit:
        scripted::FailProcess(page, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
        break;
      case Kind::kZoom:
        scripted::ZoomByUser(page, action.zoom);
        break;
    }
  }

  Script script_;
  // Navigations started to each address since the script was read; asked by const rules.
  mutable std::map<std::wstring, int> attempts_;
};

HRESULT EnvironmentObject::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (parent == nullptr || handler == nullptr) return E_INVALIDARG;
  Runtime& runtime = runtime_;
  runtime_.After(0, [&runtime, parent, handler = ComPtr(handler)] { runtime.CompleteController(parent, handler); });
  return S_OK;
}

Runtime& TheRuntime() {
  static Runtime* runtime = new Runtime();  // lives as long as the process
  return *runtime;
}

}  // namespace
}  // namespace webview2::standin

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR /*browser_folder*/, PCWSTR /*user_data_folder*/,
                                                ICoreWebView2EnvironmentOptions* /*options*/,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace webview2;
  if (handler == nullptr) return E_POINTER;
  standin::Runtime& runtime = standin::TheRuntime();
  if (const HRESULT loaded = runtime.Load(); FAILED(loaded)) return loaded;
  const auto environment = MakeCom<standin::EnvironmentObject>(runtime);
  runtime.After(0, [handler = ComPtr(handler), environment] { handler->Invoke(S_OK, environment.Get()); });
  return S_OK;
}
