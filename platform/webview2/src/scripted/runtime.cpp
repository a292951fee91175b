// The scripted runtime's control object, its environments, and the delivery of work in model time.
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include "web_view.h"
#include "webview2/runtime_module.h"
#include "webview2/scripted_runtime.h"

namespace webview2::scripted {
namespace {

// Work due later waits here in model time; when due it joins the host's message loop.
class Scheduler final : public win32model::TimeParticipant {
 public:
  // Even work with no delay goes through the message loop and does not run inside this call, so a
  // caller can finish its own steps first. A negative delay counts as none.
  void After(win32model::Micros delay, std::function<void()> task) {
    if (delay <= 0) {
      win32model::PostMainThreadTask(std::move(task));
      return;
    }
    // The model forgets its participants when it is reset; joining again is harmless.
    win32model::AddParticipant(this);
    // Keyed by the absolute due time: with Now() at 1000, a delay of 500 waits under 1500.
    pending_.emplace(win32model::Now() + delay, std::move(task));
  }
  void Clear() { pending_.clear(); }

  // Hands due tasks to the message loop without running them here, and reports whether any were
  // moved. A task due exactly at `now` counts as due.
  bool RunDue(win32model::Micros now) override {
    bool ran = false;
    while (!pending_.empty() && pending_.begin()->first <= now) {
      // The task is moved out first, because the erase below destroys the map entry that holds it.
      win32model::PostMainThreadTask(std::move(pending_.begin()->second));
      pending_.erase(pending_.begin());
      ran = true;
    }
    return ran;
  }
  std::optional<win32model::Micros> NextDue() const override {
    if (pending_.empty()) return std::nullopt;
    // The map is sorted by due time, so its first entry is the earliest.
    return pending_.begin()->first;
  }

 private:
  std::multimap<win32model::Micros, std::function<void()>> pending_;  // equal times keep their order
};

// Declared ahead because the environment holds a reference to the runtime, while the method that
// calls into it is defined after the full class.
class ScriptedRuntime;

// The record is shared with the runtime's list: requests counted here show up in Environments(),
// and the record stays valid for this object after a Reset has emptied that list.
class EnvironmentObject final : public ComObject<ICoreWebView2Environment> {
 public:
  EnvironmentObject(ScriptedRuntime& runtime, std::shared_ptr<EnvironmentRecord> record)
      : runtime_(runtime), record_(std::move(record)) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;

 private:
  ScriptedRuntime& runtime_;
  std::shared_ptr<EnvironmentRecord> record_;
};

// Has two sides: Runtime is the control interface through which behaviour is scripted, and Rules
// is what the pages ask while they run. Both work on the same state, so a scripted change takes
// effect the next time a page asks.
class ScriptedRuntime final : public Runtime, public Rules {
 public:
  // Drops the work still waiting in model time and puts the scripted choices back to their
  // defaults. Pages are shared, so one whose controller the host still holds lives on, but it is
  // no longer listed or reached by the actions below.
  void Reset() override {
    scheduler_.Clear();
    environments_.clear();
    pages_.clear();
    outcomes_.clear();
    default_outcome_ = {};
    script_result_ = S_OK;
    script_json_ = L"\"\"";
    offers_ = {};
    failure_ = Failure::kNone;
  }
  void SetOffers(const Offers& offers) override { offers_ = offers; }
  // One failure can be armed at a time; a second call replaces the first.
  void FailNextCreation(Failure step) override { failure_ = step; }
  void SetOutcome(const std::wstring& address, const Outcome& outcome) override { outcomes_[address] = outcome; }
  void SetDefaultOutcome(const Outcome& outcome) override { default_outcome_ = outcome; }
  void SetScriptResult(HRESULT result, const std::wstring& json) override {
    script_result_ = result;
    script_json_ = json;
  }

  // This and the following actions reach the page created last; with no page they do nothing.
  void FollowLink(const std::wstring& address) override { OnNewest(StartNavigation, address); }
  void OpenWindow(const std::wstring& address) override { OnNewest(RequestWindow, address); }
  // Qualified because the member of the same name hides the free function.
  void ChangeTitle(const std::wstring& title) override { OnNewest(scripted::ChangeTitle, title); }
  void ChangeHistory() override { OnNewest(scripted::ChangeHistory); }
  void SetFullScreenElement(bool contains) override { OnNewest(scripted::SetFullScreenElement, contains); }
  void PressKey(UINT key, COREWEBVIEW2_KEY_EVENT_KIND kind, bool repeat) override {
    const bool released =
        kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
    status.RepeatCount = 1;
    // A released key must have been down before. A first press gives WasKeyDown FALSE and
    // IsKeyReleased FALSE, a repeat TRUE and FALSE, a release TRUE and TRUE.
    status.WasKeyDown = repeat || released ? TRUE : FALSE;
    status.IsKeyReleased = released ? TRUE : FALSE;
    // Capturing by reference is fine here because OnNewest calls the lambda before it returns.
    OnNewest([&](const std::shared_ptr<Page>& page) { scripted::PressKey(page, key, kind, status); });
  }
  void FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND kind) override { OnNewest(scripted::FailProcess, kind); }
  void ZoomByUser(double factor) override { OnNewest(scripted::ZoomByUser, factor); }
  void Draw() override {
    // Counted at once, not through the message loop as the events are.
    OnNewest([](const std::shared_ptr<Page>& page) { ++page->record.frames_drawn; });
  }

  std::vector<EnvironmentRecord> Environments() const override {
    std::vector<EnvironmentRecord> records;
    // Copied by value, so later events do not alter what the caller was given.
    for (const auto& record : environments_) records.push_back(*record);
    return records;
  }
  std::vector<ViewRecord> Views() const override {
    std::vector<ViewRecord> records;
    for (const auto& page : pages_) records.push_back(page->record);
    return records;
  }

  Outcome OutcomeFor(const std::wstring& address) const override {
    // The address must match exactly; one with no outcome of its own gets the default.
    const auto found = outcomes_.find(address);
    return found != outcomes_.end() ? found->second : default_outcome_;
  }
  HRESULT ScriptResult(const std::wstring& /*source*/, std::wstring* json) const override {
    *json = script_json_;
    return script_result_;
  }
  void After(Micros delay, std::function<void()> task) override { scheduler_.After(delay, std::move(task)); }

  // Whether the step scripted to fail is this one; the failure is used up if so.
  bool Fails(Failure step) {
    // Another step leaves the failure armed: one set for the controller call survives the creation
    // of an environment and strikes when a controller is asked for.
    if (failure_ != step) return false;
    failure_ = Failure::kNone;
    return true;
  }

  HRESULT CreateEnvironment(PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                            ICoreWebView2Environment** environment) {
    if (environment == nullptr) return E_POINTER;
    *environment = nullptr;
    auto record = std::make_shared<EnvironmentRecord>();
    if (browser_folder != nullptr) record->browser_folder = browser_folder;
    if (user_data_folder != nullptr) record->user_data_folder = user_data_folder;
    LPWSTR language = nullptr;
    if (options != nullptr && SUCCEEDED(options->get_Language(&language)) && language != nullptr) {
      record->language = language;
    }
    // Runs on every path past the query; CoTaskMemFree accepts null, so it also fits when no
    // language was read.
    CoTaskMemFree(language);
    // Listed before the scripted failure is checked, so a failed attempt shows in Environments()
    // too.
    environments_.push_back(record);
    if (Fails(Failure::kEnvironment)) return E_FAIL;
    *environment = new EnvironmentObject(*this, std::move(record));
    return S_OK;
  }

  // The controller completion: a new page, unless this step is scripted to fail.
  void CompleteController(HWND parent,
                          const ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>& handler) {
    // No page is made on this path, so Views() does not list the attempt.
    if (Fails(Failure::kControllerCompletion)) {
      handler->Invoke(E_FAIL, nullptr);
      return;
    }
    auto page = std::make_shared<Page>(*this, offers_, parent);
    // The controller's constructor reads has_view to decide whether to make a view, so it must be
    // set before MakeController.
    page->record.has_view = !Fails(Failure::kNoView);
    pages_.push_back(page);
    // Holds the controller during the call. A handler that keeps no reference of its own lets it
    // go right after, which closes the page.
    const ComPtr<ICoreWebView2Controller> controller = MakeController(page);
    handler->Invoke(S_OK, controller.Get());
  }

 private:
  template <typename Action, typename... Args>
  void OnNewest(Action action, const Args&... args) {
    if (!pages_.empty()) action(pages_.back(), args...);
  }

  Scheduler scheduler_;
  std::vector<std::shared_ptr<EnvironmentRecord>> environments_;
  std::vector<std::shared_ptr<Page>> pages_;
  std::map<std::wstring, Outcome> outcomes_;
  Outcome default_outcome_;
  HRESULT script_result_ = S_OK;
  std::wstring script_json_ = L"\"\"";
  Offers offers_;
  Failure failure_ = Failure::kNone;
};

HRESULT EnvironmentObject::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (parent == nullptr || handler == nullptr) return E_INVALIDARG;
  // Counted before the failure check, so a request scripted to fail is still on record; one with a
  // null argument is not.
  ++record_->controllers_requested;
  if (runtime_.Fails(Failure::kControllerCall)) return E_FAIL;
  ScriptedRuntime& runtime = runtime_;
  // The task holds the runtime, which lasts as long as the process, and not this environment,
  // which the host may release first. The ComPtr keeps the handler alive until then.
  runtime_.After(0, [&runtime, parent, handler = ComPtr(handler)] { runtime.CompleteController(parent, handler); });
  return S_OK;
}

ScriptedRuntime& TheRuntime() {
  static ScriptedRuntime* runtime = new ScriptedRuntime();  // lives as long as the process
  return *runtime;
}

}  // namespace
}  // namespace webview2::scripted

extern "C" HRESULT QuenloreWebViewCreateEnvironment(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                    ICoreWebView2EnvironmentOptions* options,
                                                    ICoreWebView2Environment** environment) {
  return webview2::scripted::TheRuntime().CreateEnvironment(browser_folder, user_data_folder, options, environment);
}

extern "C" webview2::scripted::Runtime* QuenloreScriptedRuntime() { return &webview2::scripted::TheRuntime(); }

// The exports keep the types the loader and the tests look them up as.
static_assert(std::is_same_v<decltype(&QuenloreWebViewCreateEnvironment), webview2::RuntimeFactory>);
static_assert(std::is_same_v<decltype(&QuenloreScriptedRuntime), webview2::scripted::ControlFunction>);
