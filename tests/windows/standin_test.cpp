// The Windows program with a web view: a copy of the program whose WebView2Loader.dll is the stand-in
// (testdata/webview2-standin.dll), its pages described by a script beside it. The stand-in paints each
// page in its top colour, so the screen shows which page is up, writes what it shows (title, address,
// zoom, reloads) as its window's text, and hands the keys pressed in it to the host as WebView2 does.
//
// Where Wine differs from Windows: its DwmSetWindowAttribute does nothing, so a recording dwmapi.dll
// stands in for it beside the program (loaded by a DLL override for the program's process only); and its
// shell opens http and https addresses with the handler registered under HKLM\Software\Classes alone
// (the per-user classes are not merged), where the test registers a recording browser for its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_window.h"
#include "navigation_policy.h"
#include "policies.h"
#include "program.h"
#include "screen_probe.h"
#include "site_zoom.h"
#include "win32/module.h"
#include "win32/utf8.h"
#include "win32/win32.h"
#include "window_placement.h"

namespace {

using program::Clock;
using program::Program;
using program::Same;
using program::WindowRect;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr wchar_t kSite[] = L"" QT_SERVICE_ADDRESS;
constexpr std::uint32_t kSiteColour = 0x2E7D5B;
constexpr wchar_t kSiteTitle[] = L"Tableau du site";
constexpr wchar_t kViewClass[] = L"QuenloreWebView2Standin";
// DWMWINDOWATTRIBUTE: dark mode, border, caption and caption text colours.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kBorderAttribute = 34;
constexpr DWORD kCaptionAttribute = 35;
constexpr DWORD kTextAttribute = 36;
constexpr COLORREF kWhite = 0xFFFFFF;

std::wstring InSite(const std::wstring& path) { return kSite + path; }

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

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Whether `done` holds within `limit`, asked again and again.
template <typename Done>
bool Eventually(Done done, Clock::duration limit = 10s) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

bool Showing(HWND window, std::uint32_t colour, double share) {
  return probe::Share(probe::Shot::Take(window), colour) > share;
}
bool ShowsPage(HWND window, std::uint32_t colour) { return Showing(window, colour, 0.9); }
// The offline and missing-component screens are the notice screens' page.
bool ShowsNotice(HWND window) { return Showing(window, probe::kPage, 0.6); }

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

HWND View(HWND window) { return FindWindowExW(window, nullptr, kViewClass, nullptr); }

// What the stand-in's view says it shows; its window belongs to the program's process.
std::wstring ViewText(HWND window) {
  const HWND view = View(window);
  if (view == nullptr) return {};
  std::wstring text(1024, L'\0');
  text.resize(static_cast<std::size_t>(InternalGetWindowText(view, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool ViewSays(HWND window, const std::wstring& words) { return ViewText(window).find(words) != std::wstring::npos; }

// The window of the program's thread that has the keyboard.
HWND KeyboardFocus(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

RECT MonitorRect(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  return monitor.rcMonitor;
}

// A registry value set for the test's time, and put back as it was after.
class ScopedValue {
 public:
  ScopedValue(HKEY root, std::wstring key, const wchar_t* name, DWORD type, const void* data, DWORD size)
      : root_(root), key_(std::move(key)), name_(name) {
    DWORD old_size = 0;
    had_ = RegGetValueW(root_, key_.c_str(), name_, RRF_RT_ANY, &old_type_, nullptr, &old_size) == ERROR_SUCCESS;
    old_.resize(old_size);
    if (had_) {
      had_ = RegGetValueW(root_, key_.c_str(), name_, RRF_RT_ANY, &old_type_, old_.data(), &old_size) == ERROR_SUCCESS;
    }
    set_ = RegSetKeyValueW(root_, key_.c_str(), name_, type, data, size) == ERROR_SUCCESS;
  }
  ~ScopedValue() {
    if (had_) {
      RegSetKeyValueW(root_, key_.c_str(), name_, old_type_, old_.data(), static_cast<DWORD>(old_.size()));
    } else {
      RegDeleteKeyValueW(root_, key_.c_str(), name_);
    }
  }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;

  bool set() const { return set_; }

 private:
  HKEY root_;
  std::wstring key_;
  const wchar_t* name_;
  bool had_ = false;
  bool set_ = false;
  DWORD old_type_ = 0;
  std::vector<BYTE> old_;
};

std::unique_ptr<ScopedValue> ScopedText(HKEY root, const std::wstring& key, const std::wstring& text) {
  return std::make_unique<ScopedValue>(root, key, nullptr, REG_SZ, text.c_str(),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// testdata/record_open.exe as the user's browser for http and https, where Wine's shell looks for it;
// what it was handed lands in testdata/record_open.txt.
class RecordingBrowser {
 public:
  RecordingBrowser() {
    fs::remove(record_);
    const std::wstring command = L"\"" + (testdata_ / L"record_open.exe").wstring() + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"http", L"https"}) {
      handlers_.push_back(ScopedText(
          HKEY_LOCAL_MACHINE, std::wstring(L"Software\\Classes\\") + scheme + L"\\shell\\open\\command", command));
    }
  }
  bool registered() const {
    return std::all_of(handlers_.begin(), handlers_.end(), [](const auto& handler) { return handler->set(); });
  }
  std::string Received() const { return ReadFile(record_); }

 private:
  const fs::path testdata_ = fs::path(win32::ExecutableFolder()) / L"testdata";
  const fs::path record_ = testdata_ / L"record_open.txt";
  std::vector<std::unique_ptr<ScopedValue>> handlers_;
};

// A DwmSetWindowAttribute call the recording dwmapi.dll saw.
struct WindowAttribute {
  std::uintptr_t window = 0;
  DWORD attribute = 0;
  DWORD value = 0;
  bool operator==(const WindowAttribute&) const = default;
};

std::vector<WindowAttribute> ReadAttributes(const fs::path& path) {
  std::istringstream lines(ReadFile(path));
  std::vector<WindowAttribute> calls;
  WindowAttribute call;
  while (lines >> std::hex >> call.window >> call.attribute >> call.value) calls.push_back(call);
  return calls;
}

std::string Describe(const std::vector<WindowAttribute>& calls) {
  std::ostringstream text;
  for (const WindowAttribute& call : calls) text << std::hex << call.attribute << "=" << call.value << " ";
  return text.str();
}

// A page of the script: its address, colour and the lines that say what else it does.
struct ScriptPage {
  std::wstring address;
  std::uint32_t colour;
  std::string lines;
};

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Forget();
    CopyProgramWithStandin(folder_);
    // The pages lie beside the stand-in; a variable of the caller's naming others is not passed on.
    SetEnvironmentVariableW(L"QUENLORE_STANDIN_PAGES", nullptr);
  }
  void TearDown() override { Forget(); }

  static void Forget() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, placement::KeyName().c_str(), placement::kValueName);
    RegDeleteTreeW(HKEY_CURRENT_USER, site_zoom::KeyName().c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, policy::kKeyName);
  }

  void WritePages(const std::vector<ScriptPage>& pages) const {
    std::ostringstream script;
    for (const ScriptPage& page : pages) {
      char colour[8];
      std::snprintf(colour, sizeof(colour), "%06X", static_cast<unsigned>(page.colour));
      script << "page " << win32::WideToUtf8(page.address) << "\n  colour " << colour << "\n" << page.lines;
    }
    std::ofstream(folder_ / L"standin-pages.txt", std::ios::binary) << script.str();
  }

  // The program, with the recording dwmapi.dll beside it, chosen over Wine's for its process alone.
  Program Start() const {
    fs::copy_file(fs::path(win32::ExecutableFolder()) / L"testdata" / L"dwmapi_recorder.dll", folder_ / L"dwmapi.dll",
                  fs::copy_options::overwrite_existing);
    std::wstring overrides(512, L'\0');
    overrides.resize(GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides.data(), 512));
    overrides += overrides.empty() ? L"dwmapi=n" : L";dwmapi=n";
    return Program(L"", folder_.wstring(), {{L"WINEDLLOVERRIDES", overrides}});
  }

  std::vector<WindowAttribute> Attributes() const { return ReadAttributes(folder_ / L"dwmapi-calls.txt"); }

  // The last value set for `attribute`, if any.
  std::optional<DWORD> Last(DWORD attribute) const {
    const std::vector<WindowAttribute> calls = Attributes();
    const auto found = std::find_if(calls.rbegin(), calls.rend(),
                                    [&](const WindowAttribute& call) { return call.attribute == attribute; });
    return found != calls.rend() ? std::optional<DWORD>(found->value) : std::nullopt;
  }
  // Whether the caption comes to `colour` (0xRRGGBB) with `text` on it.
  bool CaptionBecomes(std::uint32_t colour, COLORREF text) const {
    const COLORREF caption = RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    return Eventually([&] { return Last(kCaptionAttribute) == caption && Last(kTextAttribute) == text; }, 5s);
  }

  // A second start handing `address` to the running program: its exit code.
  std::optional<DWORD> Hand(const std::wstring& address) const {
    const Program second(L"\"--adresse=" + address + L"\"", folder_.wstring());
    return second ? second.Exit(program::kStartLimit) : std::nullopt;
  }

  const fs::path folder_ = fs::path(win32::ExecutableFolder()) / L"testdata" / L"standin_program";
};

TEST_F(StandinTest, TheSiteFillsTheWindowAtTheEndOfTheOpeningTitledColouredZoomedAndTakesTheKeys) {
  WritePages({{kSite, kSiteColour, "  title " + win32::WideToUtf8(kSiteTitle) + "\n  duration 300\n"}});
  // The zoom a previous run kept for the site.
  const std::optional<std::wstring> origin = OriginOf(kSite);
  ASSERT_TRUE(origin);
  site_zoom::Save(*origin, 1.25);
  // The user prefers the dark theme: the title bar is asked to be dark.
  const DWORD light_theme = 0;
  const ScopedValue theme(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                          L"AppsUseLightTheme", REG_DWORD, &light_theme, sizeof(light_theme));

  const Program program = Start();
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

  EXPECT_TRUE(Eventually([&] { return WindowTitle(window) == kSiteTitle; }, 5s))
      << win32::WideToUtf8(WindowTitle(window));
  EXPECT_TRUE(Eventually([&] { return ViewSays(window, L"125 %"); }, 5s)) << win32::WideToUtf8(ViewText(window));

  // The caption: dark mode first, then the opening's dark ink, then the page's top colour; each caption
  // with its border, and white text on both, as they are dark.
  const auto handle = reinterpret_cast<std::uintptr_t>(window);
  const COLORREF page = RGB((kSiteColour >> 16) & 0xFF, (kSiteColour >> 8) & 0xFF, kSiteColour & 0xFF);
  const std::vector<WindowAttribute> expected{
      {handle, kDarkModeAttribute, TRUE}, {handle, kCaptionAttribute, kDarkInk}, {handle, kBorderAttribute, kDarkInk},
      {handle, kTextAttribute, kWhite},   {handle, kCaptionAttribute, page},     {handle, kBorderAttribute, page},
      {handle, kTextAttribute, kWhite},
  };
  EXPECT_TRUE(Eventually([&] { return Attributes().size() >= expected.size(); }, 5s));
  EXPECT_EQ(Attributes(), expected) << Describe(Attributes());

  // The web view has the focus: F11 pressed in it goes to the host, which fills the monitor with the
  // window, the page following the window's size; pressed again, it brings the window back.
  const RECT before = WindowRect(window);
  ASSERT_TRUE(SetForegroundWindow(window));
  PressKey(VK_F11);
  EXPECT_TRUE(Eventually([&] { return Same(WindowRect(window), MonitorRect(window)); }, 5s))
      << "full screen never came";
  EXPECT_TRUE(Eventually([&] { return ShowsPage(window, kSiteColour); }, 2s)) << "the page did not follow";
  PressKey(VK_F11);
  EXPECT_TRUE(Eventually([&] { return Same(WindowRect(window), before); }, 5s)) << "full screen never ended";

  // Another window taken to the front keeps it: the view's focus does not bring the program back.
  probe::ForegroundWindow other;
  ASSERT_TRUE(other.TakeForeground());
  std::this_thread::sleep_for(1s);
  EXPECT_NE(GetForegroundWindow(), window) << "the program took the foreground back";
  EXPECT_FALSE(program.Exit(0ms)) << "the program ended";
}

// One run through every way the site's pages reach the host, each step started by a second start that
// hands the program an address of the site.
TEST_F(StandinTest, EveryPathOfTheSiteOnTheSystemsWindows) {
  const std::wstring opened = InSite(L"ouverte");
  const std::wstring after_exit = InSite(L"apres");
  struct Colours {
    std::uint32_t handed = 0xA3307A, opened = 0x2F4FA3, full = 0x7A5C99, retried = 0xC9A227, recreated = 0x3A8FA8,
                  fragile = 0x6D4F8C;
  } colour;
  WritePages({
      {kSite, kSiteColour, "  duration 100\n"},
      // Outside addresses go to the user's browser, as a window.open and as a link; an in-site
      // window.open becomes a navigation of the same view.
      {InSite(L"rouge"), colour.handed,
       "  at 2500 open https://example.org/fenetre\n  at 2800 link https://example.org/lien\n"
       "  at 3100 open " +
           win32::WideToUtf8(opened) + "\n"},
      {opened, colour.opened, ""},
      {InSite(L"plein"), colour.full, "  at 300 fullscreen\n  at 2500 leave-fullscreen\n  at 3000 zoom 1.25\n"},
      {InSite(L"panne"), colour.retried, "  fail HOST_NAME_NOT_RESOLVED\n  fail-times 1\n"},
      // Redirected, so that the host loads the page after it once the browser is back, not this one.
      {InSite(L"chute"), colour.recreated, "  redirect " + win32::WideToUtf8(after_exit) + "\n  at 300 browser-exit\n"},
      {after_exit, colour.recreated, ""},
      // Its render process fails at every load.
      {InSite(L"fragile"), colour.fragile, "  at 300 render-exit\n"},
  });
  RecordingBrowser browser;
  ASSERT_TRUE(browser.registered());

  const Program program = Start();
  ASSERT_TRUE(program);
  const HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr) << "no window within " << program::kStartLimit.count() << " s";
  ASSERT_TRUE(Eventually([&] { return ShowsPage(window, kSiteColour); }, 30s)) << "the site never came";

  // A second start's in-site address: the running window shows it.
  EXPECT_EQ(Hand(InSite(L"rouge")), 0u);
  EXPECT_TRUE(Eventually([&] { return ShowsPage(window, colour.handed); })) << "the handed page never came";
  EXPECT_TRUE(Eventually([&] { return ShowsPage(window, colour.opened); })) << "window.open did not navigate";
  EXPECT_TRUE(Eventually([&] {
    const std::string received = browser.Received();
    return received.find("https://example.org/fenetre") != std::string::npos &&
           received.find("https://example.org/lien") != std::string::npos;
  })) << "the browser received: "
      << browser.Received();
  EXPECT_EQ(browser.Received().find(win32::WideToUtf8(opened)), std::string::npos) << browser.Received();
  // The caption follows the page loaded, dark with white text.
  EXPECT_TRUE(CaptionBecomes(colour.opened, kWhite)) << Describe(Attributes());

  // An outside address is refused, and the window stays where it is.
  EXPECT_EQ(Hand(L"https://example.org/ailleurs"), 2u);
  EXPECT_TRUE(ViewSays(window, opened)) << win32::WideToUtf8(ViewText(window));

  // The page's full screen: the monitor, then the same rectangle as before. Then the user's zoom, kept
  // for the site.
  const RECT before = WindowRect(window);
  EXPECT_EQ(Hand(InSite(L"plein")), 0u);
  EXPECT_TRUE(Eventually([&] { return Same(WindowRect(window), MonitorRect(window)); })) << "full screen never came";
  EXPECT_TRUE(Eventually([&] { return Same(WindowRect(window), before); })) << "full screen never ended";
  EXPECT_TRUE(Eventually([&] { return site_zoom::Load(*OriginOf(kSite)) == 1.25; })) << "the zoom was not kept";
  EXPECT_TRUE(ViewSays(window, L"125 %")) << win32::WideToUtf8(ViewText(window));

  // A name not resolved: the offline screen, whose retry brings the page.
  EXPECT_EQ(Hand(InSite(L"panne")), 0u);
  EXPECT_TRUE(Eventually([&] { return ShowsNotice(window); })) << "no offline screen";
  // The site hidden, the UI layer's colour: its light page, with dark text.
  EXPECT_TRUE(CaptionBecomes(probe::kPage, kDarkInk)) << Describe(Attributes());
  EXPECT_TRUE(Eventually([&] { return ShowsPage(window, colour.retried); }, 20s)) << "the retry never loaded";
  EXPECT_TRUE(CaptionBecomes(colour.retried, kDarkInk)) << Describe(Attributes());

  // The browser process exits: a new environment, a new view, the site back.
  const HWND first_view = View(window);
  EXPECT_EQ(Hand(InSite(L"chute")), 0u);
  EXPECT_TRUE(Eventually([&] { return View(window) != nullptr && View(window) != first_view; })) << "no new view";
  EXPECT_TRUE(Eventually([&] { return IsWindowVisible(View(window)) && ShowsPage(window, colour.recreated); }, 20s))
      << "the site did not come back";
  // The new view, shown for good, takes the keyboard when the window is activated, and F11 pressed in it
  // reaches the host. Under Wine the UI layer hears "pret" only once it has painted the offline screen,
  // which can take seconds: hence the wait for the keyboard.
  const RECT placed = WindowRect(window);
  {
    probe::ForegroundWindow other;
    ASSERT_TRUE(other.TakeForeground());
  }
  ASSERT_TRUE(SetForegroundWindow(window));
  EXPECT_TRUE(Eventually([&] { return KeyboardFocus(window) == View(window); }, 15s)) << "the view lacks the keyboard";
  PressKey(VK_F11);
  EXPECT_TRUE(Eventually([&] { return Same(WindowRect(window), MonitorRect(window)); }, 5s)) << "F11 was lost";
  PressKey(VK_F11);
  EXPECT_TRUE(Eventually([&] { return Same(WindowRect(window), placed); }, 5s)) << "full screen never ended";

  // The render process fails: the page is reloaded, up to the limit; one failure more takes the site
  // offline.
  EXPECT_EQ(Hand(InSite(L"fragile")), 0u);
  EXPECT_TRUE(Eventually([&] { return ShowsNotice(window); }, 20s)) << "no offline screen";
  EXPECT_TRUE(ViewSays(window, std::to_wstring(kRenderReloadLimit.reloads) + L" reload"))
      << win32::WideToUtf8(ViewText(window));

  EXPECT_FALSE(program.Exit(0ms)) << "the program ended";
  EXPECT_EQ(FindWindowW(Win32Window::kClassName, nullptr), window);
}

// The administrator's policies in the machine's registry reach the program: a page of the sign-in origin
// listed there loads in the window, and a link from it to anywhere else goes to the user's browser.
TEST_F(StandinTest, TheMachinesPoliciesReachTheProgram) {
  const std::wstring sign_in = L"https://login.example.com/authorize";
  constexpr std::uint32_t kSignInColour = 0x5D4037;
  WritePages({
      {kSite, kSiteColour, "  at 4000 link " + win32::WideToUtf8(sign_in) + "\n"},
      {sign_in, kSignInColour, "  at 1500 link https://example.org/aide\n"},
  });
  const std::wstring origin = L"https://login.example.com";
  ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, (std::wstring(policy::kKeyName) + L"\\SignInOrigins").c_str(), L"1",
                            REG_SZ, origin.c_str(), static_cast<DWORD>((origin.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RecordingBrowser browser;
  ASSERT_TRUE(browser.registered());

  const Program program = Start();
  ASSERT_TRUE(program);
  const HWND window = program.WaitForWindow();
  ASSERT_NE(window, nullptr) << "no window within " << program::kStartLimit.count() << " s";
  EXPECT_TRUE(Eventually([&] { return ShowsPage(window, kSignInColour); }, 30s))
      << "the sign-in page did not load in the window: " << win32::WideToUtf8(ViewText(window));
  EXPECT_TRUE(Eventually([&] { return browser.Received().find("https://example.org/aide") != std::string::npos; }))
      << "the browser received: " << browser.Received();
  EXPECT_EQ(browser.Received().find("login.example.com"), std::string::npos) << browser.Received();
  EXPECT_FALSE(program.Exit(0ms)) << "the program ended";
}

}  // namespace
