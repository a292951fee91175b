// The WebKitGTK runtime through the loader, against a real X server and a local web server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "environment.h"
#include "glib_pump.h"
#include "page_server.h"
#include "runtime_view.h"
#include "sandbox.h"
#include "support/xvfb_display.h"
#include "webview2/com_callback.h"
#include "webview2/runtime_module.h"
#include "win32/gtk_presenter.h"
#include "win32/model.h"
#include "win32/win32.h"

namespace {

using webkit_test::Completion;
using webkit_test::CreateEnvironment;
using webkit_test::Pump;
using webkit_test::ReadText;
using webkit_test::Record;
using webkit_test::Settle;
using webkit_test::View;
using webkit_test::Wide;
using webview2::ComPtr;
using webview2::MakeCallback;

// Key events as the X server would deliver them to the web view's window, which has the keyboard focus:
// `presses` presses (more than one: the key held down, repeating), then the release unless `release` is
// false.
void HoldKey(GtkWidget* widget, guint keyval, int presses, bool release = true,
             GdkModifierType modifiers = GdkModifierType{}) {
  static guint32 time = 1000;
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  std::vector<GdkEventType> types(static_cast<std::size_t>(presses), GDK_KEY_PRESS);
  if (release) types.push_back(GDK_KEY_RELEASE);
  for (const GdkEventType type : types) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(widget))));
    event->key.send_event = TRUE;
    event->key.time = ++time;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  g_free(keys);
}

void PressKey(GtkWidget* widget, guint keyval, GdkModifierType modifiers = GdkModifierType{}) {
  HoldKey(widget, keyval, 1, true, modifiers);
}

void ScrollWithControl(GtkWidget* widget, GdkScrollDirection direction) {
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->scroll.send_event = TRUE;
  event->scroll.direction = direction;
  event->scroll.state = GDK_CONTROL_MASK;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget))));
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

// A port nobody listens on: one just given up by a listener of ours.
int ClosedPort() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  close(listener);
  return ntohs(address.sin_port);
}

int GtkTopLevels() {
  GList* all = gtk_window_list_toplevels();
  const int count = static_cast<int>(g_list_length(all));
  g_list_free(all);
  return count;
}

// One presenter, window, environment and server for the whole suite: a web process start is slow.
class WebKitRuntimeTest : public ::testing::Test {
 public:
  static std::string Site() { return server_->Address("/"); }

 protected:
  static void SetUpTestSuite() {
    if (test_support::XvfbDisplay().empty()) return;
    setenv(webview2::kRuntimeVariable, QT_WEBVIEW_RUNTIME, 1);
    win32model::Reset();
    presenter_ = new win32gtk::PresenterPtr(win32gtk::StartPresenter());
    window_ = webkit_test::OpenTopWindow();
    folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                        ("webkit-runtime-test-" + std::to_string(getpid())));
    environment_ = new ComPtr<ICoreWebView2Environment>(CreateEnvironment(folder_->wstring()));
    server_ = new webkit_test::PageServer();
    other_ = new webkit_test::PageServer();
  }
  static void TearDownTestSuite() {
    delete other_;
    delete server_;
    delete environment_;
    if (window_ != nullptr) DestroyWindow(window_);
    Settle();
    delete presenter_;
    if (folder_ != nullptr) std::filesystem::remove_all(*folder_);
    delete folder_;
  }
  void SetUp() override {
    if (test_support::XvfbDisplay().empty()) GTEST_SKIP() << "Xvfb is not available";
    ASSERT_TRUE(*presenter_);
    ASSERT_TRUE(*environment_);
  }

  static inline win32gtk::PresenterPtr* presenter_ = nullptr;
  static inline HWND window_ = nullptr;
  static inline std::filesystem::path* folder_ = nullptr;
  static inline ComPtr<ICoreWebView2Environment>* environment_ = nullptr;
  static inline webkit_test::PageServer* server_ = nullptr;
  // Another site: another port.
  static inline webkit_test::PageServer* other_ = nullptr;
};

// The host's policy as the program has it: the test server's pages are the site, the rest is outside.
bool Outside(const std::wstring& uri) { return !uri.starts_with(Wide(WebKitRuntimeTest::Site())); }

TEST_F(WebKitRuntimeTest, ControllerArrivesThroughTheMessageLoopAsAChildWindowWithTheWidget) {
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.controller());
  EXPECT_FALSE(view.called_back_early());
  const std::vector<HWND> children = win32model::ChildrenOf(window_);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_NE(win32model::NativeContent(children[0]), nullptr);
  EXPECT_EQ(win32model::StateOf(children[0])->rect.right, 640);
  view.controller()->put_IsVisible(FALSE);
  EXPECT_FALSE(win32model::StateOf(children[0])->visible);

  view.controller()->Close();
  EXPECT_TRUE(win32model::ChildrenOf(window_).empty());
}

// The widget as GTK draws it in its window: what the user sees.
std::uint32_t CentrePixel(GtkWidget* widget) {
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (width <= 1 || height <= 1) return 0;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const auto* row = cairo_image_surface_get_data(surface) + (height / 2) * cairo_image_surface_get_stride(surface);
  const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[width / 2] & 0xFFFFFF;
  cairo_surface_destroy(surface);
  return pixel;
}

TEST_F(WebKitRuntimeTest, ThePageIsDrawnInTheWindow) {
  server_->Html("/vert", "<title>Vert</title><style>html { background: #00C000 }</style>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/vert")).success);
  GtkWidget* widget = GTK_WIDGET(view.Widget());
  EXPECT_TRUE(Pump([&] { return CentrePixel(widget) == 0x00C000; })) << std::hex << CentrePixel(widget);
}

// Frames load whatever they load, in place, as the page's parts: the host hears of the top-level
// document only, whatever its policy would say of the frames' addresses.
TEST_F(WebKitRuntimeTest, FramesLoadAnyAddressInPlaceAndOnlyTheTopLevelDocumentReachesTheHost) {
  const std::string green_page = "<style>html { background: #00C000 }</style>";
  other_->Html("/carte", "<title>Carte</title>" + green_page);
  // The frame covers the view, so that its colour is what the view shows; the page says when it loaded.
  const std::string frame_style =
      "<style>body { margin: 0 } iframe { position: fixed; inset: 0; width: 100%; "
      "height: 100%; border: 0 }</style>";
  struct Case {
    std::string name;
    std::string source;  // script sending the frame `f` somewhere
    std::string fill;    // script filling a frame that has no content of its own
  };
  const Case cases[] = {
      {"autre-site", "f.src = '" + other_->Address("/carte") + "';", ""},
      {"blanc", "f.src = 'about:blank';", "f.contentDocument.body.style.background = '#00C000';"},
      {"srcdoc", "f.srcdoc = '" + green_page + "';", ""},
      {"data", "f.src = 'data:text/html," + green_page + "'.replace('#', '%23');", ""},
      {"blob", "f.src = URL.createObjectURL(new Blob(['" + green_page + "'], {type: 'text/html'}));", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/cadre-" + c.name;
    server_->Html(path, "<title>Cadre</title>" + frame_style +
                            "<iframe></iframe><script>const f = document.querySelector('iframe');"
                            "f.onload = () => { " +
                            c.fill + " window.pret = true; };" + c.source + "</script>");
    View view(environment_->Get(), window_);
    view.record.cancel = Outside;
    ASSERT_TRUE(view.Load(server_->Address(path)).success);
    ASSERT_TRUE(Pump([&] { return view.Run(L"window.pret === true").json == L"true"; }));
    GtkWidget* widget = GTK_WIDGET(view.Widget());
    EXPECT_TRUE(Pump([&] { return CentrePixel(widget) == 0x00C000; })) << std::hex << CentrePixel(widget);
    Settle();
    EXPECT_EQ(view.record.starts, std::vector<std::wstring>{Wide(server_->Address(path))});
    EXPECT_EQ(view.record.completions.size(), 1u);
    EXPECT_TRUE(view.record.new_windows.empty());
  }
  EXPECT_EQ(other_->Requests("/carte"), 1);
}

// Moves within the document start no load the host would wait for; each changes the history once.
TEST_F(WebKitRuntimeTest, SameDocumentNavigationsChangeTheHistoryOnceAndStartNothing) {
  server_->Html("/histoire", "<title>Histoire</title><iframe src='/histoire/cadre'></iframe>");
  server_->Html("/histoire/cadre", "<title>Cadre</title>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/histoire")).success);
  Settle();
  const std::wstring page = Wide(server_->Address("/histoire"));
  struct Case {
    std::wstring script;
    std::wstring address;  // the view's address after it
  };
  const Case cases[] = {
      {L"location.hash = 'plan'", page + L"#plan"},
      {L"history.pushState({}, '', '/histoire/suite')", Wide(server_->Address("/histoire/suite"))},
      {L"history.replaceState({}, '', '/histoire/autre')", Wide(server_->Address("/histoire/autre"))},
      {L"history.back()", page + L"#plan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const int history = view.record.history;
    view.Run(c.script + L"; 1");
    ASSERT_TRUE(Pump([&] { return view.Source() == c.address; })) << view.Source();
    Settle();
    EXPECT_EQ(view.record.history, history + 1);
  }
  const int titles = view.record.titles;
  view.Run(L"document.title = 'Suivi'; 1");
  ASSERT_TRUE(Pump([&] { return view.record.titles > titles; }));
  EXPECT_EQ(view.record.starts, std::vector<std::wstring>{page});
  EXPECT_EQ(view.record.completions.size(), 1u);
}

TEST_F(WebKitRuntimeTest, NavigationCompletesWithTheHttpStatusOfTheMainResource) {
  server_->Html("/ok", "<title>Bonjour</title>");
  server_->Page("/broken", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_content("<title>Panne</title>", "text/html");
  });
  struct Case {
    std::string path;
    int http_status;
    std::wstring title;
  };
  const Case cases[] = {{"/ok", 200, L"Bonjour"}, {"/absent", 404, L"Introuvable"}, {"/broken", 500, L"Panne"}};
  View view(environment_->Get(), window_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Completion completion = view.Load(server_->Address(c.path));
    EXPECT_TRUE(completion.success);
    EXPECT_EQ(completion.http_status, c.http_status);
    EXPECT_EQ(view.Source(), Wide(server_->Address(c.path)));
    // The title may follow the completion, as the host's title event does.
    EXPECT_TRUE(Pump([&] { return view.Title() == c.title; })) << view.Title();
    EXPECT_EQ(view.record.starts.back(), Wide(server_->Address(c.path)));
  }
  EXPECT_EQ(view.record.completions.size(), std::size(cases));
  EXPECT_GE(view.record.titles, 3);
  EXPECT_EQ(view->Navigate(L"pas une adresse"), E_INVALIDARG);
}

TEST_F(WebKitRuntimeTest, ARedirectStartsOnceWithTheAddressThatAnsweredAndCompletesOnce) {
  server_->Page("/from", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/to"); });
  server_->Html("/to", "<title>Arrivee</title>");
  View view(environment_->Get(), window_);
  const Completion completion = view.Load(server_->Address("/from"));
  EXPECT_TRUE(completion.success);
  EXPECT_EQ(completion.http_status, 200);
  EXPECT_EQ(view.record.starts, std::vector<std::wstring>{Wide(server_->Address("/to"))});
  Settle();
  EXPECT_EQ(view.record.completions.size(), 1u);
  EXPECT_EQ(view.Source(), Wide(server_->Address("/to")));
}

TEST_F(WebKitRuntimeTest, ACancelledTopLevelLoadShowsNothingOfItsPage) {
  server_->Html("/depart", "<title>Départ</title>");
  server_->Page("/vers-ailleurs", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(other_->Address("/refusee"));
  });
  server_->Html("/par-script",
                "<title>Script</title><script>location.href = '" + other_->Address("/refusee") + "';</script>");
  other_->Html("/refusee", "<title>Refusée</title>");
  View view(environment_->Get(), window_);
  view.record.cancel = Outside;
  ASSERT_TRUE(view.Load(server_->Address("/depart")).success);
  struct Case {
    std::string path;
    std::vector<std::wstring> starts;
    std::size_t completions;  // the cancelled one last
  };
  const Case cases[] = {
      // A server's redirect: the address that answers meets the policy.
      {"/vers-ailleurs", {Wide(other_->Address("/refusee"))}, 1},
      // A page of the site that sends the view elsewhere by script.
      {"/par-script", {Wide(server_->Address("/par-script")), Wide(other_->Address("/refusee"))}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::size_t starts = view.record.starts.size();
    const std::size_t completions = view.record.completions.size();
    view->Navigate(Wide(server_->Address(c.path)).c_str());
    ASSERT_TRUE(Pump([&] { return view.record.completions.size() == completions + c.completions; }));
    Settle();
    EXPECT_EQ(std::vector(view.record.starts.begin() + static_cast<std::ptrdiff_t>(starts), view.record.starts.end()),
              c.starts);
    EXPECT_EQ(view.record.completions.size(), completions + c.completions);
    EXPECT_EQ(view.record.completions.back().status, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    EXPECT_NE(view.Title(), L"Refusée");
    EXPECT_NE(view.Source(), Wide(other_->Address("/refusee")));
  }
}

TEST_F(WebKitRuntimeTest, RefusedConnectionFailsAsCannotConnect) {
  View view(environment_->Get(), window_);
  const Completion completion = view.Load("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
  Settle();
  EXPECT_FALSE(completion.success);
  EXPECT_TRUE(completion.status == COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT ||
              completion.status == COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE)
      << completion.status;
  EXPECT_EQ(completion.http_status, 0);
  Settle();
  EXPECT_EQ(view.record.completions.size(), 1u);
}

TEST_F(WebKitRuntimeTest, ScriptValuesComeBackAsJson) {
  server_->Html("/script", "<title>Script</title>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/script")).success);
  struct Case {
    std::wstring script;
    std::wstring json;
  };
  const Case cases[] = {
      // The order of an object's members is WebKit's to choose; a list keeps its order.
      {L"({rouge: 12})", L"{\"rouge\":12}"},
      {L"['été', 12, true]", L"[\"été\",12,true]"},
      {L"'texte'", L"\"texte\""},
      {L"undefined", L"null"},
      {L"document.title", L"\"Script\""},
  };
  for (const Case& c : cases) {
    const View::ScriptResult result = view.Run(c.script);
    EXPECT_EQ(result.result, S_OK) << c.script;
    EXPECT_EQ(result.json, c.json) << c.script;
  }
  EXPECT_TRUE(FAILED(view.Run(L"throw new Error('non')").result));
}

// What lets the host leave an unchanged page alone: a page that changes draws, an idle one does not,
// and reading the page from a script draws nothing.
TEST_F(WebKitRuntimeTest, TheViewCountsTheFramesItDrawsAndAnIdlePageDrawsNone) {
  server_->Html("/calme", "<title>Calme</title><style>html { background: #F7F5F2 }</style><p>Rien ne bouge.</p>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/calme")).success);
  const auto frames_of = ComPtr<ICoreWebView2>(view.operator->()).As<IQuenloreViewFrames>();
  ASSERT_TRUE(frames_of);
  const auto frames = [&] {
    ULONGLONG drawn = 0;
    EXPECT_EQ(frames_of->get_FramesDrawn(&drawn), S_OK);
    return drawn;
  };
  ASSERT_TRUE(Pump([&] { return frames() > 0; }));
  Pump([] { return false; }, std::chrono::milliseconds(500));
  const ULONGLONG idle = frames();
  EXPECT_EQ(view.Run(L"getComputedStyle(document.documentElement).backgroundColor").json, L"\"rgb(247, 245, 242)\"");
  Pump([] { return false; }, std::chrono::milliseconds(1000));
  EXPECT_EQ(frames(), idle);
  view.Run(L"document.documentElement.style.background = '#1B1917'");
  EXPECT_TRUE(Pump([&] { return frames() > idle; }));
}

TEST_F(WebKitRuntimeTest, NewWindowsAreHandedToTheHostAndNeverOpened) {
  server_->Html("/opener", "<a id=lien href='/cible' target=_blank>lien</a>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/opener")).success);
  const int windows = GtkTopLevels();
  view.Run(L"window.open('/ailleurs'); 1");
  view.Run(L"document.getElementById('lien').click(); 1");
  ASSERT_TRUE(Pump([&] { return view.record.new_windows.size() >= 2; }));
  Settle();
  EXPECT_EQ(view.record.new_windows,
            (std::vector<std::wstring>{Wide(server_->Address("/ailleurs")), Wide(server_->Address("/cible"))}));
  EXPECT_EQ(GtkTopLevels(), windows);
  EXPECT_EQ(server_->Requests("/cible"), 0);
  EXPECT_EQ(view.Source(), Wide(server_->Address("/opener")));
}

TEST_F(WebKitRuntimeTest, PageChangesReachTheHost) {
  server_->Html("/page", "<title>Avant</title><div id=plein>plein</div>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/page")).success);
  Settle();
  Record& r = view.record;

  const int history = r.history;
  view.Run(L"history.pushState({}, '', '/page/suite'); 1");
  ASSERT_TRUE(Pump([&] { return r.history > history; }));
  EXPECT_EQ(view.Source(), Wide(server_->Address("/page/suite")));

  const int titles = r.titles;
  view.Run(L"document.title = 'Après'; 1");
  ASSERT_TRUE(Pump([&] { return r.titles > titles; }));
  EXPECT_EQ(view.Title(), L"Après");

  view.Run(L"document.getElementById('plein').requestFullscreen(); 1");
  ASSERT_TRUE(Pump([&] { return r.full_screen.size() == 1; }));
  EXPECT_TRUE(r.full_screen[0]);
  view.Run(L"document.exitFullscreen(); 1");
  ASSERT_TRUE(Pump([&] { return r.full_screen.size() == 2; }));
  EXPECT_FALSE(r.full_screen[1]);
  // WebKitGTK 2.50 may crash (a null read in one of its timers) when a view goes while its exit from
  // full screen is still under way; the page seeing the exit is not enough, so its loop runs a while.
  EXPECT_TRUE(Pump([&] { return view.Run(L"document.fullscreenElement === null").json == L"true"; }));
  Settle();
  EXPECT_EQ(view.record.starts.size(), 1u);  // same-document changes start no navigation
}

TEST_F(WebKitRuntimeTest, SettingsReachWebKit) {
  server_->Html("/agent", "<title>Agent</title>");
  View view(environment_->Get(), window_);
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(view->get_Settings(settings.Receive()), S_OK);
  // Password autosave is off until the host turns it on; general autofill is on and does nothing.
  const auto settings4 = settings.As<ICoreWebView2Settings4>();
  ASSERT_TRUE(settings4);
  BOOL autosave = TRUE;
  BOOL autofill = FALSE;
  settings4->get_IsPasswordAutosaveEnabled(&autosave);
  settings4->get_IsGeneralAutofillEnabled(&autofill);
  EXPECT_FALSE(autosave);
  EXPECT_TRUE(autofill);
  const auto settings2 = settings.As<ICoreWebView2Settings2>();
  ASSERT_TRUE(settings2);
  const std::wstring agent = ReadText([&](LPWSTR* t) { return settings2->get_UserAgent(t); });
  EXPECT_NE(agent.find(L"Mozilla/5.0"), std::wstring::npos);
  settings2->put_UserAgent((agent + L" Quenlore/1.0 (Windows)").c_str());
  settings->put_AreDevToolsEnabled(FALSE);
  BOOL dev_tools = TRUE;
  settings->get_AreDevToolsEnabled(&dev_tools);
  EXPECT_FALSE(dev_tools);
  ASSERT_TRUE(view.Load(server_->Address("/agent")).success);
  EXPECT_EQ(view.Run(L"navigator.userAgent").json, L"\"" + agent + L" Quenlore/1.0 (Windows)\"");
  EXPECT_EQ(view.Run(L"navigator.language").json, L"\"fr-FR\"");
}

TEST_F(WebKitRuntimeTest, NothingArrivesAfterClose) {
  server_->Html("/close", "<title>Fin</title>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/close")).success);
  Settle();
  const Record before = view.record;
  bool script_answered = false;
  view->Navigate(Wide(server_->Address("/close")).c_str());
  view->ExecuteScript(L"document.title = 'encore'",
                      MakeCallback<ICoreWebView2ExecuteScriptCompletedHandler>([&](HRESULT, LPCWSTR) {
                        script_answered = true;
                        return S_OK;
                      }).Get());
  view.controller()->Close();
  Settle();
  EXPECT_FALSE(script_answered);
  EXPECT_EQ(view.record.starts.size(), before.starts.size());
  EXPECT_EQ(view.record.completions.size(), before.completions.size());
  EXPECT_EQ(view.record.titles, before.titles);
  EXPECT_NE(view->Navigate(L"about:blank"), S_OK);
}

// The page records the keys it sees; pressing a letter last shows that everything before it arrived.
constexpr char kKeyPage[] =
    "<title>Touches</title><script>window.vues = [];"
    "addEventListener('keydown', e => { vues.push(e.key); if (e.ctrlKey && e.key == 'r') e.preventDefault(); });"
    "</script>";

TEST_F(WebKitRuntimeTest, FunctionKeysReachTheHostBeforeThePageAndSayWhetherTheyRepeat) {
  server_->Html("/keys", kKeyPage);
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/keys")).success);
  view.controller()->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  GtkWidget* widget = GTK_WIDGET(view.Widget());
  ASSERT_TRUE(Pump([&] { return gtk_widget_is_focus(widget); }));

  view.record.handle_accelerators = true;
  PressKey(widget, GDK_KEY_F11);
  EXPECT_EQ(view.record.accelerators, std::vector<UINT>{0x7A});
  view.record.handle_accelerators = false;
  PressKey(widget, GDK_KEY_F2);
  PressKey(widget, GDK_KEY_a);
  ASSERT_TRUE(Pump([&] { return view.Run(L"vues.includes('a')").json == L"true"; }));
  // The handled F11 never reached the page; the F2 left to it did, once.
  EXPECT_EQ(view.Run(L"vues").json, L"[\"F2\",\"a\"]");
  EXPECT_EQ(view.record.accelerators, (std::vector<UINT>{0x7A, 0x71}));

  // A key held down: its first press is fresh, the repeats say the key was down, and after its
  // release, or after the view lost the focus, a press is fresh again.
  view.record.handle_accelerators = true;
  HoldKey(widget, GDK_KEY_F11, 3);
  PressKey(widget, GDK_KEY_F11);
  HoldKey(widget, GDK_KEY_F11, 1, false);
  // Released while the focus was elsewhere: the release never reaches the view.
  GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
  focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  focus->focus_change.in = FALSE;
  gtk_widget_event(widget, focus);
  gdk_event_free(focus);
  PressKey(widget, GDK_KEY_F11);
  EXPECT_EQ(view.record.repeats, (std::vector<bool>{false, false, false, true, true, false, false, false}));
}

TEST_F(WebKitRuntimeTest, KeysThePageLeavesDoWhatABrowserDoes) {
  server_->Html("/reload", kKeyPage);
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/reload")).success);
  view.controller()->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  GtkWidget* widget = GTK_WIDGET(view.Widget());
  ASSERT_TRUE(Pump([&] { return gtk_widget_is_focus(widget); }));

  PressKey(widget, GDK_KEY_r, GDK_CONTROL_MASK);  // the page keeps this one
  PressKey(widget, GDK_KEY_a);
  ASSERT_TRUE(Pump([&] { return view.Run(L"vues.includes('a')").json == L"true"; }));
  EXPECT_EQ(server_->Requests("/reload"), 1);

  PressKey(widget, GDK_KEY_F5);
  ASSERT_TRUE(Pump([&] { return view.record.completions.size() == 2; }));
  Settle();
  EXPECT_EQ(server_->Requests("/reload"), 2);
  EXPECT_EQ(view.record.completions.size(), 2u);
}

TEST_F(WebKitRuntimeTest, ControlWheelZoomsOnlyWhenZoomIsEnabled) {
  server_->Html("/zoom", "<title>Zoom</title>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/zoom")).success);
  ComPtr<ICoreWebView2Settings> settings;
  view->get_Settings(settings.Receive());
  GtkWidget* widget = GTK_WIDGET(view.Widget());

  settings->put_IsZoomControlEnabled(FALSE);
  ScrollWithControl(widget, GDK_SCROLL_UP);
  EXPECT_EQ(webkit_web_view_get_zoom_level(view.Widget()), 1.0);
  settings->put_IsZoomControlEnabled(TRUE);
  ScrollWithControl(widget, GDK_SCROLL_UP);
  EXPECT_GT(webkit_web_view_get_zoom_level(view.Widget()), 1.0);
  ScrollWithControl(widget, GDK_SCROLL_DOWN);
  ScrollWithControl(widget, GDK_SCROLL_DOWN);
  EXPECT_LT(webkit_web_view_get_zoom_level(view.Widget()), 1.0);
}

TEST_F(WebKitRuntimeTest, TheHostHearsOfTheUsersZoomAndNotOfItsOwn) {
  server_->Html("/zoom", "<title>Zoom</title>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/zoom")).success);
  ICoreWebView2Controller* controller = view.controller();

  ASSERT_EQ(controller->put_ZoomFactor(1.5), S_OK);
  EXPECT_EQ(webkit_web_view_get_zoom_level(view.Widget()), 1.5);
  EXPECT_EQ(controller->put_ZoomFactor(0), E_INVALIDARG);
  ScrollWithControl(GTK_WIDGET(view.Widget()), GDK_SCROLL_UP);
  // Reports arrive in order: one for the host's own zoom would come before the user's.
  ASSERT_TRUE(Pump([&] { return view.record.zoom_changes > 0; }));
  EXPECT_EQ(view.record.zoom_changes, 1);
  double factor = 0;
  ASSERT_EQ(controller->get_ZoomFactor(&factor), S_OK);
  EXPECT_GT(factor, 1.5);
}

// WebKit's processes below this one, named after their kind ("WebKitWebProc", "WebKitNetworkP"): its
// children, or bwrap's when the sandbox is on. Each is ended by its id.
std::vector<pid_t> WebKitProcesses(const std::string& kind) {
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const std::size_t close = line.rfind(')');
    names[pid] = line.substr(line.find('(') + 1, close - line.find('(') - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    rest >> state >> parents[pid];
  }
  const auto below_us = [&](pid_t pid) {
    for (pid_t up = parents[pid]; up > 0; up = parents[up]) {
      if (up == getpid()) return true;
    }
    return false;
  };
  std::vector<pid_t> found;
  for (const auto& [pid, name] : names) {
    if (name.starts_with(kind) && below_us(pid)) found.push_back(pid);
  }
  return found;
}

// As the kernel names it, "mnt:[4026531841]"; empty when the process has gone.
std::string NamespaceOf(pid_t pid, const std::string& kind) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, error).string();
}

TEST_F(WebKitRuntimeTest, AKilledWebProcessIsReportedAsARenderProcessExit) {
  server_->Html("/victime", "<title>Victime</title>");
  View view(environment_->Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/victime")).success);
  const std::vector<pid_t> processes = WebKitProcesses("WebKitWebProc");
  ASSERT_FALSE(processes.empty());
  for (const pid_t pid : processes) kill(pid, SIGKILL);
  ASSERT_TRUE(Pump([&] { return !view.record.failures.empty(); }));
  EXPECT_EQ(view.record.failures[0], COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  // The host reloads in place, as it does after such a failure.
  ASSERT_EQ(view->Reload(), S_OK);
  ASSERT_TRUE(Pump([&] { return view.record.completions.size() == 2; }));
  EXPECT_TRUE(view.record.completions.back().success);
}

// Where bwrap runs, as on the machines the program is for, the web processes live in mount and pid
// namespaces of their own. Where it cannot (refused, or not there), or where the session bus WebKit would
// hand them does not answer, they run beside the program, and one line says why, however many
// environments the process makes after (a browser process that exits makes one anew).
TEST_F(WebKitRuntimeTest, PagesRunSandboxedWhereBwrapRunsAndOtherwiseSayWhyOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> probe;
    const char* bus;  // the session bus's address while the probe starts; null: the test's own
    bool sandboxed;
    std::string line;
  };
  const Case cases[] = {
      {"bwrap", webkit_runtime::Sandbox::WebProcessProbe(), nullptr, true,
       "webview-runtime: pages run in WebKit's sandbox (bubblewrap)\n"},
      {"refused",
       {"/usr/bin/bwrap", "--no-such-option"},
       nullptr,
       false,
       "webview-runtime: pages run without a sandbox: bwrap cannot run here (bwrap: Unknown option "
       "--no-such-option)\n"},
      {"missing",
       {"/nonexistent/bwrap"},
       nullptr,
       false,
       "webview-runtime: pages run without a sandbox: bwrap cannot run here ("},
      {"stale bus", webkit_runtime::Sandbox::WebProcessProbe(), "unix:path=/nonexistent/bus", false,
       "webview-runtime: pages run without a sandbox: the session bus does not answer ("},
  };
  server_->Html("/bac", "<title>Bac</title>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bus = g_getenv("DBUS_SESSION_BUS_ADDRESS") ? g_getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    if (c.bus != nullptr) g_setenv("DBUS_SESSION_BUS_ADDRESS", c.bus, TRUE);
    webkit_runtime::Sandbox sandbox(c.probe);
    if (bus.empty())
      g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
      g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), TRUE);
    const std::vector<pid_t> before = WebKitProcesses("WebKitWebProc");
    ::testing::internal::CaptureStderr();
    for (int start = 0; start < 2; ++start) {
      ComPtr<ICoreWebView2Environment> environment;
      EXPECT_EQ(webkit_runtime::CreateEnvironment((*folder_ / std::string(c.name)).wstring().c_str(), nullptr, sandbox,
                                                  environment.Receive()),
                S_OK);
      if (!environment) break;
      View view(environment.Get(), window_);
      EXPECT_TRUE(view.Load(server_->Address("/bac")).success);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    std::vector<pid_t> made = WebKitProcesses("WebKitWebProc");
    std::erase_if(made, [&](pid_t pid) { return std::ranges::find(before, pid) != before.end(); });
    EXPECT_FALSE(made.empty());
    for (const pid_t pid : made) {
      for (const char* kind : {"mnt", "pid"}) {
        const std::string theirs = NamespaceOf(pid, kind);
        if (theirs.empty()) continue;  // gone with its view
        EXPECT_EQ(theirs != NamespaceOf(getpid(), kind), c.sandboxed) << kind << " of " << pid;
      }
    }
    std::istringstream lines(said);
    int about_sandbox = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("webview-runtime: pages run")) continue;
      ++about_sandbox;
      EXPECT_TRUE((line + "\n").starts_with(c.line)) << line;
    }
    EXPECT_EQ(about_sandbox, 1) << said;
  }
}

// Cookies go to a store in the environment's own folder, for the owner only; a real restart reading
// them back is the end-to-end tests' part.
TEST_F(WebKitRuntimeTest, CookiesAreStoredInTheEnvironmentsFolder) {
  // Set by the server, so that the network process, which stores cookies, has it once the page is there.
  server_->Page("/set", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "session=ouverte; Max-Age=3600; Path=/");
    response.set_content("<title>Posé</title>", "text/html");
  });
  const std::filesystem::path folder = *folder_ / "cookies";
  ComPtr<ICoreWebView2Environment> environment = CreateEnvironment(folder.wstring());
  ASSERT_TRUE(environment);
  View view(environment.Get(), window_);
  ASSERT_TRUE(view.Load(server_->Address("/set")).success);
  const auto stored = [&] {
    std::ifstream file(folder / "WebKit" / "cookies.sqlite", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes.find("ouverte") != std::string::npos;
  };
  EXPECT_TRUE(Pump(stored));
  struct stat status {};
  ASSERT_EQ(stat(folder.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// A data folder that cannot be made or written (a read-only home, a path through a file) must not cost
// the user the site: it shows, nothing of it is kept after the session, and one line says why.
TEST_F(WebKitRuntimeTest, AnUnusableDataFolderStillShowsTheSiteAndKeepsNothing) {
  server_->Html("/ephemere", "<title>Sans trace</title>");
  std::ofstream(*folder_ / "file") << "x";
  const std::filesystem::path folder = *folder_ / "file" / "Quenlore Tesse";
  testing::internal::CaptureStderr();
  ComPtr<ICoreWebView2Environment> environment = CreateEnvironment(folder.wstring());
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(environment);
  std::size_t lines = 0;
  for (std::size_t at = said.find("webview-runtime:"); at != std::string::npos;
       at = said.find("webview-runtime:", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << said;
  EXPECT_NE(said.find((folder / "WebKit").string()), std::string::npos) << said;

  View view(environment.Get(), window_);
  ASSERT_TRUE(view.controller());
  ASSERT_TRUE(view.Load(server_->Address("/ephemere")).success);
  EXPECT_TRUE(Pump([&] { return view.Title() == L"Sans trace"; })) << view.Title();
  EXPECT_TRUE(webkit_web_context_is_ephemeral(webkit_web_view_get_context(view.Widget())));
}

}  // namespace
