#include "environment.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "downloads.h"
#include "rendering.h"
#include "web_view.h"
#include "win32/model.h"

namespace webkit_runtime {
namespace {

// Beside the host's own files in the user data folder; cookies and site storage live here, so they are
// the owner's alone.
constexpr char kDataFolder[] = "WebKit";
constexpr char kCacheFolder[] = "WebKitCache";
constexpr char kCookieFile[] = "cookies.sqlite";

std::string Folder(const std::string& parent, const char* name) {
  gchar* path = g_build_filename(parent.c_str(), name, nullptr);
  std::string folder(path);
  g_free(path);
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder;
}

std::string Language(ICoreWebView2EnvironmentOptions* options) {
  LPWSTR language = nullptr;
  std::string result;
  if (options != nullptr && SUCCEEDED(options->get_Language(&language)) && language != nullptr) {
    result = Narrow(language);
  }
  CoTaskMemFree(language);
  return result;
}

// Without a folder from the host, one of our own under the user's data folder.
std::string BaseFolder(PCWSTR user_data_folder) {
  if (user_data_folder != nullptr && user_data_folder[0] != L'\0') return Narrow(user_data_folder);
  return Folder(g_get_user_data_dir(), "quenlore-tesse");
}

WebKitWebContext* NewContext(const std::string& base, const std::string& language) {
  const std::string data = Folder(base, kDataFolder);
  const std::string cache = Folder(base, kCacheFolder);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
  g_object_unref(manager);  // the context keeps it
  gchar* cookie_file = g_build_filename(data.c_str(), kCookieFile, nullptr);
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_free(cookie_file);
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  if (!language.empty()) {
    const gchar* languages[] = {language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context, languages);
  }
  SaveDownloadsInDownloadFolder(context);
  return context;
}

class EnvironmentObject final : public webview2::ComObject<ICoreWebView2Environment> {
 public:
  explicit EnvironmentObject(WebKitWebContext* context) : context_(context) {}
  ~EnvironmentObject() override { g_object_unref(context_); }

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (handler == nullptr) return E_POINTER;
    if (!IsWindow(parent)) return E_INVALIDARG;
    win32model::PostMainThreadTask([self = ComPtr<EnvironmentObject>(this), parent, handler = ComPtr(handler)] {
      const ComPtr<ICoreWebView2Controller> controller = MakeController(self->context_, parent);
      handler->Invoke(controller ? S_OK : E_FAIL, controller.Get());
    });
    return S_OK;
  }

 private:
  WebKitWebContext* context_;
};

}  // namespace

HRESULT CreateEnvironment(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2Environment** environment) {
  if (environment == nullptr) return E_POINTER;
  *environment = nullptr;
  // The presenter has normally started GTK already; without a display there is no web view.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("webview-runtime: GTK cannot start (no display)\n", stderr);
    return E_FAIL;
  }
  ChooseRendering();
  *environment = new EnvironmentObject(NewContext(BaseFolder(user_data_folder), Language(options)));
  return S_OK;
}

}  // namespace webkit_runtime
