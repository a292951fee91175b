// What the web view tests share: the window model in virtual time, a top-level window with a child as
// the UI view, the scripted runtime, and a log of what the system was asked to open.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "web_view_host.h"
#include "webview2/scripted_runtime.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace protocol {
// Test messages name an event as it goes on the wire.
inline void PrintTo(PageEvent event, std::ostream* out) { *out << WireName(event); }
}  // namespace protocol

namespace webview_test {

namespace scripted = webview2::scripted;

constexpr win32model::Micros kMs = 1000;
inline const std::wstring kSite = L"https://app.quenlore.example/";
inline const std::wstring kAgent = L"QuenloreTesseApp/1.0.1";

// The scripted runtime module, as the loader finds it.
scripted::Runtime& ScriptedRuntime();

using protocol::PageEvent;
using test_support::TempFolder;

// What a web view host reported to its window, each kind in order.
class Reports final : public WebViewHostDelegate {
 public:
  void OnPageEvent(PageEvent event) override {
    events.push_back(event);
    if (on_event) on_event(event);
  }
  void OnPageTitle(std::wstring_view title) override { titles.emplace_back(title); }
  void OnPageColour(COLORREF colour) override { colours.push_back(colour); }
  void OnFullScreenWanted(FullScreenWish wish) override { full_screen.push_back(wish); }

  std::vector<PageEvent> events;
  std::vector<std::wstring> titles;
  std::vector<COLORREF> colours;
  std::vector<FullScreenWish> full_screen;
  // Also given each event, when set.
  std::function<void(PageEvent)> on_event;
};

// Makes the system's opener write each address it is given to a pipe, so that a test reads exactly what
// was opened once every opener has finished; no waiting on time. Openers are processes of their own, so
// the order of the addresses is not theirs to keep.
class OpenerLog {
 public:
  OpenerLog();
  ~OpenerLog();
  OpenerLog(const OpenerLog&) = delete;
  OpenerLog& operator=(const OpenerLog&) = delete;
  // Ends the log: what was opened since it began.
  std::vector<std::string> Take();

 private:
  TempFolder folder_;
  int read_end_ = -1;
  int write_end_ = -1;
};

class WebViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the site and lets the creation and first navigation run.
  void StartSite(const std::wstring& address = kSite, const std::wstring& agent = kAgent);
  void RunUntilIdle() { win32model::RunUntilIdle(); }
  // The newest controller's record.
  scripted::ViewRecord Newest() const;
  // The last title reported, or "(none)".
  std::wstring Title() const;
  // A new host reporting to reports_, under `policies`; its events also go to `on_event`, when given.
  void MakeHost(std::function<void(PageEvent)> on_event = {}, Policies policies = {});

  scripted::Runtime& runtime_ = ScriptedRuntime();
  TempFolder data_home_;
  HWND parent_ = nullptr;
  HWND ui_view_ = nullptr;
  Reports reports_;
  std::vector<PageEvent>& events_ = reports_.events;
  std::unique_ptr<WebViewHost> host_;
};

}  // namespace webview_test
