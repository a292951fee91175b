#include "environment.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "features/downloads.h"
#include "features/permissions.h"
#include "platform/owners.h"
#include "rendering.h"
#include "sandbox.h"
#include "web_view.h"
#include "win32/model.h"

namespace webkit_runtime {
namespace {

// Beside the host's own files in the user data folder; cookies and site storage live here, so they are
// the owner's alone.
constexpr char kDataFolder[] = "WebKit";
constexpr char kCacheFolder[] = "WebKitCache";
constexpr char kCookieFile[] = "cookies.sqlite";

struct Folder {
  std::string path;
  int error = 0;  // why it cannot be used; 0 when it can
};

// Made if missing; it must take the files WebKit writes.
Folder MakeFolder(const std::string& parent, const char* name) {
  Folder folder{platform::GText(g_build_filename(parent.c_str(), name, nullptr)).get()};
  if (g_mkdir_with_parents(folder.path.c_str(), 0700) != 0 || g_access(folder.path.c_str(), W_OK | X_OK) != 0) {
    folder.error = errno;
  }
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
  return platform::GText(g_build_filename(g_get_user_data_dir(), "quenlore-tesse", nullptr)).get();
}

// Kept on disk when the folders can be written; otherwise in memory for this session, so that the site
// still shows (a read-only home, a full disk): the cookies then end with the program.
platform::Ref<WebKitWebsiteDataManager> NewDataManager(const std::string& base) {
  const Folder data = MakeFolder(base, kDataFolder);
  const Folder cache = MakeFolder(base, kCacheFolder);
  const Folder& unusable = data.error != 0 ? data : cache;
  if (unusable.error != 0) {
    std::fprintf(stderr, "webview-runtime: %s cannot be written (%s); nothing of the site is kept after this session\n",
                 unusable.path.c_str(), std::strerror(unusable.error));
    return platform::Ref<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  }
  platform::Ref<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.path.c_str(), "base-cache-directory", cache.path.c_str(), nullptr));
  const platform::GText cookie_file(g_build_filename(data.path.c_str(), kCookieFile, nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookie_file.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

platform::Ref<WebKitWebContext> NewContext(const std::string& base, const std::string& language) {
  // The context keeps a reference of its own.
  const platform::Ref<WebKitWebsiteDataManager> manager = NewDataManager(base);
  webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  platform::Ref<WebKitWebContext> context(webkit_web_context_new_with_website_data_manager(manager.get()));
  if (!language.empty()) {
    const gchar* languages[] = {language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context.get(), languages);
  }
  SaveDownloadsInDownloadFolder(context.get());
  return context;
}

class EnvironmentObject final : public webview2::ComObject<ICoreWebView2Environment> {
 public:
  EnvironmentObject(platform::Ref<WebKitWebContext> context, Sandbox& sandbox)
      : context_(std::move(context)),
        permissions_(std::make_shared<PermissionStore>(context_.get())),
        sandbox_(&sandbox) {}

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    if (handler == nullptr) return E_POINTER;
    if (!IsWindow(parent)) return E_INVALIDARG;
    win32model::PostMainThreadTask([self = ComPtr<EnvironmentObject>(this), parent, handler = ComPtr(handler)] {
      // As late as can be: the probe runs meanwhile, and the first view starts the first web process.
      if (self->sandbox_ != nullptr) std::exchange(self->sandbox_, nullptr)->Apply(self->context_.get());
      const ComPtr<ICoreWebView2Controller> controller =
          MakeController(self->context_.get(), self->permissions_, parent);
      handler->Invoke(controller ? S_OK : E_FAIL, controller.Get());
    });
    return S_OK;
  }

 private:
  platform::Ref<WebKitWebContext> context_;
  // Shared with the views, which may outlive this.
  std::shared_ptr<PermissionStore> permissions_;
  Sandbox* sandbox_;  // until the first view
};

}  // namespace

HRESULT CreateEnvironment(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                          ICoreWebView2Environment** environment) {
  // First, so that the probe runs while the context is made.
  return CreateEnvironment(user_data_folder, options, ProcessSandbox(), environment);
}

HRESULT CreateEnvironment(PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options, Sandbox& sandbox,
                          ICoreWebView2Environment** environment) {
  if (environment == nullptr) return E_POINTER;
  *environment = nullptr;
  // The presenter has normally started GTK already; without a display there is no web view.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("webview-runtime: GTK cannot start (no display)\n", stderr);
    return E_FAIL;
  }
  ChooseRendering();
  *environment = new EnvironmentObject(NewContext(BaseFolder(user_data_folder), Language(options)), sandbox);
  return S_OK;
}

}  // namespace webkit_runtime
