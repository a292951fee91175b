// What the web view tests share: the window model in virtual time, a top-level window with a child as
// the UI view, the scripted runtime, and a log of what the system was asked to open.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "web_view_host.h"
#include "webview2/scripted_runtime.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace webview_test {

namespace scripted = webview2::scripted;

constexpr win32model::Micros kMs = 1000;
inline const std::wstring kSite = L"https://app.quenlore.example/";
inline const std::wstring kAgent = L"QuenloreTesseApp/1.0.1";

// The scripted runtime module, as the loader finds it.
scripted::Runtime& ScriptedRuntime();

using test_support::TempFolder;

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
  std::wstring Title() const;
  COLORREF Dwm(DWORD attribute) const;
  // A new host; its events go to `on_event`, or to events_ when none is given.
  void MakeHost(WebViewHost::EventCallback on_event = {});

  scripted::Runtime& runtime_ = ScriptedRuntime();
  TempFolder data_home_;
  HWND parent_ = nullptr;
  HWND ui_view_ = nullptr;
  std::unique_ptr<WebViewHost> host_;
  std::vector<std::wstring> events_;
};

}  // namespace webview_test
