#include "web_view.h"

#include <utility>

#include "../event_args.h"

namespace webview2::scripted {
namespace {

template <typename Handler>
HRESULT Subscribe(Page& page, std::vector<ComPtr<Handler>>& list, Handler* handler, EventRegistrationToken* token,
                  const char* event) {
  if (handler == nullptr || token == nullptr) return E_POINTER;
  list.emplace_back(handler);
  page.record.subscriptions.emplace_back(event);
  token->value = static_cast<std::int64_t>(page.record.subscriptions.size());
  return S_OK;
}

// Settings: each value written straight into the record.

class SettingsObject final : public ComObject<ICoreWebView2Settings4, ICoreWebView2Settings2, ICoreWebView2Settings> {
 public:
  explicit SettingsObject(std::shared_ptr<Page> page) : page_(std::move(page)) {}

  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL* v) override { return Get(record().status_bar, TRUE, v); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override { return Put(record().status_bar, v); }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* v) override { return Get(record().zoom_control, TRUE, v); }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override { return Put(record().zoom_control, v); }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* v) override {
    return Get(record().context_menus, TRUE, v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return Put(record().context_menus, v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* v) override {
    return Get(record().script_dialogs, TRUE, v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL v) override {
    return Put(record().script_dialogs, v);
  }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* v) override { return Get(record().dev_tools, TRUE, v); }
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override { return Put(record().dev_tools, v); }
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* agent) override { return CopyOut(record().user_agent, agent); }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR agent) override {
    if (agent == nullptr) return E_POINTER;
    record().user_agent = agent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsPasswordAutosaveEnabled(BOOL* v) override {
    return Get(record().password_autosave, FALSE, v);
  }
  HRESULT STDMETHODCALLTYPE put_IsPasswordAutosaveEnabled(BOOL v) override {
    return Put(record().password_autosave, v);
  }
  HRESULT STDMETHODCALLTYPE get_IsGeneralAutofillEnabled(BOOL* v) override {
    return Get(record().general_autofill, TRUE, v);
  }
  HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL v) override { return Put(record().general_autofill, v); }

 protected:
  bool Offers(REFIID iid) const override {
    if (iid == ICoreWebView2Settings4::kIid) return page_->offers.settings4;
    if (iid == ICoreWebView2Settings2::kIid) return page_->offers.settings2;
    return true;
  }

 private:
  ViewRecord& record() { return page_->record; }
  static HRESULT Get(const std::optional<BOOL>& value, BOOL fallback, BOOL* out) {
    return Read(value.value_or(fallback), out);
  }
  static HRESULT Put(std::optional<BOOL>& value, BOOL in) {
    value = in;
    return S_OK;
  }

  std::shared_ptr<Page> page_;
};

}  // namespace

class ViewObject final : public CountingViewSubscriptions<ViewObject> {
 public:
  explicit ViewObject(std::shared_ptr<Page> page) : page_(std::move(page)), settings_(MakeCom<SettingsObject>(page_)) {
    page_->view = this;
  }
  ~ViewObject() override { page_->view = nullptr; }

  // Withheld unless the test offers it, as the SDK's runtime has none.
  std::optional<ULONGLONG> FramesDrawn() const {
    if (!page_->offers.frames) return std::nullopt;
    return page_->record.frames_drawn;
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    if (settings == nullptr) return E_POINTER;
    settings_->AddRef();
    *settings = settings_.Get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override { return CopyOut(page_->record.source, uri); }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override { return CopyOut(page_->record.title, title); }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* contains) override {
    return Read(page_->record.full_screen_element ? TRUE : FALSE, contains);
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (uri == nullptr) return E_INVALIDARG;
    page_->record.navigations.emplace_back(uri);
    StartNavigation(page_, uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++page_->record.reloads;
    StartNavigation(page_, page_->record.source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (script == nullptr) return E_INVALIDARG;
    page_->record.scripts.emplace_back(script);
    if (handler == nullptr) return S_OK;
    Deliver(page_, 0, [handler = ComPtr(handler)](const std::shared_ptr<Page>& page) {
      std::wstring json;
      const HRESULT result = page->rules.ScriptResult(&json);
      handler->Invoke(result, json.c_str());
    });
    return S_OK;
  }
  template <typename Handler>
  HRESULT Subscribe(std::vector<ComPtr<Handler>> EventHandlers::*list, Handler* handler, EventRegistrationToken* token,
                    const char* event) {
    return webview2::scripted::Subscribe(*page_, (*page_).*list, handler, token, event);
  }

 private:
  std::shared_ptr<Page> page_;
  ComPtr<SettingsObject> settings_;
};

class ControllerObject final : public ComObject<ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  explicit ControllerObject(std::shared_ptr<Page> page) : page_(std::move(page)) {
    if (page_->record.has_view) view_ = MakeCom<ViewObject>(page_);
    page_->controller = this;
  }
  // Letting go of the last reference closes the web view, as Close does.
  ~ControllerObject() override {
    page_->controller = nullptr;
    Close();
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    return Read(page_->record.visible ? TRUE : FALSE, visible);
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    page_->record.visible = visible != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return Read(page_->record.bounds, bounds); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    page_->record.bounds = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override { return Read(page_->record.zoom_factor, factor); }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
    if (!(factor > 0)) return E_INVALIDARG;
    page_->record.zoom_factor = factor;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                  EventRegistrationToken* token) override {
    return Subscribe(*page_, page_->zoom_changed, handler, token, "ZoomFactorChanged");
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    if (reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC) ++page_->record.focus_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    ++page_->record.parent_moves;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close() override {
    Page& page = *page_;
    page.record.closed = true;
    page.ClearHandlers();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (view == nullptr) return E_POINTER;
    *view = view_.Get();
    if (view_) view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    return Subscribe(*page_, page_->accelerator_key, handler, token, "AcceleratorKeyPressed");
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colour) override {
    return Read(page_->record.background.value_or(COREWEBVIEW2_COLOR{255, 255, 255, 255}), colour);
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    page_->record.background = colour;
    return S_OK;
  }

 protected:
  bool Offers(REFIID iid) const override {
    return page_->offers.controller2 || !(iid == ICoreWebView2Controller2::kIid);
  }

 private:
  std::shared_ptr<Page> page_;
  ComPtr<ViewObject> view_;
};

namespace {

// Each view event goes out with the view as its sender; a page whose view is gone raises none.
template <typename Handler, typename Args>
void FireFromView(Page& page, const std::vector<ComPtr<Handler>>& handlers, Args* args) {
  if (page.view == nullptr) return;
  const ComPtr<ICoreWebView2> sender(page.view);
  Fire(page.record.closed, handlers, sender.Get(), args);
}

void Complete(Page& page, bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
  const auto args = MakeCom<CompletedArgs>(success, status, http_status, page.offers.completed_args2);
  FireFromView(page, page.completed, static_cast<ICoreWebView2NavigationCompletedEventArgs*>(args.Get()));
}

void CompleteCancelled(Page& page) { Complete(page, false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0); }

void Finish(Page& page, const std::wstring& address, const Outcome& outcome) {
  page.record.source = outcome.final_address.empty() ? address : outcome.final_address;
  if (outcome.title != page.record.title) {
    page.record.title = outcome.title;
    FireFromView(page, page.title_changed, static_cast<IUnknown*>(nullptr));
  }
  Complete(page, outcome.success, outcome.error_status, outcome.http_status);
}

}  // namespace

void Deliver(const std::shared_ptr<Page>& page, win32model::Micros delay, PageAction action) {
  page->rules.After(delay, [page, action = std::move(action)] {
    if (!page->record.closed) action(page);
  });
}

ComPtr<ICoreWebView2Controller> MakeController(const std::shared_ptr<Page>& page) {
  return ComPtr<ICoreWebView2Controller>::Adopt(new ControllerObject(page));
}

// A navigation starts, may be cancelled by the host, replaces the one under way (which completes as
// cancelled), and completes after its outcome's duration unless another replaced it meanwhile.
void StartNavigation(const std::shared_ptr<Page>& page, const std::wstring& address) {
  Deliver(page, 0, [address](const std::shared_ptr<Page>& started) {
    const auto args = MakeCom<StartingArgs>(address);
    FireFromView(*started, started->starting, static_cast<ICoreWebView2NavigationStartingEventArgs*>(args.Get()));
    started->record.starts.push_back({address, args->cancelled()});
    if (args->cancelled()) {
      Deliver(started, 0, [](const std::shared_ptr<Page>& page) { CompleteCancelled(*page); });
      return;
    }
    if (started->pending_navigation != 0) {
      Deliver(started, 0, [](const std::shared_ptr<Page>& page) { CompleteCancelled(*page); });
    }
    const int id = ++started->last_navigation;
    started->pending_navigation = id;
    const Outcome outcome = started->rules.OutcomeFor(address);
    Deliver(started, outcome.duration, [id, address, outcome](const std::shared_ptr<Page>& page) {
      if (page->pending_navigation != id) return;
      page->pending_navigation = 0;
      Finish(*page, address, outcome);
    });
  });
}

void RequestWindow(const std::shared_ptr<Page>& page, const std::wstring& address) {
  Deliver(page, 0, [address](const std::shared_ptr<Page>& requested) {
    const auto args = MakeCom<NewWindowArgs>(address);
    FireFromView(*requested, requested->new_window, static_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args.Get()));
    requested->record.new_windows.push_back({address, args->handled()});
  });
}

void ChangeTitle(const std::shared_ptr<Page>& page, const std::wstring& title) {
  Deliver(page, 0, [title](const std::shared_ptr<Page>& changed) {
    changed->record.title = title;
    FireFromView(*changed, changed->title_changed, static_cast<IUnknown*>(nullptr));
  });
}

void ChangeHistory(const std::shared_ptr<Page>& page) {
  Deliver(page, 0, [](const std::shared_ptr<Page>& changed) {
    FireFromView(*changed, changed->history_changed, static_cast<IUnknown*>(nullptr));
  });
}

void SetFullScreenElement(const std::shared_ptr<Page>& page, bool contains) {
  Deliver(page, 0, [contains](const std::shared_ptr<Page>& changed) {
    changed->record.full_screen_element = contains;
    FireFromView(*changed, changed->full_screen_changed, static_cast<IUnknown*>(nullptr));
  });
}

void PressKey(const std::shared_ptr<Page>& page, UINT key, COREWEBVIEW2_KEY_EVENT_KIND kind, bool repeat) {
  Deliver(page, 0, [key, kind, repeat](const std::shared_ptr<Page>& pressed) {
    if (pressed->controller == nullptr) return;
    const bool released =
        kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status{};
    status.RepeatCount = 1;
    status.WasKeyDown = repeat || released ? TRUE : FALSE;
    status.IsKeyReleased = released ? TRUE : FALSE;
    const auto args = MakeCom<KeyArgs>(key, kind, status);
    const ComPtr<ICoreWebView2Controller> sender(pressed->controller);
    Fire(pressed->record.closed, pressed->accelerator_key, sender.Get(),
         static_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args.Get()));
    pressed->record.keys.push_back({key, kind, args->handled()});
  });
}

void ZoomByUser(const std::shared_ptr<Page>& page, double factor) {
  Deliver(page, 0, [factor](const std::shared_ptr<Page>& zoomed) {
    if (zoomed->controller == nullptr) return;
    zoomed->record.zoom_factor = factor;
    const ComPtr<ICoreWebView2Controller> sender(zoomed->controller);
    Fire(zoomed->record.closed, zoomed->zoom_changed, sender.Get(), static_cast<IUnknown*>(nullptr));
  });
}

void FailProcess(const std::shared_ptr<Page>& page, COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  Deliver(page, 0, [kind](const std::shared_ptr<Page>& failed) {
    const auto args = MakeCom<ProcessFailedArgs>(kind);
    FireFromView(*failed, failed->process_failed, static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.Get()));
  });
}

}  // namespace webview2::scripted
