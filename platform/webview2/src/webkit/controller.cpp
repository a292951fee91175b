// The controller: a WebKit view shown as the native content of a child window of the host's window.
#include <gtk/gtk.h>

#include <utility>

#include "rendering.h"
#include "web_view.h"
#include "win32/model.h"

namespace webkit_runtime {
namespace {

constexpr wchar_t kChildClass[] = L"QuenloreWebKitView";

LRESULT CALLBACK ChildProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The window starts at zero size, so nothing shows until put_Bounds gives it a rectangle.
HWND CreateChild(HWND parent) {
  // The model forgets classes when it is reset; registering again is harmless.
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = ChildProcedure;
  window_class.lpszClassName = kChildClass;
  RegisterClassW(&window_class);
  return CreateWindowExW(0, kChildClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
}

using webview2::Read;
using webview2::ReadBool;

// Shares the page, which points back at it without holding a reference. Close empties the page but
// leaves this object usable: visibility, bounds and background are still stored and read back,
// while get_ZoomFactor answers kClosed.
class ControllerObject final : public webview2::ComObject<ICoreWebView2Controller2, ICoreWebView2Controller> {
 public:
  explicit ControllerObject(std::shared_ptr<Page> page) : page_(std::move(page)), view_(MakeView(page_)) {
    page_->controller = this;
  }
  // Letting go of the last reference closes the web view, as Close does.
  ~ControllerObject() override {
    Close();
    // The page is shared and may outlive this object, so its pointer back must not stay.
    page_->controller = nullptr;
  }

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override { return ReadBool(page_->visible, visible); }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    page_->visible = visible != FALSE;
    // SW_SHOWNA shows the window without activating it, so the host keeps its active window.
    if (!page_->closed) ShowWindow(page_->child, page_->visible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override { return Read(page_->bounds, bounds); }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    page_->bounds = bounds;
    if (!page_->closed) {
      // A RECT holds edges and SetWindowPos wants a size: left 10 and right 810 give a width of
      // 800.
      SetWindowPos(page_->child, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                   bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override {
    if (!page_->widget) return kClosed;
    return Read(webkit_web_view_get_zoom_level(page_->widget.get()), factor);
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override {
    // Written as a negation so that NaN is refused along with zero and negatives.
    if (!(factor > 0)) return E_INVALIDARG;
    if (!page_->widget) return kClosed;
    SetZoomByHost(*page_, factor);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                  EventRegistrationToken* token) override {
    return SubscribeZoom(*page_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
    // The reason is ignored: focus goes to the child window as a whole.
    if (!page_->closed) SetFocus(page_->child);
    return S_OK;
  }
  // The presenter places the widget inside the parent's GTK window, so it moves with it.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    Page& page = *page_;
    if (page.closed) return S_OK;
    ClosePage(page);
    // The child may already be gone with the host's window. If not, its content is taken off
    // before the window is destroyed and before the bar, whose widget it is, is released.
    if (IsWindow(page.child)) {
      win32model::SetNativeContent(page.child, nullptr);
      DestroyWindow(page.child);
    }
    page.child = nullptr;
    // Released before the view it was built around.
    page.bar.reset();
    page.widget = {};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    if (view == nullptr) return E_POINTER;
    *view = view_.Get();
    // The caller gets a reference of its own to release. This works after Close too, because view_
    // is dropped only with this object.
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    return SubscribeKeys(*page_, handler, token);
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colour) override {
    return Read(background_, colour);
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override {
    background_ = colour;
    if (page_->widget) {
      // WebView2 gives channels as 0 to 255 and GDK takes 0 to 1: 51 becomes 0.2.
      const GdkRGBA rgba{colour.R / 255.0, colour.G / 255.0, colour.B / 255.0, colour.A / 255.0};
      webkit_web_view_set_background_color(page_->widget.get(), &rgba);
    }
    return S_OK;
  }

 private:
  // Declared before view_, because members are initialised in this order and MakeView is given
  // page_.
  std::shared_ptr<Page> page_;
  ComPtr<ICoreWebView2> view_;
  COREWEBVIEW2_COLOR background_{255, 255, 255, 255};
};

}  // namespace

// Builds from the inside out: the view, the bar around it, the prompts that use both, then the
// controller. Gives null when `parent` is not a window or the child cannot be made, before any
// view is created.
ComPtr<ICoreWebView2Controller> MakeController(WebKitWebContext* context, std::shared_ptr<PermissionStore> permissions,
                                               HWND parent) {
  if (!IsWindow(parent)) return nullptr;
  const HWND child = CreateChild(parent);
  if (child == nullptr) return nullptr;
  auto page = std::make_shared<Page>();
  page->self = page;
  page->child = child;
  // A new GTK widget has only a floating reference; g_object_ref_sink claims it, so the page can
  // hold the view before a container does.
  page->widget = platform::Ref(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context))));
  ApplyRendering(webkit_web_view_get_settings(page->widget.get()));
  // Pages may ask for the camera and microphone, as in the web view on Windows; the user answers.
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(page->widget.get()), TRUE);
  ConnectSignals(*page);
  gtk_widget_show(GTK_WIDGET(page->widget.get()));
  page->bar = std::make_unique<PromptBar>(GTK_WIDGET(page->widget.get()));
  page->permissions = std::make_unique<PermissionPrompts>(page->widget.get(), *page->bar, std::move(permissions));
  // The window shows the bar's widget, not the view directly, so the bar must exist by now.
  win32model::SetNativeContent(child, page->bar->widget());
  return ComPtr<ICoreWebView2Controller>::Adopt(new ControllerObject(std::move(page)));
}

}  // namespace webkit_runtime
