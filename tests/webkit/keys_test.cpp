/*
 * Checks which keys trigger browser actions and what those actions do to a real web view. The
 * first test is a plain table over DefaultKeyActionOf, from key, modifiers and zoom setting to an
 * action. The fixture's tests pass actions to RunDefaultKeyAction and read the effect back from
 * the view, the page server or the print dialog. Back, forward and reload start a load that must
 * end before the check, so they go through RunAndLoad; a zoom is checked right after the call.
 */
#include "keys.h"

#include <gtest/gtest.h>

#include <memory>

#include "live_view.h"
#include "page_server.h"

namespace webkit_runtime {
namespace {

using Action = DefaultKeyAction;

// Caps Lock and Num Lock must not change the outcome: Ctrl with Caps Lock delivers R instead of r
// and still reloads. Shift does count for some keys, as Ctrl+Shift+P gives kNone. With `zoom`
// false only the zoom keys go dead: Ctrl+plus gives kNone while Ctrl+R still gives kReload.
TEST(DefaultKeyActionTest, BrowserShortcuts) {
  constexpr auto kCtrl = GDK_CONTROL_MASK;
  constexpr auto kShift = GDK_SHIFT_MASK;
  // On X11, Mod1 is usually Alt and Mod2 usually Num Lock.
  constexpr auto kAlt = GDK_MOD1_MASK;
  constexpr auto kCaps = GDK_LOCK_MASK;
  constexpr auto kNum = GDK_MOD2_MASK;
  const struct {
    guint keyval;
    int state;
    bool zoom;
    Action action;
  } cases[] = {
      {GDK_KEY_F5, 0, true, Action::kReload},
      {GDK_KEY_F5, kCtrl, true, Action::kReload},
      {GDK_KEY_F5, kAlt, true, Action::kNone},
      {GDK_KEY_r, kCtrl, true, Action::kReload},
      {GDK_KEY_R, kCtrl | kShift, true, Action::kReload},
      {GDK_KEY_R, kCtrl | kCaps, true, Action::kReload},
      {GDK_KEY_r, kCtrl | kAlt, true, Action::kNone},  // AltGr on some layouts
      {GDK_KEY_r, 0, true, Action::kNone},
      {GDK_KEY_Left, kAlt, true, Action::kBack},
      {GDK_KEY_Right, kAlt | kNum, true, Action::kForward},
      {GDK_KEY_KP_Left, kAlt, true, Action::kBack},
      {GDK_KEY_Left, 0, true, Action::kNone},
      {GDK_KEY_Left, kAlt | kShift, true, Action::kNone},
      {GDK_KEY_Left, kCtrl, true, Action::kNone},
      {GDK_KEY_p, kCtrl, true, Action::kPrint},
      {GDK_KEY_P, kCtrl | kCaps | kNum, true, Action::kPrint},
      {GDK_KEY_P, kCtrl | kShift, true, Action::kNone},
      {GDK_KEY_p, 0, true, Action::kNone},
      {GDK_KEY_plus, kCtrl | kShift, true, Action::kZoomIn},
      {GDK_KEY_equal, kCtrl, true, Action::kZoomIn},
      {GDK_KEY_KP_Add, kCtrl | kNum, true, Action::kZoomIn},
      {GDK_KEY_minus, kCtrl, true, Action::kZoomOut},
      {GDK_KEY_KP_Subtract, kCtrl, true, Action::kZoomOut},
      {GDK_KEY_0, kCtrl, true, Action::kZoomReset},
      {GDK_KEY_0, kCtrl | kShift, true, Action::kZoomReset},  // "0" is shifted on a French keyboard
      {GDK_KEY_KP_0, kCtrl | kNum, true, Action::kZoomReset},
      {GDK_KEY_plus, 0, true, Action::kNone},
      {GDK_KEY_plus, kCtrl, false, Action::kNone},
      {GDK_KEY_minus, kCtrl, false, Action::kNone},
      {GDK_KEY_0, kCtrl, false, Action::kNone},
      {GDK_KEY_r, kCtrl, false, Action::kReload},
      {GDK_KEY_a, kCtrl, true, Action::kNone},
      {GDK_KEY_a, 0, true, Action::kNone},
      {GDK_KEY_A, kShift | kCaps, true, Action::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultKeyActionOf(c.keyval, static_cast<GdkModifierType>(c.state), c.zoom), c.action)
        << gdk_keyval_name(c.keyval) << " state " << c.state << " zoom " << c.zoom;
  }
}

class RunDefaultKeyActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!webkit_test::GtkReady()) GTEST_SKIP() << "no X server for GTK";
    // Created only after the skip check, because widgets need an initialised GTK. Each test gets
    // its own view, so zoom and history do not carry over.
    live_ = std::make_unique<webkit_test::LiveView>();
  }

  WebKitWebView* view() const { return live_->view(); }

  // Runs `action` and waits for the load it starts.
  void RunAndLoad(Action action) {
    // Load clears its finished flag before running the action, so the end of the load cannot be
    // missed. An action that starts no load would wait out RunUntil's 60 seconds and fail here.
    ASSERT_TRUE(live_->Load([&] { RunDefaultKeyAction(view(), action); }));
  }

  std::unique_ptr<webkit_test::LiveView> live_;
};

TEST_F(RunDefaultKeyActionTest, ZoomStepsLikeABrowserWithinBounds) {
  const struct {
    double from;
    Action action;
    double to;
  } cases[] = {
      {1.0, Action::kZoomIn, 1.1},    {1.1, Action::kZoomIn, 1.25},   {4.0, Action::kZoomIn, 5.0},
      {5.0, Action::kZoomIn, 5.0},    {1.0, Action::kZoomOut, 0.9},   {0.33, Action::kZoomOut, 0.25},
      {0.25, Action::kZoomOut, 0.25}, {1.05, Action::kZoomIn, 1.1},   {1.05, Action::kZoomOut, 1.0},
      {3.7, Action::kZoomReset, 1.0}, {1.0, Action::kZoomReset, 1.0},
  };
  for (const auto& c : cases) {
    webkit_web_view_set_zoom_level(view(), c.from);
    RunDefaultKeyAction(view(), c.action);
    EXPECT_NEAR(webkit_web_view_get_zoom_level(view()), c.to, 1e-9)
        << "from " << c.from << " action " << static_cast<int>(c.action);
  }
}

TEST_F(RunDefaultKeyActionTest, ReloadsAndWalksTheHistory) {
  webkit_test::PageServer server;
  server.Html("/un", "<title>un</title>");
  server.Html("/deux", "<title>deux</title>");
  ASSERT_TRUE(live_->Load(server.Address("/un")));
  ASSERT_TRUE(live_->Load(server.Address("/deux")));

  RunAndLoad(Action::kBack);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), server.Address("/un").c_str());
  RunAndLoad(Action::kForward);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), server.Address("/deux").c_str());

  // A reload leaves the URI as it was, so only the request count shows it. The difference is
  // compared because the earlier visits have already been counted.
  const int before = server.Requests("/deux");
  RunAndLoad(Action::kReload);
  EXPECT_EQ(server.Requests("/deux"), before + 1);

  // At the end of the history, forward does nothing rather than fail.
  RunDefaultKeyAction(view(), Action::kForward);
  // Checked without RunAndLoad, since there is no load to wait for.
  EXPECT_STREQ(webkit_web_view_get_uri(view()), server.Address("/deux").c_str());
}

// The print dialog is modal: RunDefaultKeyAction returns once it is closed, so the test closes it
// from the main loop the dialog runs.
struct PrintDialogWatch {
  GtkWindow* owner;
  bool seen_on_owner = false;

  // An idle callback that runs again on each G_SOURCE_CONTINUE until a dialog is on screen, then
  // removes itself.
  static gboolean CloseDialog(gpointer data) {
    auto* watch = static_cast<PrintDialogWatch*>(data);
    // The caller owns the list but not the windows in it, so both ways out free the list alone.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      auto* window = GTK_WINDOW(item->data);
      // The view's own window is in the list too, and a dialog not yet mapped is left for a later
      // pass.
      if (!GTK_IS_DIALOG(window) || !gtk_widget_get_mapped(GTK_WIDGET(window))) continue;
      watch->seen_on_owner = gtk_window_get_transient_for(window) == watch->owner;
      // Cancelling closes the dialog without printing. The owner is read first, as the dialog may
      // be destroyed in response.
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
      g_list_free(windows);
      return G_SOURCE_REMOVE;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }
};

TEST_F(RunDefaultKeyActionTest, PrintOpensTheDialogOnTheViewsWindow) {
  ASSERT_TRUE(live_->Load([&] { webkit_web_view_load_html(view(), "<p>facture</p>", nullptr); }));
  PrintDialogWatch watch{live_->window()};
  // Queued before the action, which blocks until the dialog closes. `watch` can live on the stack
  // because the callback removes itself when it closes the dialog.
  g_idle_add(PrintDialogWatch::CloseDialog, &watch);
  RunDefaultKeyAction(view(), Action::kPrint);
  EXPECT_TRUE(watch.seen_on_owner);
}

}  // namespace
}  // namespace webkit_runtime
