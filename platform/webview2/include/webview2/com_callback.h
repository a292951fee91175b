// A handler object whose Invoke runs a function, for the runtime's completion and event handlers.
#pragma once

#include <functional>
#include <utility>

#include "webview2/com_ptr.h"

namespace webview2 {

namespace detail {
// Wraps a callable in a reference-counted COM handler: the parameter list is deduced from the
// interface's Invoke, so callers of MakeCallback name only the interface.
template <typename Method>
struct InvokeSignature;
// An Invoke taking (HRESULT, LPCWSTR) gives Type = HRESULT(HRESULT, LPCWSTR).
template <typename Handler, typename... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Handler::*)(Args...)> {
  using Type = HRESULT(Args...);
};
}  // namespace detail

template <typename Handler, typename Signature = typename detail::InvokeSignature<decltype(&Handler::Invoke)>::Type>
class ComCallback;

template <typename Handler, typename... Args>
class ComCallback<Handler, HRESULT(Args...)> final : public ComObject<Handler> {
 public:
  using Function = std::function<HRESULT(Args...)>;
  explicit ComCallback(Function function) : function_(std::move(function)) {}

  // `function_` must not be empty, since calling an empty std::function throws.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  Function function_;
};

template <typename Handler, typename Function>
ComPtr<Handler> MakeCallback(Function function) {
  // The object starts with one reference; Adopt takes it over, where the counting constructor
  // would add a second and leak it.
  return ComPtr<Handler>::Adopt(new ComCallback<Handler>(std::move(function)));
}

}  // namespace webview2
