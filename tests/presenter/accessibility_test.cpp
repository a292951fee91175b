// The frame's drawing area as assistive technologies see it, in process and without a bus: a view of the
// model that hands out a semantics mirror, fed here as the engine's UI thread would feed it, and the
// AtkObjects the presenter makes of its nodes, with their roles, names, states, extents, actions and the
// notices they send.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/semantics_mirror.h"
#include "glib_pump.h"
#include "gtk_windows.h"
#include "support/xvfb_display.h"
#include "win32/gtk_presenter.h"
#include "win32/model.h"
#include "win32/objects.h"
#include "win32/win32.h"

namespace {

// Plays both neighbours of the presenter's accessibility code: a child window that answers
// WM_GETOBJECT with a semantics mirror, and the feed that applies batches of nodes and notices to
// that mirror. The tests then read the drawing area through ATK, as a screen reader would, and
// compare its children, states, extents and signals with the nodes sent. The first question put to
// the area makes it ask the view for the mirror, so a test asks once before it expects batches to
// be announced. Actions travel the other way, from an AtkObject through the mirror's callback into
// the fixture's list.
constexpr wchar_t kTopClass[] = L"ACCESSIBILITY_TEST";
constexpr wchar_t kViewClass[] = L"ACCESSIBILITY_TEST_VIEW";
constexpr tk::SemanticsId kRoot = tk::SemanticsTree::kRoot;
// These ids run in the order in which Screen() lists its nodes after the root, which lets the
// tests pick a node by its index: the group is nodes[1], the title nodes[2], the faded text
// nodes[4] and the button nodes[5].
constexpr tk::SemanticsId kGroup = 2;
constexpr tk::SemanticsId kTitle = 3;
constexpr tk::SemanticsId kLogo = 4;
constexpr tk::SemanticsId kFaded = 5;
constexpr tk::SemanticsId kButton = 6;
// The view's place in the client area, in physical pixels.
constexpr int kViewX = 20;
constexpr int kViewY = 10;

// What the view answers with. It is global because a window procedure has no other way to the
// fixture; it must be null or point to a live mirror whenever the view may be asked.
engine::SemanticsMirror* g_mirror = nullptr;
// Counts the requests for the mirror, to show that the area asks once and then keeps what it was
// given.
int g_asked = 0;

// Hands out the mirror's address as the message result when the object asked for is the semantics
// mirror. A null `g_mirror` makes the result 0. Other messages, and WM_GETOBJECT for other
// objects, take the default path.
LRESULT CALLBACK ViewProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETOBJECT && win32::AsksForObject(lparam, win32::kSemanticsMirrorObjectId)) {
    ++g_asked;
    return reinterpret_cast<LRESULT>(g_mirror);
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Fills the fields that the nodes here have in common; the flags such as hidden, pressable or
// focused keep their defaults until the caller sets them.
tk::SemanticsNode Node(tk::SemanticsId id, tk::SemanticsId parent, tk::SemanticsRole role, std::string name,
                       engine::Rect bounds) {
  tk::SemanticsNode node;
  node.id = id;
  node.parent = parent;
  node.role = role;
  node.name = std::move(name);
  node.bounds = bounds;
  return node;
}

// Everything a notice screen shows: a group with a heading, a logo, a faded text and a button.
std::vector<tk::SemanticsNode> Screen() {
  tk::SemanticsNode button = Node(kButton, kGroup, tk::SemanticsRole::kButton, "Réessayer", {40, 100, 120, 48});
  button.pressable = true;
  button.focusable = true;
  tk::SemanticsNode faded = Node(kFaded, kGroup, tk::SemanticsRole::kText, "Caché", {40, 160, 100, 20});
  // A hidden node is still part of the batch, but the area must leave it out of the accessible
  // children.
  faded.hidden = true;
  // The tests rely on this order: they change nodes by index and take the last one, the button,
  // with back() and pop_back().
  return {Node(kRoot, 0, tk::SemanticsRole::kGroup, "", {0, 0, 300, 200}),
          Node(kGroup, kRoot, tk::SemanticsRole::kGroup, "", {0, 0, 300, 200}),
          Node(kTitle, kGroup, tk::SemanticsRole::kHeading, "Pas de connexion internet", {40, 20, 200, 30}),
          Node(kLogo, kGroup, tk::SemanticsRole::kImage, "Sans connexion", {40, 60, 32, 32}),
          faded,
          button};
}

// What the UI thread's feed sends: each notice, then the nodes after them.
void Send(engine::SemanticsMirror& mirror, std::vector<engine::SemanticsBatch::Notice> notices,
          std::vector<tk::SemanticsNode> nodes) {
  mirror.Apply(engine::SemanticsBatch{std::move(notices), std::move(nodes)});
}

// An added or changed node travels whole in its notice, with its id repeated beside it.
engine::SemanticsBatch::Notice Added(const tk::SemanticsNode& node) {
  return {engine::SemanticsBatch::Kind::kAdded, node, node.id};
}
engine::SemanticsBatch::Notice Changed(const tk::SemanticsNode& node) {
  return {engine::SemanticsBatch::Kind::kChanged, node, node.id};
}
// There is no node left to describe, so an empty one fills the place and the id alone says which
// went.
engine::SemanticsBatch::Notice Removed(tk::SemanticsId id) { return {engine::SemanticsBatch::Kind::kRemoved, {}, id}; }
// An id of 0 says that no node has the focus.
engine::SemanticsBatch::Notice Focused(tk::SemanticsId id) { return {engine::SemanticsBatch::Kind::kFocus, {}, id}; }

// Owns one reference to an AtkObject, such as atk_object_ref_accessible_child returns, and drops
// it at the end of the scope. It takes over the caller's reference without adding one, accepts
// null, and cannot be copied, since two holders would drop the same reference twice.
struct Ref {
  explicit Ref(AtkObject* object) : object(object) {}
  ~Ref() {
    if (object) g_object_unref(object);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  AtkObject* object;
};

// ATK gives null for an object without a name; the empty string stands for it here, which is why
// the group appears as a gap in the lines Heard collects.
std::string NameOf(AtkObject* object) {
  const char* name = atk_object_get_name(object);
  return name ? name : "";
}

// The state set comes with a reference of its own, which has to be dropped after the one lookup.
bool HasState(AtkObject* object, AtkStateType state) {
  AtkStateSet* states = atk_object_ref_state_set(object);
  const bool has = atk_state_set_contains_state(states, state);
  g_object_unref(states);
  return has;
}

// The signals the objects send, as "signal name" lines.
struct Heard {
  // The line reads "children parent > child" whether the child came or went: the signal's detail
  // is not recorded, so a test tells the two apart by what it did before.
  static void ChildrenChanged(AtkObject* parent, guint, gpointer child, gpointer self) {
    static_cast<Heard*>(self)->lines.push_back("children " + NameOf(parent) + " > " + NameOf(ATK_OBJECT(child)));
  }
  // Gives "busy " when the state of the nameless group goes on and "busy not " when it goes off.
  static void StateChanged(AtkObject* object, gchar* state, gboolean on, gpointer self) {
    static_cast<Heard*>(self)->lines.push_back(std::string(state) + (on ? " " : " not ") + NameOf(object));
  }
  // The name is read while the signal runs, so the line holds the new name.
  static void NameChanged(AtkObject* object, GParamSpec*, gpointer self) {
    static_cast<Heard*>(self)->lines.push_back("name " + NameOf(object));
  }
  // Each handler keeps `this` as its data, so the Heard must stay in place until Forget() has been
  // called for every watched object that may still send signals.
  void Watch(AtkObject* object) {
    g_signal_connect(object, "children-changed", G_CALLBACK(ChildrenChanged), this);
    g_signal_connect(object, "state-change", G_CALLBACK(StateChanged), this);
    g_signal_connect(object, "notify::accessible-name", G_CALLBACK(NameChanged), this);
  }
  // Finds the handlers by their data, which takes off all three that Watch() connected without
  // keeping their ids.
  void Forget(AtkObject* object) { g_signal_handlers_disconnect_by_data(object, this); }
  std::vector<std::string> lines;
};

// Sets up a top-level window with the view as its child, and a mirror that starts empty. A test
// fills the mirror with Fill() or Send() and looks at the result from `area_`.
class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp() at once, yet TearDown() still runs, so it has to cope with a null
    // presenter and with no windows.
    if (test_support::XvfbDisplay().empty()) GTEST_SKIP() << "Xvfb is not available";
    presenter_ = presenter_test::StartAfresh();
    ASSERT_TRUE(presenter_) << "no display";
    for (const auto& [name, procedure] :
         {std::pair{kTopClass, &DefWindowProcW}, std::pair{kViewClass, &ViewProcedure}}) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = procedure;
      wc.lpszClassName = name;
      RegisterClassW(&wc);
    }
    // Set before the view exists, so that whenever the view is asked it already answers with this
    // test's mirror.
    g_mirror = mirror_.get();
    g_asked = 0;
    top_ = CreateWindowExW(0, kTopClass, L"Essai", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr, nullptr, nullptr,
                           nullptr);
    view_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, kViewX, kViewY, 300, 200, top_, nullptr, nullptr,
                            nullptr);
    ShowWindow(top_, SW_SHOWNORMAL);
    // The GTK window appears while the loops run, not necessarily within ShowWindow, so the area
    // can be looked up after this wait and no sooner.
    ASSERT_TRUE(Pump([&] { return presenter_test::GtkWindowOf(top_) != nullptr; }));
    // The widget keeps this reference; `area_` borrows it and must not be unreferenced.
    area_ = gtk_widget_get_accessible(presenter_test::ClientArea(top_));
  }

  void TearDown() override {
    // Destroys the windows and the presenter while the mirror still exists; the mirror itself goes
    // later, with the fixture's members.
    presenter_test::StopAfresh(presenter_);
    g_mirror = nullptr;
  }

  // Returns as soon as `done` holds, so the five seconds are spent only by a test that is about to
  // fail.
  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return presenter_test::Pump(done, limit);
  }

  // The screen as the engine's first batch brings it.
  void Fill() {
    std::vector<engine::SemanticsBatch::Notice> notices;
    // Parents come before their children because Screen() lists them that way.
    for (const tk::SemanticsNode& node : Screen()) notices.push_back(Added(node));
    notices.push_back(Focused(kButton));
    std::vector<tk::SemanticsNode> nodes = Screen();
    // The focus is told twice, by the notice and by the flag of the button's node, and the two
    // have to agree.
    nodes.back().focused = true;
    Send(*mirror_, std::move(notices), std::move(nodes));
  }

  // Returns a new reference that the caller must drop, hence the Ref around each use.
  AtkObject* Group() const { return atk_object_ref_accessible_child(area_, 0); }

  // The actions that reached the mirror's callback, in the order in which they were asked for.
  std::vector<std::pair<engine::SemanticsAction, tk::SemanticsId>> acted_;
  // The callback writes to `acted_` through `this`. Declared after that list, the mirror is
  // destroyed before it.
  std::unique_ptr<engine::SemanticsMirror> mirror_ = std::make_unique<engine::SemanticsMirror>(
      [this](engine::SemanticsAction action, tk::SemanticsId id) { acted_.emplace_back(action, id); });
  win32gtk::PresenterPtr presenter_;
  HWND top_ = nullptr;
  HWND view_ = nullptr;
  AtkObject* area_ = nullptr;
};

TEST_F(AccessibilityTest, TheViewsNodesAreTheAreasChildrenWithTheirRolesNamesStatesExtentsAndActions) {
  EXPECT_EQ(g_asked, 0) << "nothing asks before an assistive technology does";
  // This question makes the area ask the view; the mirror it gets has no nodes yet, so there are
  // no children.
  EXPECT_EQ(atk_object_get_n_accessible_children(area_), 0);
  EXPECT_EQ(g_asked, 1);
  Fill();

  // The root node gets no object of its own: its one child, the group, stands directly under the
  // drawing area.
  ASSERT_EQ(atk_object_get_n_accessible_children(area_), 1);
  const Ref group(Group());
  EXPECT_EQ(atk_object_get_role(group.object), ATK_ROLE_PANEL);
  EXPECT_EQ(atk_object_get_parent(group.object), area_);
  struct Expected {
    AtkRole role;
    const char* name;
  };
  // The faded text is not there.
  const Expected expected[] = {{ATK_ROLE_HEADING, "Pas de connexion internet"},
                               {ATK_ROLE_IMAGE, "Sans connexion"},
                               {ATK_ROLE_PUSH_BUTTON, "Réessayer"}};
  // Four nodes have the group as parent, and the hidden one is left out: 4 - 1 = 3. The indices
  // close up over the gap, so the button is child 2 although it is the fourth in the batch.
  ASSERT_EQ(atk_object_get_n_accessible_children(group.object), 3);
  for (int i = 0; i < 3; ++i) {
    const Ref child(atk_object_ref_accessible_child(group.object, i));
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(atk_object_get_role(child.object), expected[i].role);
    EXPECT_EQ(NameOf(child.object), expected[i].name);
    EXPECT_EQ(atk_object_get_index_in_parent(child.object), i);
    EXPECT_TRUE(HasState(child.object, ATK_STATE_SHOWING));
    // The interfaces depend on the node: the pressable button alone has actions, and the image
    // alone can be asked for an image description.
    EXPECT_EQ(ATK_IS_ACTION(child.object) != FALSE, expected[i].role == ATK_ROLE_PUSH_BUTTON);
    EXPECT_EQ(ATK_IS_IMAGE(child.object) != FALSE, expected[i].role == ATK_ROLE_IMAGE);
  }

  const Ref logo(atk_object_ref_accessible_child(group.object, 1));
  EXPECT_STREQ(atk_image_get_image_description(ATK_IMAGE(logo.object)), "Sans connexion");

  const Ref button(atk_object_ref_accessible_child(group.object, 2));
  EXPECT_TRUE(HasState(button.object, ATK_STATE_FOCUSABLE));
  EXPECT_TRUE(HasState(button.object, ATK_STATE_FOCUSED));
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(button.object)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(button.object), 0), "press");
  // Neither call changes the node here; both go out through the mirror's callback, and `acted_`
  // must hold the press first and the focus second.
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(button.object), 0));
  EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(button.object)));
  EXPECT_EQ(acted_, (std::vector<std::pair<engine::SemanticsAction, tk::SemanticsId>>{
                        {engine::SemanticsAction::kPress, kButton}, {engine::SemanticsAction::kFocus, kButton}}));

  // Where the area is, plus the view's place and the node's bounds, in the area's pixels.
  const int scale = gtk_widget_get_scale_factor(presenter_test::ClientArea(top_));
  // The area's own origin may differ between the two coordinate types, but the offset of the
  // button from it must not.
  for (const AtkCoordType coords : {ATK_XY_SCREEN, ATK_XY_WINDOW}) {
    gint area_x = 0;
    gint area_y = 0;
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    atk_component_get_extents(ATK_COMPONENT(area_), &area_x, &area_y, &width, &height, coords);
    atk_component_get_extents(ATK_COMPONENT(button.object), &x, &y, &width, &height, coords);
    // Node bounds and the view's place are physical pixels, ATK extents are GTK's logical ones. At
    // scale 1 the button lies 20 + 40 = 60 right of the area's edge and 10 + 100 = 110 below it;
    // at scale 2 that becomes 30 and 55, with a size of 60 by 24.
    EXPECT_EQ(x, area_x + (kViewX + 40) / scale);
    EXPECT_EQ(y, area_y + (kViewY + 100) / scale);
    EXPECT_EQ(width, 120 / scale);
    EXPECT_EQ(height, 48 / scale);
  }
}

TEST_F(AccessibilityTest, ChangesAreAnnouncedAndTheNodesGoWithTheViewHiddenOrGone) {
  // Asking first connects the area to the mirror, so the batches that follow find someone to tell.
  atk_object_get_n_accessible_children(area_);
  Fill();
  const Ref group(Group());
  const Ref title(atk_object_ref_accessible_child(group.object, 0));
  const Ref button(atk_object_ref_accessible_child(group.object, 2));
  Heard heard;
  // Watching starts after Fill(), which keeps the signals of the first batch out of the recorded
  // lines.
  for (AtkObject* object : {area_, group.object, title.object, button.object}) heard.Watch(object);

  // A retry: the group busy, the button gone, the faded text shown, the title renamed.
  std::vector<tk::SemanticsNode> nodes = Screen();
  nodes[1].busy = true;
  nodes[2].name = "Nouvel essai";
  nodes[4].hidden = false;
  nodes.pop_back();
  // The order of the notices decides the order of the signals compared below. Losing the focus
  // adds no line, since the focused button has already gone.
  Send(*mirror_, {Removed(kButton), Changed(nodes[1]), Changed(nodes[2]), Changed(nodes[4]), Focused(0)}, nodes);
  // The removed button gives two lines, one from its parent and one from itself. The double space
  // stands for the group's empty name.
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"children  > Réessayer", "defunct Réessayer", "busy ",
                                                   "name Nouvel essai", "children  > Caché"}));
  // The test's reference keeps the object in memory after its node has gone; the defunct state
  // tells a client that still holds it.
  EXPECT_TRUE(HasState(button.object, ATK_STATE_DEFUNCT));
  // The title, the logo and the text that is no longer hidden: still three, although the button
  // has gone.
  EXPECT_EQ(atk_object_get_n_accessible_children(group.object), 3);
  EXPECT_TRUE(HasState(group.object, ATK_STATE_BUSY));

  // The button back with the focus.
  heard.lines.clear();
  nodes = Screen();
  nodes.back().focused = true;
  // The faded text is hidden again in this batch, so its notice of a change must come out as a
  // child leaving.
  Send(*mirror_, {Changed(nodes[1]), Changed(nodes[2]), Changed(nodes[4]), Added(nodes[5]), Focused(kButton)}, nodes);
  ASSERT_EQ(atk_object_get_n_accessible_children(group.object), 3);
  // Fetched anew, because the object in `button` went defunct with the old node and does not come
  // back to life with the same id.
  const Ref again(atk_object_ref_accessible_child(group.object, 2));
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"busy not ", "name Pas de connexion internet", "children  > Caché",
                                                   "children  > Réessayer"}));
  EXPECT_TRUE(HasState(again.object, ATK_STATE_FOCUSED));

  // Hidden behind the site, the view shows nothing.
  heard.lines.clear();
  ShowWindow(view_, SW_HIDE);
  EXPECT_EQ(atk_object_get_n_accessible_children(area_), 0);
  // One line for the group as a whole, not one for each node under it; both the area and the group
  // are nameless, so nothing stands on either side of the arrow.
  EXPECT_EQ(heard.lines, std::vector<std::string>{"children  > "});
  ShowWindow(view_, SW_SHOW);
  // Shown again, the view brings its group back from the mirror the area already knows, without
  // another request.
  EXPECT_EQ(atk_object_get_n_accessible_children(area_), 1);

  // Gone, it leaves its objects defunct and the mirror unobserved.
  for (AtkObject* object : {area_, group.object, title.object, button.object}) heard.Forget(object);
  DestroyWindow(view_);
  EXPECT_EQ(atk_object_get_n_accessible_children(area_), 0);
  EXPECT_TRUE(HasState(title.object, ATK_STATE_DEFUNCT));
  // The mirror outlives the view here, and a late batch must find no observer left to call.
  Send(*mirror_, {Removed(kTitle)}, {});
  // Hiding, showing and destroying the view cost no further request: the one at the top of the
  // test served throughout.
  EXPECT_EQ(g_asked, 1);
}

// The engine's view takes its mirror with it, before its window may be gone.
TEST_F(AccessibilityTest, TheMirrorGoingTakesItsObjectsBeforeTheWindowGoes) {
  atk_object_get_n_accessible_children(area_);
  Fill();
  const Ref group(Group());
  // Cleared before the mirror is destroyed: the view's window still exists and would otherwise
  // hand out a dangling pointer if it were asked again.
  g_mirror = nullptr;
  mirror_.reset();
  // The window is still there, so it is the end of the mirror that empties the area.
  EXPECT_EQ(atk_object_get_n_accessible_children(area_), 0);
  EXPECT_TRUE(HasState(group.object, ATK_STATE_DEFUNCT));
  // A held group must not reach for its children through the mirror that has gone.
  EXPECT_EQ(atk_object_get_n_accessible_children(group.object), 0);
  DestroyWindow(view_);
  EXPECT_EQ(atk_object_get_n_accessible_children(area_), 0);
}

}  // namespace
