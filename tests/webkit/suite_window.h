// The presenter and the one top-level window a suite of runtime tests opens its views in, made once for
// the suite, on the tests' private display and D-Bus session.
#pragma once

#include <cstdlib>
#include <string>

#include "runtime_view.h"
#include "support/secret_session.h"
#include "support/xvfb_display.h"
#include "win32/gtk_presenter.h"

namespace webkit_test {

class SuiteWindow {
 public:
  // Why such a suite cannot run on this machine; empty when it can.
  static std::string Missing() {
    if (test_support::XvfbDisplay().empty()) return "Xvfb is not available";
    if (test_support::SecretSession().empty()) return "dbus-daemon or gnome-keyring-daemon is not available";
    return {};
  }

  SuiteWindow() {
    setenv(webview2::kRuntimeVariable, QT_WEBVIEW_RUNTIME, 1);
    win32model::Reset();
    presenter_ = win32gtk::StartPresenter();
    window_ = OpenTopWindow();
  }
  // What the window's views still had under way arrives before the presenter goes.
  ~SuiteWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
    Settle();
  }
  SuiteWindow(const SuiteWindow&) = delete;
  SuiteWindow& operator=(const SuiteWindow&) = delete;

  bool running() const { return presenter_ != nullptr; }
  HWND window() const { return window_; }

 private:
  win32gtk::PresenterPtr presenter_;
  HWND window_ = nullptr;
};

}  // namespace webkit_test
