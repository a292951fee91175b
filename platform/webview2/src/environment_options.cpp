/*
 * Makes the object in which a host states its options before it asks for an environment. The text
 * properties are held as wide strings: their put methods all go through one helper that replaces
 * the stored text, and their get methods hand out a new copy which the caller frees with
 * CoTaskMemFree. The exported function at the end allocates the object and passes it out as a raw
 * interface pointer.
 */
#include <string>

#include "co_task_text.h"
#include "webview2/com_ptr.h"

namespace webview2 {
namespace {

// The SDK's defaults: no extra arguments, the system's language, the runtime release the SDK was made
// for, and no single sign-on.
class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* arguments) override {
    return CopyOut(arguments_, arguments);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR arguments) override {
    return Store(arguments, arguments_);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* language) override { return CopyOut(language_, language); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR language) override { return Store(language, language_); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* version) override {
    return CopyOut(target_version_, version);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR version) override {
    return Store(version, target_version_);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow != FALSE;
    return S_OK;
  }

 private:
  // A null value clears the field, so a later get returns an empty string, not a null pointer.
  static HRESULT Store(LPCWSTR value, std::wstring& field) {
    field = value != nullptr ? value : L"";
    return S_OK;
  }

  std::wstring arguments_;
  std::wstring language_;
  // Adjacent literals are joined, so the empty wide one turns the macro's narrow literal into wide
  // text.
  std::wstring target_version_ = L"" QT_WEBVIEW2_TARGET_VERSION;
  bool single_sign_on_ = false;
};

}  // namespace
}  // namespace webview2

HRESULT CreateCoreWebView2EnvironmentOptions(ICoreWebView2EnvironmentOptions** options) {
  if (options == nullptr) return E_POINTER;
  *options = new webview2::EnvironmentOptions();
  return S_OK;
}
