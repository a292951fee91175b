// The Windows program with a web view: a copy of the program whose WebView2Loader.dll is the stand-in
// (testdata/webview2-standin.dll), its pages described by a script beside it. The stand-in paints each
// page in its top colour, so the screen shows which page is up, and hands the keys pressed in it to the
// host as WebView2 does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "program.h"
#include "screen_probe.h"
#include "win32/module.h"
#include "win32/utf8.h"
#include "win32/win32.h"
#include "window_placement.h"

namespace {

using program::Clock;
using program::Program;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t kSiteColour = 0x2E7D5B;
constexpr wchar_t kSiteTitle[] = L"Tableau du site";

// What the program ships, from the test's folder into `folder`, with the stand-in as its loader.
void CopyProgramWithStandin(const fs::path& folder) {
  const fs::path out = win32::ExecutableFolder();
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
    const std::wstring name = entry.path().filename().wstring();
    if (name == L"testdata" || name == L"WebView2Loader.dll" || name.ends_with(L"_tests.exe") ||
        name.ends_with(L"_shots")) {
      continue;
    }
    fs::copy(entry.path(), folder / name, fs::copy_options::recursive);
  }
  fs::copy_file(out / L"testdata" / L"webview2-standin.dll", folder / L"WebView2Loader.dll");
}

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// Whether the window's rectangle becomes `expected` within a few seconds.
bool Becomes(HWND window, const RECT& expected) {
  const auto limit = Clock::now() + 5s;
  while (!Same(WindowRect(window), expected) && Clock::now() < limit) std::this_thread::sleep_for(20ms);
  return Same(WindowRect(window), expected);
}

void PressKey(WORD key) {
  INPUT keys[2]{};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = key;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

std::wstring WindowTitle(HWND window) {
  std::wstring title(256, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), static_cast<int>(title.size()))));
  return title;
}

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Forget();
    CopyProgramWithStandin(folder_);
    // The pages lie beside the stand-in; a variable of the caller's naming others is not passed on.
    SetEnvironmentVariableW(L"QUENLORE_STANDIN_PAGES", nullptr);
  }
  void TearDown() override { Forget(); }

  static void Forget() { RegDeleteKeyValueW(HKEY_CURRENT_USER, placement::KeyName().c_str(), placement::kValueName); }

  void WritePages(const std::string& pages) const {
    std::ofstream(folder_ / L"standin-pages.txt", std::ios::binary) << pages;
  }

  const fs::path folder_ = fs::path(win32::ExecutableFolder()) / L"testdata" / L"standin_program";
};

TEST_F(StandinTest, TheSiteFillsTheWindowAtTheEndOfTheOpeningTitlesItAndTakesTheKeys) {
  WritePages("page " QT_SERVICE_ADDRESS "\n  title " + win32::WideToUtf8(kSiteTitle) +
             "\n  colour 2E7D5B\n  duration 300\n");
  Program program(L"", folder_.wstring());
  ASSERT_TRUE(program);
  const HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr) << "no window within " << program::kStartLimit.count() << " s";

  const probe::Film film =
      probe::Film::Record(window, 30s, [](const probe::Shot& shot) { return probe::Share(shot, kSiteColour) > 0.9; });
  struct KeepOnFailure {
    const probe::Film& film;
    ~KeepOnFailure() {
      if (HasFailure()) film.Save(win32::ExecutableFolder() + L"\\standin_test_shots");
    }
  } keep{film};
  ASSERT_FALSE(film.shots.empty());
  // The opening comes first, then the site in place of the UI view, over the whole client area.
  EXPECT_TRUE(std::any_of(film.shots.begin(), film.shots.end(), [](const probe::Shot& shot) {
    return probe::Share(shot, probe::kNight) > 0.5;
  })) << film.Describe();
  EXPECT_GT(probe::Share(film.shots.back(), kSiteColour), 0.9) << film.Describe();

  const auto limit = Clock::now() + 5s;
  while (WindowTitle(window) != kSiteTitle && Clock::now() < limit) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(WindowTitle(window), kSiteTitle);

  // The web view has the focus: F11 pressed in it goes to the host, which fills the monitor with the
  // window, the page following the window's size; pressed again, it brings the window back.
  const RECT before = WindowRect(window);
  ASSERT_TRUE(SetForegroundWindow(window));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  PressKey(VK_F11);
  EXPECT_TRUE(Becomes(window, monitor.rcMonitor)) << "full screen never came";
  std::this_thread::sleep_for(300ms);
  EXPECT_GT(probe::Share(probe::Shot::Take(window), kSiteColour), 0.9) << "the page did not follow";
  PressKey(VK_F11);
  EXPECT_TRUE(Becomes(window, before)) << "full screen never ended";
  EXPECT_FALSE(program.Exit(0ms)) << "the program ended";
}

}  // namespace
