// The program as a screen reader reads it, over AT-SPI on a private accessibility bus: the drawn screens'
// nodes with their roles, names and actions, the focus announced, the site's document beside them; and
// the offline screen driven by the keyboard alone.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "support/accessibility_bus.h"

#include <X11/keysym.h>

namespace {

using namespace e2e_test;
using test_support::Accessible;
using test_support::FindAll;
using test_support::NameOf;

constexpr char kOfflineMessage[] =
    "Quenlore Tesse a besoin d’internet pour ouvrir vos projets, vos chantiers et vos factures. "
    "Vérifiez le Wi-Fi ou les données mobiles.";
constexpr char kRetry[] = "Réessayer";
// How far above the button the test looks for its focus ring: the screen leaves more room there.
constexpr int kAbove = 8;

class AccessibilityTest : public EndToEndTest {
 protected:
  void SetUp() override {
    if (test_support::AccessibilityBus().empty()) GTEST_SKIP() << "no private accessibility bus";
    EndToEndTest::SetUp();
    listener_ = atspi_event_listener_new(OnFocus, this, nullptr);
    ASSERT_TRUE(atspi_event_listener_register(listener_, "object:state-changed:focused", nullptr));
  }

  void TearDown() override {
    if (listener_) {
      atspi_event_listener_deregister(listener_, "object:state-changed:focused", nullptr);
      g_object_unref(listener_);
    }
  }

  // The first accessible of the program with `role` and `name`, once there is one.
  Accessible WaitFor(const ChildProcess& program, AtspiRole role, const std::string& name) {
    Accessible found;
    WaitAnswering([&] {
      const Accessible application = test_support::ApplicationOf(program.pid());
      std::vector<Accessible> all = FindAll(application.get(), role, name);
      if (!all.empty()) found = std::move(all.front());
      return found != nullptr;
    });
    return found;
  }

  bool Shows(const ChildProcess& program, AtspiRole role, const std::string& name) {
    const Accessible application = test_support::ApplicationOf(program.pid());
    return !FindAll(application.get(), role, name).empty();
  }

  // Whether something is drawn just above the middle of `accessible`, on the notice page: its focus ring.
  bool RingAbove(XWindow window, AtspiAccessible* accessible) {
    AtspiComponent* component = atspi_accessible_get_component_iface(accessible);
    AtspiRect* box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_WINDOW, nullptr);
    bool drawn = false;
    for (int up = 1; up <= kAbove; ++up)
      drawn = drawn || x_.Pixel(window, box->x + box->width / 2, box->y - up) != kNoticePage;
    g_free(box);
    g_object_unref(component);
    return drawn;
  }

  static void OnFocus(AtspiEvent* event, void* self) {
    if (event->detail1 != 0) static_cast<AccessibilityTest*>(self)->focused_.push_back(NameOf(event->source));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
  }

  AtspiEventListener* listener_ = nullptr;
  std::vector<std::string> focused_;
};

TEST_F(AccessibilityTest, TheMissingComponentScreenSaysItsTitleMessageAndButton) {
  setenv("QUENLORE_WEBVIEW_RUNTIME", (home_.path() / "absent.so").c_str(), 1);
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);

  EXPECT_TRUE(WaitFor(*program, ATSPI_ROLE_HEADING, "Un composant de Windows manque"));
  EXPECT_TRUE(Shows(*program, ATSPI_ROLE_LABEL,
                    "Quenlore Tesse utilise « Microsoft Edge WebView2 », déjà présent sur Windows 11. Installez-le "
                    "une fois (gratuit, site de Microsoft), puis rouvrez Quenlore Tesse."));
  EXPECT_TRUE(Shows(*program, ATSPI_ROLE_IMAGE, "Composant manquant"));
  const Accessible button = WaitFor(*program, ATSPI_ROLE_PUSH_BUTTON, "Installer WebView2");
  ASSERT_TRUE(button);
  EXPECT_EQ(test_support::ActionsOf(button.get()), std::vector<std::string>{"press"});
  EXPECT_TRUE(test_support::HasState(button.get(), ATSPI_STATE_FOCUSABLE));
  Close(*program, window);
}

// A service that takes the request and never answers keeps the opening up while it is read; the service
// gone brings the offline screen, which the keyboard and the screen reader each retry.
TEST_F(AccessibilityTest, TheOpeningThenTheOfflineScreenRetriedByKeyboardAndByItsActionThenTheSite) {
  kill(service_->pid(), SIGSTOP);
  auto program = StartProgram("/essais/accueil");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitFor(*program, ATSPI_ROLE_IMAGE, kProductTitle)) << "no logo on the opening";
  EXPECT_TRUE(Shows(*program, ATSPI_ROLE_LABEL, kProductTitle)) << "the opening names the product";

  service_->Stop(SIGKILL);
  ASSERT_TRUE(WaitFor(*program, ATSPI_ROLE_HEADING, "Pas de connexion internet"));
  EXPECT_TRUE(Shows(*program, ATSPI_ROLE_LABEL, kOfflineMessage));
  EXPECT_TRUE(Shows(*program, ATSPI_ROLE_IMAGE, "Sans connexion"));
  Accessible button = WaitFor(*program, ATSPI_ROLE_PUSH_BUTTON, kRetry);
  ASSERT_TRUE(button);
  EXPECT_EQ(test_support::ActionsOf(button.get()), std::vector<std::string>{"press"});

  // The button has the focus, its ring drawn, whatever Tab does: it is the screen's one control.
  const test_support::XGeometry g = x_.Geometry(window);
  x_.MovePointer(window, g.width / 2, 4);
  x_.PressKey(XK_Tab);
  EXPECT_TRUE(WaitAnswering([&] { return test_support::HasState(button.get(), ATSPI_STATE_FOCUSED); }));
  EXPECT_TRUE(WaitAnswering([&] { return RingAbove(window, button.get()); })) << "no focus ring";

  // Enter retries: the button gives way while the attempt runs, however briefly (its object is gone for
  // good), and comes back with the focus, announced.
  focused_.clear();
  x_.PressKey(XK_Return);
  EXPECT_TRUE(WaitAnswering([&] { return test_support::HasState(button.get(), ATSPI_STATE_DEFUNCT); })) << "no retry";
  EXPECT_TRUE(WaitAnswering([&] { return std::ranges::find(focused_, kRetry) != focused_.end(); }))
      << "the focus back on the button was not announced";

  // The button's action retries too, and the service answers now.
  StartService();
  button = WaitFor(*program, ATSPI_ROLE_PUSH_BUTTON, kRetry);
  ASSERT_TRUE(button);
  AtspiAction* action = atspi_accessible_get_action_iface(button.get());
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(atspi_action_do_action(action, 0, nullptr));
  g_object_unref(action);
  EXPECT_TRUE(WaitAnswering([&] { return test_support::HasState(button.get(), ATSPI_STATE_DEFUNCT); })) << "no retry";
  ASSERT_TRUE(WaitForSite(window, "Essai"));

  // The site's document is there; the hidden UI view shows nothing.
  EXPECT_TRUE(WaitFor(*program, ATSPI_ROLE_DOCUMENT_WEB, ""));
  EXPECT_FALSE(Shows(*program, ATSPI_ROLE_HEADING, "Pas de connexion internet"));
  Close(*program, window);
}

}  // namespace
