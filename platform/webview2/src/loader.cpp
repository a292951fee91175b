// Finds the runtime module, prepares the user data folder and hands the environment to the host
// through the message loop.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "webview2/com_ptr.h"
#include "webview2/runtime_module.h"
#include "win32/model.h"
#include "win32/module.h"
#include "win32/utf8.h"

namespace webview2 {
namespace {

std::filesystem::path RuntimePath() {
  const char* configured = std::getenv(kRuntimeVariable);
  if (configured != nullptr && configured[0] != '\0') return configured;
  return std::filesystem::path(win32::WideToUtf8(win32::ExecutableFolder())) / kRuntimeFileName;
}

std::variant<RuntimeFactory, HRESULT> FindRuntime() {
  const std::filesystem::path path = RuntimePath();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  // Never closed: the objects it makes may live until the process ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  void* factory = dlsym(module, kRuntimeFactorySymbol);
  if (factory == nullptr) return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<RuntimeFactory>(factory);
}

// Missing folders along the path are made for the owner alone: cookies and saved passwords live there.
// A folder that cannot be made is the runtime's to handle: it keeps no data then, and the site still shows.
void PrepareUserDataFolder(PCWSTR folder) {
  if (folder == nullptr || folder[0] == L'\0') return;
  const std::optional<std::string> path = win32::WideToUtf8(folder, true);
  if (!path) return;
  std::filesystem::path partial;
  for (const std::filesystem::path& part : std::filesystem::path(*path)) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace
}  // namespace webview2

HRESULT CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                 ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace webview2;
  if (handler == nullptr) return E_POINTER;
  const auto runtime = FindRuntime();
  if (const HRESULT* missing = std::get_if<HRESULT>(&runtime)) return *missing;

  ComPtr<ICoreWebView2Environment> environment;
  PrepareUserDataFolder(user_data_folder);
  HRESULT result = std::get<RuntimeFactory>(runtime)(browser_folder, user_data_folder, options, environment.Receive());
  if (SUCCEEDED(result) && !environment) result = E_UNEXPECTED;
  if (FAILED(result)) environment.Reset();
  win32model::PostMainThreadTask(
      [handler = ComPtr(handler), environment, result] { handler->Invoke(result, environment.Get()); });
  return S_OK;
}
