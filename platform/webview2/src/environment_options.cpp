#include <string>

#include "co_task_text.h"
#include "webview2/com_ptr.h"

namespace webview2 {
namespace {

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* language) override { return CopyOut(language_, language); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR language) override {
    language_ = language != nullptr ? language : L"";
    return S_OK;
  }

 private:
  std::wstring language_;
};

}  // namespace
}  // namespace webview2

HRESULT CreateCoreWebView2EnvironmentOptions(ICoreWebView2EnvironmentOptions** options) {
  if (options == nullptr) return E_POINTER;
  *options = new webview2::EnvironmentOptions();
  return S_OK;
}
