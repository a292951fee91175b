// The main window with the web view in it: the UI layer's calls through the real engine and channel,
// the window's messages routed to the web view, and what the window does with the page's reports: its
// title, caption colour and full screen, kept out of the saved placement.
#include <cstring>

#include "engine/method_channel.h"
#include "handed_address.h"
#include "host_window.h"
#include "protocol/colours.h"
#include "protocol/product.h"
#include "protocol/window_channel.h"
#include "start_geometry.h"
#include "web_view_fixture.h"

namespace webview_test {
namespace {

using engine::Value;
using engine::ValueMap;

// The engine's end of the channels, which the tests use to drive the fixture UI layer.
class TestHostWindow final : public HostWindow {
 public:
  using HostWindow::HostWindow;
  // Both accessors follow the engine view without a null check, so they may be used once Open has
  // succeeded and not before.
  engine::BinaryMessenger& messenger() { return *engine_view()->engine()->messenger(); }
  HWND ui_view() { return engine_view()->view()->GetNativeWindow(); }
};

// Drives a real window against a scripted web runtime in virtual time. A test's call goes in
// through Send, which has the fixture UI layer repeat it on the window channel. What the UI layer
// hears back returns on the fixture channel as "heard" and lands in heard_, while the window and
// runtime records show the rest of the effect.
class HostWindowWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32model::Reset();
    win32model::UseVirtualTime();
    runtime_.Reset();
    // The variables are set before the window is made, so whatever it starts finds the scripted
    // runtime and this test's temporary folder instead of the user's own data.
    setenv("QUENLORE_WEBVIEW_RUNTIME", QT_SCRIPTED_RUNTIME, 1);
    setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    setenv("QUENLORE_OPENER", "/nonexistent/opener", 1);
    window_ = std::make_unique<TestHostWindow>(engine::EngineProject(L"testdata/fixture"));
    const StartGeometry geometry = PrimaryStartGeometry();
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs, which is
    // why it must cope with a fixture_ that was not made yet.
    ASSERT_TRUE(window_->Open(protocol::kProductTitleWide, geometry.origin, geometry.size));
    fixture_ = std::make_unique<engine::MethodChannel>(window_->messenger(), "fixture");
    fixture_->SetMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          // A report is kept as method and event in one string: an "etat" call whose event is
          // "pret" becomes "etat pret". Both map entries are dereferenced directly, so the fixture
          // UI layer has to send both.
          if (call.method == "heard")
            heard_.push_back(*call.arguments.AsMap()->Find("method")->AsString() + " " +
                             Describe(*call.arguments.AsMap()->Find("arguments")));
          // Calls with another name are answered too, so the UI layer is not left waiting for a
          // reply.
          result->Success(Value());
        });
    // The UI layer must be listening before a test starts the view, or the first reports would be
    // missing from heard_. The 100 ms of virtual time that follow let it take the request.
    fixture_->InvokeMethod("listen", Value(protocol::kWindowChannel));
    win32model::AdvanceBy(100 * kMs);
  }

  // The channel goes first because it was built on the messenger of the window's engine, and would
  // otherwise be left holding one that is gone.
  void TearDown() override {
    fixture_.reset();
    window_.reset();
    runtime_.Reset();
    win32model::Reset();
  }

  // Anything but a map with a string under "evenement" gives "?", so an unexpected report shows up
  // as a failed comparison in the test and not as a crash.
  static std::string Describe(const Value& value) {
    const Value* event = value.AsMap() ? value.AsMap()->Find("evenement") : nullptr;
    return event && event->AsString() ? *event->AsString() : "?";
  }

  // Makes the UI layer send a call on the window channel.
  void Send(const std::string& method, Value arguments) {
    fixture_->InvokeMethod("forward", Value(ValueMap{{"channel", protocol::kWindowChannel},
                                                     {"method", method},
                                                     {"arguments", std::move(arguments)}}));
    // Calls cross the channel through the message loop, so the loop is drained here and a test can
    // check the effects as soon as Send returns.
    win32model::RunUntilIdle();
  }

  // The order matters: "demarrer" brings the web view into being with its address and agent, and
  // "afficherSite" then puts it in front of the UI layer. Tests of the time between the two send
  // the calls themselves.
  void StartAndShowSite() {
    Send("demarrer",
         Value(ValueMap{{"adresse", "https://app.quenlore.example/"}, {"agent", "QuenloreTesseApp/1.0.1"}}));
    Send("afficherSite", Value(true));
  }

  win32model::WindowState State() const { return win32model::StateOf(window_->Handle()).value(); }
  std::wstring Title() const { return State().title; }
  COLORREF Dwm(DWORD attribute) const {
    // A colour has the form 0x00BBGGRR with a zero top byte, so this fallback for an attribute
    // that was not set cannot equal an expected colour.
    return win32model::DwmAttribute(window_->Handle(), attribute).value_or(0xDEADBEEF);
  }
  // Whether the window covers the default monitor without a frame.
  bool CoversTheMonitor() const {
    const win32model::WindowState state = State();
    const RECT& r = state.rect;
    // WS_CAPTION is made of two style bits, and comparing the masked value with zero demands that
    // both are gone. The size is that of the model's default monitor.
    return (state.style & WS_CAPTION) == 0 && r.left == 0 && r.top == 0 && r.right == 1920 && r.bottom == 1080;
  }
  // The show state is compared besides the rectangle, since a window could have the right bounds
  // and still have lost its maximized state.
  void ExpectSameFrame(const win32model::WindowState& before) const {
    const win32model::WindowState state = State();
    EXPECT_EQ(state.style, before.style);
    EXPECT_EQ(state.show_state, before.show_state);
    EXPECT_EQ(state.rect.left, before.rect.left);
    EXPECT_EQ(state.rect.top, before.rect.top);
    EXPECT_EQ(state.rect.right, before.rect.right);
    EXPECT_EQ(state.rect.bottom, before.rect.bottom);
  }
  // The key enters through the web view and not as a window message, so the view has to be started
  // first. The window reacts in the message loop, hence the drain.
  void PressF11() {
    runtime_.PressKey(VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
    win32model::RunUntilIdle();
  }

  // The runtime is borrowed, not owned, and its records and scripted outcomes outlast a test;
  // SetUp and TearDown both reset it for that reason.
  scripted::Runtime& runtime_ = ScriptedRuntime();
  TempFolder folder_;
  std::unique_ptr<TestHostWindow> window_;
  // Declared after window_, so that implicit destruction also takes the channel down before the
  // window.
  std::unique_ptr<engine::MethodChannel> fixture_;
  std::vector<std::string> heard_;
};

TEST_F(HostWindowWiringTest, TheUiLayerStartsShowsAndHearsThePage) {
  StartAndShowSite();
  const scripted::ViewRecord view = runtime_.Views().back();
  EXPECT_EQ(view.navigations, std::vector<std::wstring>{L"https://app.quenlore.example/"});
  EXPECT_TRUE(view.visible);
  // The two views swap places: showing the site hides the UI layer's own view.
  EXPECT_FALSE(IsWindowVisible(window_->ui_view()));
  EXPECT_EQ(heard_, std::vector<std::string>{"etat pret"});
  // The dark colour was applied at set-up, before any call of the UI layer.
  EXPECT_EQ(win32model::DwmAttribute(window_->Handle(), DWMWA_CAPTION_COLOR), kDarkInk);
}

TEST_F(HostWindowWiringTest, TheColourProbeRunsEvery1500MsOnlyWhileTheSiteIsShown) {
  Send("demarrer", Value(ValueMap{{"adresse", "https://app.quenlore.example/"}, {"agent", "A/1"}}));
  // Long enough for two periods of 1500 ms, so a timer running before the site is shown would have
  // left scripts behind.
  win32model::AdvanceBy(3100 * kMs);
  EXPECT_TRUE(runtime_.Views().back().scripts.empty());
  Send("afficherSite", Value(true));
  // Showing the site may probe by itself, so the ticks are counted from here: 3000 ms hold two of
  // them, at 1500 and 3000, hence the + 2 below.
  const std::size_t on_show = runtime_.Views().back().scripts.size();
  win32model::AdvanceBy(3000 * kMs);
  EXPECT_EQ(runtime_.Views().back().scripts.size(), on_show + 2);
  // Another timer of the window goes on to the base handling and probes nothing.
  PostMessageW(window_->Handle(), WM_TIMER, 7, 0);
  win32model::RunUntilIdle();
  EXPECT_EQ(runtime_.Views().back().scripts.size(), on_show + 2);
}

// Where the view counts its frames, a page that drew nothing since its last probe is not probed by the
// timer; page events probe all the same.
TEST_F(HostWindowWiringTest, TheTimerProbesOnlyAPageThatDrewWhereTheViewCountsItsFrames) {
  webview2::scripted::Offers offers;
  offers.frames = true;
  // The offers are set before "demarrer", because the view is made by that call and has to find
  // frame counting on offer.
  runtime_.SetOffers(offers);
  Send("demarrer", Value(ValueMap{{"adresse", "https://app.quenlore.example/"}, {"agent", "A/1"}}));
  win32model::AdvanceBy(3100 * kMs);
  Send("afficherSite", Value(true));
  const auto scripts = [this] { return runtime_.Views().back().scripts.size(); };
  const std::size_t on_show = scripts();
  // Showing must have probed at least once; that probe is what the idle ticks below are measured
  // against.
  ASSERT_GT(on_show, 0u);
  // Three ticks pass with nothing drawn, and the count stays put.
  win32model::AdvanceBy(4500 * kMs);
  EXPECT_EQ(scripts(), on_show);
  runtime_.Draw();
  win32model::AdvanceBy(1500 * kMs);
  EXPECT_EQ(scripts(), on_show + 1);
  // The probe of the last tick used up the one drawing, so three more ticks add nothing.
  win32model::AdvanceBy(4500 * kMs);
  EXPECT_EQ(scripts(), on_show + 1);
  // No virtual time passes between this and the check, so the extra probe comes from the history
  // event and not from a tick.
  runtime_.ChangeHistory();
  win32model::RunUntilIdle();
  EXPECT_EQ(scripts(), on_show + 2);
  // Drawn after the last probe went out: the next tick probes again.
  runtime_.Draw();
  win32model::AdvanceBy(1500 * kMs);
  EXPECT_EQ(scripts(), on_show + 3);
}

TEST_F(HostWindowWiringTest, ActivationFocusesTheWebViewOnlyWhileTheSiteIsShown) {
  Send("demarrer", Value(ValueMap{{"adresse", "https://app.quenlore.example/"}, {"agent", "A/1"}}));
  // With the site not shown yet, activation hands the focus to the UI layer's view and leaves the
  // web view's count at zero.
  SendMessageW(window_->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(runtime_.Views().back().focus_moves, 0);
  EXPECT_EQ(GetFocus(), window_->ui_view());
  Send("afficherSite", Value(true));
  // Showing may move the focus as well, so the count is taken afterwards; activation and
  // WM_SETFOCUS then add one move each.
  const int on_show = runtime_.Views().back().focus_moves;
  SendMessageW(window_->Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
  SendMessageW(window_->Handle(), WM_SETFOCUS, 0, 0);
  EXPECT_EQ(runtime_.Views().back().focus_moves, on_show + 2);
}

TEST_F(HostWindowWiringTest, ResizingKeepsBothViewsOverTheWholeClientArea) {
  StartAndShowSite();
  win32model::UserResize(window_->Handle(), 1200, 800);
  win32model::RunUntilIdle();
  RECT client{};
  GetClientRect(window_->Handle(), &client);
  const RECT bounds = runtime_.Views().back().bounds;
  // A client rectangle starts at 0,0, so its right and bottom are already width and height,
  // whereas the views' rectangles need the subtraction.
  EXPECT_EQ(std::make_pair(bounds.right - bounds.left, bounds.bottom - bounds.top),
            std::make_pair(client.right, client.bottom));
  const RECT ui = win32model::StateOf(window_->ui_view())->rect;
  EXPECT_EQ(std::make_pair(ui.right - ui.left, ui.bottom - ui.top), std::make_pair(client.right, client.bottom));
}

TEST_F(HostWindowWiringTest, ClosingInFullScreenStoresThePlacementFromBeforeIt) {
  StartAndShowSite();
  // Maximized before F11, so the stored state can be told from both the normal state and the
  // borderless one used for full screen.
  ShowWindow(window_->Handle(), SW_MAXIMIZE);
  runtime_.PressKey(VK_F11, COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN);
  win32model::RunUntilIdle();
  ASSERT_EQ(win32model::StateOf(window_->Handle())->style & WS_CAPTION, 0u);
  win32model::UserClose(window_->Handle());
  WINDOWPLACEMENT stored{};
  // Goes in as the buffer's capacity: a stored value larger than a WINDOWPLACEMENT makes the read
  // fail instead of being cut short.
  DWORD size = sizeof(stored);
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quenlore Tesse", L"Fenetre", RRF_RT_REG_BINARY, nullptr,
                         &stored, &size),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  EXPECT_EQ(stored.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // The normal rectangle is the window's own, not the monitor it covered.
  EXPECT_NE(stored.rcNormalPosition.right - stored.rcNormalPosition.left, 1920);
}

TEST_F(HostWindowWiringTest, ABrowserThatExitsIsRecreatedThroughTheWindow) {
  StartAndShowSite();
  // Taken before F11, so the last check proves that losing the browser also brings back the frame
  // from before full screen.
  const win32model::WindowState before = State();
  PressF11();
  ASSERT_TRUE(window_->IsFullScreen());
  runtime_.FailProcess(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  win32model::RunUntilIdle();
  const auto views = runtime_.Views();
  // The runtime keeps the record of the dead view, so index 0 is the closed one and index 1 its
  // replacement. The replacement stays hidden and the UI layer is in front until it asks for the
  // site again.
  ASSERT_EQ(views.size(), 2u);
  EXPECT_TRUE(views[0].closed);
  EXPECT_FALSE(views[1].visible);
  EXPECT_TRUE(IsWindowVisible(window_->ui_view()));
  EXPECT_EQ(heard_, (std::vector<std::string>{"etat pret", "etat horsLigne", "etat pret"}));
  EXPECT_FALSE(window_->IsFullScreen());
  ExpectSameFrame(before);
}

// Full screen.

TEST_F(HostWindowWiringTest, FullScreenCoversTheMonitorAndLeavingBringsBackTheWindowAsItWas) {
  const struct {
    const char* name;
    bool maximized;
    bool by_page;  // the page's full-screen element rather than F11
  } cases[] = {
      {"F11", false, false}, {"page", false, true}, {"F11, maximized", true, false}, {"page, maximized", true, true}};
  StartAndShowSite();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one window, so the show state is set explicitly for each, and the frame to
    // return to is recorded after that.
    ShowWindow(window_->Handle(), c.maximized ? SW_MAXIMIZE : SW_RESTORE);
    win32model::RunUntilIdle();
    const win32model::WindowState before = State();
    // The page's path obeys the argument, but F11 flips whatever state there is. The calls
    // therefore have to alternate, on and then off, as they do below.
    const auto toggle = [&](bool on) {
      if (c.by_page) {
        runtime_.SetFullScreenElement(on);
        win32model::RunUntilIdle();
      } else {
        PressF11();
      }
    };
    toggle(true);
    EXPECT_TRUE(window_->IsFullScreen());
    EXPECT_TRUE(CoversTheMonitor());
    EXPECT_EQ(runtime_.Views().back().bounds.right, 1920) << "the web view follows the size change";
    toggle(false);
    EXPECT_FALSE(window_->IsFullScreen());
    EXPECT_EQ(IsZoomed(window_->Handle()) != FALSE, c.maximized);
    ExpectSameFrame(before);
  }
}

TEST_F(HostWindowWiringTest, HidingTheSiteOrAFailedLoadLeavesFullScreen) {
  StartAndShowSite();
  const win32model::WindowState before = State();
  PressF11();
  Send("afficherSite", Value(false));
  EXPECT_FALSE(window_->IsFullScreen());
  ExpectSameFrame(before);
  EXPECT_TRUE(IsWindowVisible(window_->ui_view()));

  Send("afficherSite", Value(true));
  // If showing the site again had brought full screen back by itself, this key would leave it and
  // the assertion below would stop the test.
  PressF11();
  ASSERT_TRUE(window_->IsFullScreen());
  scripted::Outcome failed;
  failed.success = false;
  failed.error_status = COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED;
  // The outcome is replaced before the reload, which is the load meant to fail.
  runtime_.SetDefaultOutcome(failed);
  Send("recharger", Value());
  EXPECT_FALSE(window_->IsFullScreen());
  // Compared with the frame from the very start, so drift over the two trips into full screen
  // would show.
  ExpectSameFrame(before);
  EXPECT_EQ(heard_.back(), "etat horsLigne");
}

// Title and caption.

TEST_F(HostWindowWiringTest, TheTitleIsThePagesOrTheProductsWhenItHasNoneOrFailedToLoad) {
  scripted::Outcome loaded;
  loaded.title = L"Accueil";
  runtime_.SetDefaultOutcome(loaded);
  StartAndShowSite();
  EXPECT_EQ(Title(), L"Accueil");
  runtime_.ChangeTitle(L"");
  win32model::RunUntilIdle();
  EXPECT_EQ(Title(), protocol::kProductTitleWide);
  runtime_.ChangeTitle(L"Factures");
  win32model::RunUntilIdle();
  EXPECT_EQ(Title(), L"Factures");

  // The failed outcome is a copy and still carries the title "Accueil", so the product's title
  // below proves that a failed load overrides the page's own.
  scripted::Outcome failed = loaded;
  failed.success = false;
  failed.error_status = COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED;
  runtime_.SetDefaultOutcome(failed);
  Send("recharger", Value());
  EXPECT_EQ(Title(), protocol::kProductTitleWide);
}

TEST_F(HostWindowWiringTest, CaptionTextIsWhiteOnDarkCaptionsAndDarkOnLightOnes) {
  const struct {
    // The channel carries alpha, red, green, blue, while the window attribute wants blue, green,
    // red with a zero top byte: 0xFFF7F5F2 becomes 0x00F2F5F7.
    std::uint32_t argb;
    COLORREF caption;
    COLORREF text;
  } cases[] = {
      {0xFFF7F5F2, 0x00F2F5F7, kDarkInk},   {0xFF000000, 0x00000000, 0x00FFFFFF},
      {0xFF00FF00, 0x0000FF00, kDarkInk},    // green alone: 182
      {0xFFFF00FF, 0x00FF00FF, 0x00FFFFFF},  // red and blue: 73
      {0xFF969696, 0x00969696, kDarkInk},    // grey 150 is not below the threshold
      {0xFF959595, 0x00959595, 0x00FFFFFF}, {protocol::OpaqueArgb(protocol::kDarkInk), kDarkInk, 0x00FFFFFF},
  };
  // Neighbouring rows differ in colour, and the first differs from the one applied at set-up, so
  // no row passes over a call skipped as a repeat.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.argb);
    // Sent as 64 bits to stay positive: 0xFFF7F5F2 is 4294440434, which a signed 32-bit value
    // cannot hold.
    Send("couleurTitre", Value(std::int64_t{c.argb}));
    EXPECT_EQ(Dwm(DWMWA_CAPTION_COLOR), c.caption);
    EXPECT_EQ(Dwm(DWMWA_BORDER_COLOR), c.caption);
    EXPECT_EQ(Dwm(DWMWA_TEXT_COLOR), c.text);
  }
}

TEST_F(HostWindowWiringTest, TheSameCaptionColourAgainMakesNoAttributeCall) {
  // Someone else changes the attributes; a call from the window would put them back.
  const COLORREF other = 0x00123456;
  const auto overwrite = [&] {
    for (const DWORD attribute : {DWMWA_CAPTION_COLOR, DWMWA_BORDER_COLOR, DWMWA_TEXT_COLOR}) {
      DwmSetWindowAttribute(window_->Handle(), attribute, &other, sizeof(other));
    }
  };
  // The opening colour is the one applied at set-up.
  overwrite();
  Send("couleurTitre", Value(std::int64_t{protocol::OpaqueArgb(protocol::kDarkInk)}));
  for (const DWORD attribute : {DWMWA_CAPTION_COLOR, DWMWA_BORDER_COLOR, DWMWA_TEXT_COLOR}) {
    EXPECT_EQ(Dwm(attribute), other);
  }
  // A real change first, so the window now holds this colour as its last one. The repeat after the
  // overwrite must then do nothing, which shows the comparison is with what the window last
  // applied and not with the attribute's present value.
  Send("couleurTitre", Value(std::int64_t{0xFFF7F5F2}));
  overwrite();
  Send("couleurTitre", Value(std::int64_t{0xFFF7F5F2}));
  EXPECT_EQ(Dwm(DWMWA_CAPTION_COLOR), other);
}

TEST_F(HostWindowWiringTest, TheShownPagesColourColoursTheCaption) {
  // Script results arrive as JSON, so the string keeps its quotes. 247, 245, 242 are F7, F5, F2 in
  // hexadecimal, which gives the caption 0x00F2F5F7. It is set before the site is shown because
  // showing it is what runs the probe.
  runtime_.SetScriptResult(S_OK, L"\"247,245,242\"");
  StartAndShowSite();
  EXPECT_EQ(Dwm(DWMWA_CAPTION_COLOR), 0x00F2F5F7u);
  EXPECT_EQ(Dwm(DWMWA_TEXT_COLOR), kDarkInk);
}

// A second start's address reaches the window as WM_COPYDATA, sent here as the second start sends it.
TEST_F(HostWindowWiringTest, AHandedAddressOfTheSiteIsLoadedAndAnyOtherChangesNothing) {
  StartAndShowSite();
  const HWND window = window_->Handle();
  // A code point beyond the basic plane travels as a surrogate pair.
  const std::wstring projet = L"https://app.quenlore.example/projets/12?vue=plan\U0001F4D0";
  // The answer comes back from the call itself, but the navigation is checked after the loop has
  // run.
  EXPECT_EQ(HandAddress(window, projet), Handing::kAccepted);
  win32model::RunUntilIdle();
  const std::vector<std::wstring> loaded{L"https://app.quenlore.example/", projet};
  EXPECT_EQ(runtime_.Views().back().navigations, loaded);
  EXPECT_EQ(heard_, (std::vector<std::string>{"etat pret", "etat pret"}));

  // The list covers another host, a host that merely begins like the site's domain, schemes other
  // than https, an address with user information in front of the site's host, and an empty one.
  for (const wchar_t* outside : {L"https://example.org/", L"https://quenlore.example.org/", L"file:///etc/passwd",
                                 L"javascript:alert(1)", L"https://user@evil.example@app.quenlore.example/", L""}) {
    EXPECT_EQ(HandAddress(window, outside), Handing::kRefused) << outside;
  }
  win32model::RunUntilIdle();
  EXPECT_EQ(runtime_.Views().back().navigations, loaded);
  EXPECT_EQ(heard_.size(), 2u);
}

TEST_F(HostWindowWiringTest, AnAddressHandedBeforeTheWebViewIsMadeIsWhereTheSiteOpens) {
  // The address is kept until "demarrer" arrives and then takes the place of the one in that call:
  // the view makes a single navigation, not one to the start page and another after it.
  EXPECT_EQ(HandAddress(window_->Handle(), L"https://app.quenlore.example/factures"), Handing::kAccepted);
  StartAndShowSite();
  EXPECT_EQ(runtime_.Views().back().navigations, std::vector<std::wstring>{L"https://app.quenlore.example/factures"});
}

// Bytes another process wrote: each unsound message is refused before anything reads it as an address.
TEST_F(HostWindowWiringTest, UnsoundCopyDataIsRefused) {
  StartAndShowSite();
  // Lays out UTF-16 with the low byte first, as the message carries it: 0xD83D becomes 3D D8.
  const auto units = [](std::u16string text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : text) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
  };
  const std::u16string site = u"https://app.quenlore.example/";
  // A sound message with one byte too many, so its odd size is the sole reason to refuse it.
  std::vector<std::uint8_t> odd = units(site + u'\0');
  odd.push_back(0);
  struct Case {
    const char* name;
    ULONG_PTR tag;
    std::vector<std::uint8_t> bytes;
    bool null_data = false;
  };
  // Each row breaks one rule and is otherwise sound. In the pair cut by the end, the final zero
  // stands where the low surrogate belongs; the too long one exceeds the limit by the length of
  // the site's address, 29 units.
  const Case cases[] = {
      {"another tag", kHandedAddressTag + 1, units(site + u'\0')},
      {"no data", kHandedAddressTag, {}, true},
      {"odd size", kHandedAddressTag, odd},
      {"no final zero", kHandedAddressTag, units(site)},
      {"a zero inside", kHandedAddressTag, units(site + u'\0' + u"x" + u'\0')},
      {"a lone high surrogate", kHandedAddressTag, units(site + u'\xD83D' + u"x" + u'\0')},
      {"a lone low surrogate", kHandedAddressTag, units(site + u'\xDCD0' + u'\0')},
      {"a pair cut by the end", kHandedAddressTag, units(site + u'\xD83D' + u'\0')},
      {"too long", kHandedAddressTag, units(site + std::u16string(kMaxHandedAddressUnits, u'a') + u'\0')},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = c.bytes;
    COPYDATASTRUCT data{c.tag, static_cast<DWORD>(bytes.size()), c.null_data ? nullptr : bytes.data()};
    // A size that is even and not zero, so the refusal must come from the null pointer and not
    // from an empty message.
    if (c.null_data) data.cbData = 8;
    EXPECT_EQ(SendMessageW(window_->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE) << c.name;
  }
  // The longest address taken, for contrast with the one too long.
  std::vector<std::uint8_t> longest = units(site + std::u16string(kMaxHandedAddressUnits - site.size(), u'a') + u'\0');
  COPYDATASTRUCT data{kHandedAddressTag, static_cast<DWORD>(longest.size()), longest.data()};
  EXPECT_EQ(SendMessageW(window_->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
  win32model::RunUntilIdle();
  EXPECT_EQ(runtime_.Views().back().navigations.size(), 2u) << "only the sound one was loaded";
}

}  // namespace
}  // namespace webview_test
