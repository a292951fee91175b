/*
 * Exposes the semantics nodes of engine-drawn views to assistive technologies as ATK objects below
 * one GTK drawing area. The area's accessible finds its DrawnAccessibility through data attached
 * to the widget; the first request for children starts tracking, and Sync then asks the shown
 * windows for their mirrors and wraps each answer in a ViewAccessibility. That view observes its
 * mirror, keeps one object per exposed node and emits the ATK signals. The objects read states,
 * bounds and children from the mirror through a back pointer, which is cleared when the node or
 * view goes. Presses and focus requests travel the other way, into the mirror.
 */
#include "accessibility.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <string>
#include <unordered_map>

#include "engine/semantics_mirror.h"
#include "platform/owners.h"
#include "win32/objects.h"
#include "win32/win32.h"

namespace win32gtk {

// One view's nodes as AtkObjects, kept as the mirror tells its changes. A node is exposed when it is not
// hidden and its parent is: the view's root stands for the area itself.
class ViewAccessibility final : public engine::SemanticsMirrorObserver {
 public:
  ViewAccessibility(DrawnAccessibility& owner, HWND hwnd, engine::SemanticsMirror& mirror);
  ~ViewAccessibility();
  ViewAccessibility(const ViewAccessibility&) = delete;
  ViewAccessibility& operator=(const ViewAccessibility&) = delete;

  HWND hwnd() const { return hwnd_; }
  bool shown() const { return shown_; }
  // The view is shown in the frame or not: its nodes come into the area's children or leave them.
  void SetShown(bool shown);
  // The exposed children of `id`, in paint order.
  std::vector<AtkObject*> Children(tk::SemanticsId id) const;
  // The position among the parent's exposed children, or -1 for a node the mirror does not have.
  // For a child of the root it counts across the whole area, not just this view.
  int IndexOf(tk::SemanticsId id) const;
  const tk::SemanticsNode* NodeOf(tk::SemanticsId id) const { return mirror_.Find(id); }
  engine::SemanticsMirror& mirror() const { return mirror_; }
  DrawnAccessibility& owner() const { return owner_; }

  void NodeAdded(const tk::SemanticsNode& node) override;
  void NodeChanged(const tk::SemanticsNode& node) override;
  void NodeRemoved(tk::SemanticsId id) override;
  void FocusChanged(tk::SemanticsId id) override;
  // The view goes with its engine, maybe before its window does.
  void MirrorGone() override;

 private:
  // An entry exists exactly while the node is exposed, so a lookup in entries_ doubles as the test
  // for exposure.
  struct Entry {
    platform::Ref<AtkObject> object;
    // A copy, because NodeChanged needs the old values to tell which properties differ.
    tk::SemanticsNode told;  // as last announced
  };

  bool Exposed(const tk::SemanticsNode& node) const;
  AtkObject* ParentObject(tk::SemanticsId parent) const;
  void Expose(const tk::SemanticsNode& node);
  void Withdraw(tk::SemanticsId id);
  void Announce(const char* signal, tk::SemanticsId id, AtkObject* object) const;

  // The owner and the mirror must both outlive the view: its destructor still detaches from the
  // mirror and asks the owner for indices.
  DrawnAccessibility& owner_;
  HWND hwnd_;
  engine::SemanticsMirror& mirror_;
  bool shown_ = false;
  std::unordered_map<tk::SemanticsId, Entry> entries_;
  // The node last reported as focused. It may have no entry, in which case no object was told.
  tk::SemanticsId focus_ = 0;
};

namespace {

constexpr char kPressAction[] = "press";
constexpr char kPressActionLabel[] = "appuyer";
// The same key must be used to set, clear and look up the DrawnAccessibility on the area widget.
constexpr char kAccessibilityKey[] = "quenlore-drawn-accessibility";

// The instance of every node's AtkObject: a plain back-reference to its view, null once the node left.
struct Node {
  // Must stay the first member: GObject hands out pointers to the instance's start, and InstanceOf
  // casts them straight to Node.
  AtkObject parent_instance;
  ViewAccessibility* view;
  tk::SemanticsId id;
};
struct NodeClass {
  AtkObjectClass parent_class;
};

Node* InstanceOf(gpointer object) { return reinterpret_cast<Node*>(object); }

// Null in two cases: the object was detached from its view, or the mirror no longer has the id.
// Callers treat both as a defunct object.
const tk::SemanticsNode* SemanticsOf(gpointer object) {
  const Node* node = InstanceOf(object);
  return node->view ? node->view->NodeOf(node->id) : nullptr;
}

AtkRole RoleOf(tk::SemanticsRole role) {
  switch (role) {
    case tk::SemanticsRole::kGroup:
      return ATK_ROLE_PANEL;
    case tk::SemanticsRole::kButton:
      return ATK_ROLE_PUSH_BUTTON;
    case tk::SemanticsRole::kText:
      return ATK_ROLE_LABEL;
    case tk::SemanticsRole::kImage:
      return ATK_ROLE_IMAGE;
    case tk::SemanticsRole::kHeading:
      return ATK_ROLE_HEADING;
  }
  return ATK_ROLE_UNKNOWN;
}

gint NodeChildCount(AtkObject* object) {
  const Node* node = InstanceOf(object);
  return node->view ? static_cast<gint>(node->view->Children(node->id).size()) : 0;
}

// ATK's ref_child hands the caller a reference of its own, so the borrowed pointer from Children
// is referenced here. An index out of range gives null.
AtkObject* NodeChild(AtkObject* object, gint index) {
  const Node* node = InstanceOf(object);
  if (!node->view || index < 0) return nullptr;
  const std::vector<AtkObject*> children = node->view->Children(node->id);
  if (static_cast<size_t>(index) >= children.size()) return nullptr;
  return ATK_OBJECT(g_object_ref(children[index]));
}

gint NodeIndex(AtkObject* object) {
  const Node* node = InstanceOf(object);
  return node->view ? node->view->IndexOf(node->id) : -1;
}

AtkStateSet* NodeStates(AtkObject* object) {
  AtkStateSet* states = atk_state_set_new();
  const tk::SemanticsNode* node = SemanticsOf(object);
  // A client may keep its reference after the node is gone; it then sees only the defunct state.
  if (!node) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  // Set without a check, since hidden nodes get no object in the first place.
  for (const AtkStateType state : {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING}) {
    atk_state_set_add_state(states, state);
  }
  if (node->focusable) atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
  if (node->focused) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  if (node->busy) atk_state_set_add_state(states, ATK_STATE_BUSY);
  return states;
}

void NodeClassInit(gpointer klass, gpointer) {
  auto* object_class = ATK_OBJECT_CLASS(klass);
  object_class->get_n_children = NodeChildCount;
  object_class->ref_child = NodeChild;
  object_class->get_index_in_parent = NodeIndex;
  object_class->ref_state_set = NodeStates;
}

// Extents in the pixels of `coords`: the area's own from GTK, the node's bounds scaled down from the
// view's physical pixels.
void NodeExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
  *x = *y = *width = *height = -1;
  // An ATK interface pointer is the instance pointer itself, so InstanceOf works on a component,
  // action or image too. For a defunct object the extents stay at -1.
  const Node* node = InstanceOf(component);
  const tk::SemanticsNode* semantics = SemanticsOf(component);
  if (!semantics) return;
  const DrawnAccessibility& owner = node->view->owner();
  const int scale = owner.Scale();
  // Physical pixels from the parent's corner: a group's, or the area's.
  double left = semantics->bounds.left;
  double top = semantics->bounds.top;
  const tk::SemanticsNode* parent = node->view->NodeOf(semantics->parent);
  gint parent_x = 0;
  gint parent_y = 0;
  // Node bounds are relative to the view, not to the parent group. With scale 2, a node at left
  // 260 in a group at left 200 gets x = (260 - 200) / 2 = 30.
  if (coords == ATK_XY_PARENT && parent && parent->id != tk::SemanticsTree::kRoot) {
    left -= parent->bounds.left;
    top -= parent->bounds.top;
  } else {
    // The view's own place in the area is added before scaling. With scale 2, an origin of 100 and
    // a node at left 60 give x = (60 + 100) / 2 = 80 from the area's left edge.
    const POINT origin = owner.OriginOf(node->view->hwnd());
    left += origin.x;
    top += origin.y;
    gint area_width = 0;
    gint area_height = 0;
    // For a child of the root, parent coordinates already start at the area's corner, so nothing
    // is added. Other coordinate types need the area's own position, which GTK gives in logical
    // pixels and which is therefore added after the division.
    if (coords != ATK_XY_PARENT) {
      atk_component_get_extents(ATK_COMPONENT(owner.area_accessible()), &parent_x, &parent_y, &area_width, &area_height,
                                coords);
    }
  }
  *x = parent_x + static_cast<gint>(left / scale);
  *y = parent_y + static_cast<gint>(top / scale);
  *width = static_cast<gint>(semantics->bounds.width / scale);
  *height = static_cast<gint>(semantics->bounds.height / scale);
}

gboolean NodeGrabFocus(AtkComponent* component) {
  const tk::SemanticsNode* semantics = SemanticsOf(component);
  if (!semantics || !semantics->focusable) return FALSE;
  // Only passes the request on. The focused state is announced when the mirror reports back
  // through FocusChanged.
  InstanceOf(component)->view->mirror().Focus(semantics->id);
  return TRUE;
}

void ComponentInit(gpointer interface, gpointer) {
  auto* component = static_cast<AtkComponentIface*>(interface);
  component->get_extents = NodeExtents;
  component->grab_focus = NodeGrabFocus;
}

// A button that is not pressable at the moment still has the action interface, but reports no
// actions.
gint ActionCount(AtkAction* action) {
  const tk::SemanticsNode* semantics = SemanticsOf(action);
  return semantics && semantics->pressable ? 1 : 0;
}

gboolean DoAction(AtkAction* action, gint index) {
  const tk::SemanticsNode* semantics = SemanticsOf(action);
  if (index != 0 || !semantics || !semantics->pressable) return FALSE;
  InstanceOf(action)->view->mirror().Press(semantics->id);
  return TRUE;
}

const gchar* ActionName(AtkAction* action, gint index) {
  return index == 0 && ActionCount(action) > 0 ? kPressAction : nullptr;
}

const gchar* ActionLabel(AtkAction* action, gint index) {
  // The localized name is for people and is in French; the plain name above stays a fixed
  // identifier.
  return index == 0 && ActionCount(action) > 0 ? kPressActionLabel : nullptr;
}

void ActionInit(gpointer interface, gpointer) {
  auto* action = static_cast<AtkActionIface*>(interface);
  action->get_n_actions = ActionCount;
  action->do_action = DoAction;
  action->get_name = ActionName;
  action->get_localized_name = ActionLabel;
}

const gchar* ImageDescription(AtkImage* image) { return atk_object_get_name(ATK_OBJECT(image)); }

void ImageSize(AtkImage* image, gint* width, gint* height) {
  gint x = 0;
  gint y = 0;
  // The coordinate type affects only the position, so any would do for the size.
  NodeExtents(ATK_COMPONENT(image), &x, &y, width, height, ATK_XY_SCREEN);
}

void ImagePosition(AtkImage* image, gint* x, gint* y, AtkCoordType coords) {
  gint width = 0;
  gint height = 0;
  NodeExtents(ATK_COMPONENT(image), x, y, &width, &height, coords);
}

void ImageInit(gpointer interface, gpointer) {
  auto* image = static_cast<AtkImageIface*>(interface);
  image->get_image_description = ImageDescription;
  image->get_image_size = ImageSize;
  image->get_image_position = ImagePosition;
}

GType NodeType() {
  // A GType name can be registered once per process; the static initializer makes sure of that and
  // keeps the type for later calls.
  static const GType type = [] {
    const GType node = g_type_register_static_simple(ATK_TYPE_OBJECT, "QuenloreSemanticsNode", sizeof(NodeClass),
                                                     NodeClassInit, sizeof(Node), nullptr, GTypeFlags{});
    const GInterfaceInfo component{ComponentInit, nullptr, nullptr};
    g_type_add_interface_static(node, ATK_TYPE_COMPONENT, &component);
    return node;
  }();
  return type;
}

// Buttons press; images describe themselves. Each is a type of its own, so that a node says it has an
// interface only where it means something.
GType NodeTypeWith(const char* name, GType interface, GInterfaceInitFunc init) {
  // No class initializer is needed: GObject copies the parent's class structure, so the functions
  // set by NodeClassInit and the component interface are inherited.
  const GType type =
      g_type_register_static_simple(NodeType(), name, sizeof(NodeClass), nullptr, sizeof(Node), nullptr, GTypeFlags{});
  const GInterfaceInfo info{init, nullptr, nullptr};
  g_type_add_interface_static(type, interface, &info);
  return type;
}

GType TypeOf(tk::SemanticsRole role) {
  // Both types are registered on the first call, whatever role it asks for.
  static const GType button = NodeTypeWith("QuenloreSemanticsButton", ATK_TYPE_ACTION, ActionInit);
  static const GType image = NodeTypeWith("QuenloreSemanticsImage", ATK_TYPE_IMAGE, ImageInit);
  if (role == tk::SemanticsRole::kButton) return button;
  if (role == tk::SemanticsRole::kImage) return image;
  return NodeType();
}

DrawnAccessibility* AccessibilityOf(AtkObject* accessible) {
  // GTK gives null here once the widget is destroyed, and the data is null once the
  // DrawnAccessibility is gone. The area then reports no children.
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  return widget ? static_cast<DrawnAccessibility*>(g_object_get_data(G_OBJECT(widget), kAccessibilityKey)) : nullptr;
}

gint AreaChildCount(AtkObject* accessible) {
  DrawnAccessibility* accessibility = AccessibilityOf(accessible);
  return accessibility ? accessibility->CountChildren() : 0;
}

AtkObject* AreaChild(AtkObject* accessible, gint index) {
  DrawnAccessibility* accessibility = AccessibilityOf(accessible);
  return accessibility ? accessibility->ChildAt(index) : nullptr;
}

void AreaAccessibleClassInit(gpointer klass, gpointer) {
  auto* object_class = ATK_OBJECT_CLASS(klass);
  object_class->get_n_children = AreaChildCount;
  object_class->ref_child = AreaChild;
}

GType AreaAccessibleType() {
  static const GType type = [] {
    GTypeQuery parent{};
    // The subclass adds no fields, so it takes its class and instance sizes from the parent type
    // as registered at run time.
    g_type_query(GTK_TYPE_WIDGET_ACCESSIBLE, &parent);
    return g_type_register_static_simple(GTK_TYPE_WIDGET_ACCESSIBLE, "QuenloreDrawnAreaAccessible", parent.class_size,
                                         AreaAccessibleClassInit, parent.instance_size, nullptr, GTypeFlags{});
  }();
  return type;
}

void AreaClassInit(gpointer klass, gpointer) {
  // Has to happen in class initialization: GTK creates a widget's accessible from the type its
  // class names.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), AreaAccessibleType());
}

GType AreaType() {
  static const GType type = [] {
    GTypeQuery parent{};
    g_type_query(GTK_TYPE_DRAWING_AREA, &parent);
    return g_type_register_static_simple(GTK_TYPE_DRAWING_AREA, "QuenloreDrawnArea", parent.class_size, AreaClassInit,
                                         parent.instance_size, nullptr, GTypeFlags{});
  }();
  return type;
}

}  // namespace

// Returned with a floating reference, as new GTK widgets are; the container it is added to takes
// it over.
GtkWidget* NewDrawnArea() { return GTK_WIDGET(g_object_new(AreaType(), nullptr)); }

ViewAccessibility::ViewAccessibility(DrawnAccessibility& owner, HWND hwnd, engine::SemanticsMirror& mirror)
    : owner_(owner), hwnd_(hwnd), mirror_(mirror) {
  // A node is exposed only if its parent already has an entry, so parents have to come before
  // their children here. shown_ is still false, so nothing is announced on the area yet; SetShown
  // does that later.
  for (const tk::SemanticsNode& node : mirror_.nodes()) NodeAdded(node);
  FocusChanged(mirror_.focus());
  mirror_.SetObserver(this);
}

// Called while the mirror lives: when the frame hears the view's window went, or the mirror says it goes.
ViewAccessibility::~ViewAccessibility() {
  // The order matters. Detaching first stops further callbacks; hiding then announces the removals
  // while the entries still exist to give indices; only then are the objects cut off, since
  // clients may hold references that outlive this view.
  mirror_.SetObserver(nullptr);
  SetShown(false);
  for (auto& [id, entry] : entries_) {
    InstanceOf(entry.object.get())->view = nullptr;
    atk_object_notify_state_change(entry.object.get(), ATK_STATE_DEFUNCT, TRUE);
  }
}

void ViewAccessibility::SetShown(bool shown) {
  if (shown == shown_) return;
  // Announce drops signals for root children while shown_ is false, so removals are sent before
  // the flag changes and additions after it.
  if (!shown) {
    for (AtkObject* child : Children(tk::SemanticsTree::kRoot)) {
      Announce("children-changed::remove", InstanceOf(child)->id, child);
    }
  }
  shown_ = shown;
  if (shown) {
    for (AtkObject* child : Children(tk::SemanticsTree::kRoot)) {
      Announce("children-changed::add", InstanceOf(child)->id, child);
    }
  }
}

// Borrowed pointers, valid while the entries live. Nodes without an entry, such as hidden ones,
// are skipped, so positions here match those IndexOf counts.
std::vector<AtkObject*> ViewAccessibility::Children(tk::SemanticsId id) const {
  std::vector<AtkObject*> children;
  for (const tk::SemanticsNode* node : mirror_.ChildrenOf(id)) {
    if (const auto found = entries_.find(node->id); found != entries_.end())
      children.push_back(found->second.object.get());
  }
  return children;
}

int ViewAccessibility::IndexOf(tk::SemanticsId id) const {
  const tk::SemanticsNode* node = mirror_.Find(id);
  if (!node) return -1;
  // Root children of all shown views share the area's index range, so counting starts after the
  // views before this one. Inside a group it starts at 0.
  int index = node->parent == tk::SemanticsTree::kRoot ? owner_.OffsetOf(this) : 0;
  for (const tk::SemanticsNode* sibling : mirror_.ChildrenOf(node->parent)) {
    if (sibling->id == id) return index;
    if (entries_.contains(sibling->id)) ++index;
  }
  return -1;
}

// The root has no object of its own. A child of a hidden group is left out because that group has
// no entry.
bool ViewAccessibility::Exposed(const tk::SemanticsNode& node) const {
  if (node.hidden || node.id == tk::SemanticsTree::kRoot) return false;
  return node.parent == tk::SemanticsTree::kRoot || entries_.contains(node.parent);
}

AtkObject* ViewAccessibility::ParentObject(tk::SemanticsId parent) const {
  if (parent == tk::SemanticsTree::kRoot) return owner_.area_accessible();
  const auto found = entries_.find(parent);
  return found == entries_.end() ? nullptr : found->second.object.get();
}

// Children-changed on the parent; the area's only while the view is shown there.
void ViewAccessibility::Announce(const char* signal, tk::SemanticsId id, AtkObject* object) const {
  // The index is worked out from the live mirror and entries_, so the node must be present in
  // both: Expose announces after inserting, Withdraw before erasing. If the mirror no longer has
  // the node, nothing is sent.
  const tk::SemanticsNode* node = mirror_.Find(id);
  if (!node || (node->parent == tk::SemanticsTree::kRoot && !shown_)) return;
  if (AtkObject* parent = ParentObject(node->parent)) g_signal_emit_by_name(parent, signal, IndexOf(id), object);
}

void ViewAccessibility::Expose(const tk::SemanticsNode& node) {
  platform::Ref<AtkObject> object(ATK_OBJECT(g_object_new(TypeOf(node.role), nullptr)));
  Node* instance = InstanceOf(object.get());
  // The view and id are set before anything is signalled, so that a listener that queries the
  // object at once gets real answers.
  instance->view = this;
  instance->id = node.id;
  atk_object_set_role(object.get(), RoleOf(node.role));
  atk_object_set_name(object.get(), node.name.c_str());
  atk_object_set_parent(object.get(), ParentObject(node.parent));
  // Kept as a plain pointer because the reference itself moves into entries_ on the next line.
  AtkObject* added = object.get();
  entries_.insert_or_assign(node.id, Entry{std::move(object), node});
  Announce("children-changed::add", node.id, added);
}

void ViewAccessibility::Withdraw(tk::SemanticsId id) {
  const auto found = entries_.find(id);
  if (found == entries_.end()) return;
  Announce("children-changed::remove", id, found->second.object.get());
  if (focus_ == id) focus_ = 0;
  // Holds the object beyond the erase, so that it is still alive for the notification below.
  const platform::Ref<AtkObject> object = std::move(found->second.object);
  entries_.erase(found);
  // Cleared before the notification: a listener that asks for the states in response already finds
  // the object defunct.
  InstanceOf(object.get())->view = nullptr;
  atk_object_notify_state_change(object.get(), ATK_STATE_DEFUNCT, TRUE);
}

void ViewAccessibility::NodeAdded(const tk::SemanticsNode& node) {
  if (Exposed(node)) Expose(node);
}

// A change can also move a node across the exposure boundary. It then gains or loses its object
// here, and only a node exposed before and after has its properties compared.
void ViewAccessibility::NodeChanged(const tk::SemanticsNode& node) {
  const auto found = entries_.find(node.id);
  const bool exposed = Exposed(node);
  if (found == entries_.end()) {
    if (exposed) Expose(node);
    return;
  }
  if (!exposed) {
    Withdraw(node.id);
    return;
  }
  AtkObject* object = found->second.object.get();
  const tk::SemanticsNode before = std::exchange(found->second.told, node);
  if (node.name != before.name) atk_object_set_name(object, node.name.c_str());
  if (node.busy != before.busy) atk_object_notify_state_change(object, ATK_STATE_BUSY, node.busy);
  if (node.focusable != before.focusable) atk_object_notify_state_change(object, ATK_STATE_FOCUSABLE, node.focusable);
}

void ViewAccessibility::NodeRemoved(tk::SemanticsId id) { Withdraw(id); }

void ViewAccessibility::FocusChanged(tk::SemanticsId id) {
  // Repeated reports are ignored, so each real change gives at most one loss and one gain. An id
  // without an entry is remembered but announced to nobody.
  if (id == focus_) return;
  if (const auto old = entries_.find(focus_); old != entries_.end()) {
    atk_object_notify_state_change(old->second.object.get(), ATK_STATE_FOCUSED, FALSE);
  }
  focus_ = id;
  if (const auto now = entries_.find(id); now != entries_.end()) {
    atk_object_notify_state_change(now->second.object.get(), ATK_STATE_FOCUSED, TRUE);
  }
}

void ViewAccessibility::MirrorGone() {
  // The mirror still shows its nodes while it tells: the view leaves the area with them.
  owner_.Forget(this);
}

DrawnAccessibility::DrawnAccessibility(GtkWidget* area, Lister shown) : area_(area), shown_(std::move(shown)) {
  // The ATK class functions receive only the accessible, and reach this object through its widget
  // and this entry.
  g_object_set_data(G_OBJECT(area_), kAccessibilityKey, this);
}

DrawnAccessibility::~DrawnAccessibility() {
  // Cleared first, so that a client reacting to the removals below finds no children instead of a
  // half-destroyed object. All views are hidden before any is freed, since index calculation walks
  // views_.
  g_object_set_data(G_OBJECT(area_), kAccessibilityKey, nullptr);
  for (const auto& view : views_) view->SetShown(false);
  views_.clear();
}

AtkObject* DrawnAccessibility::area_accessible() const { return gtk_widget_get_accessible(area_); }

// At least 1, because NodeExtents divides by it.
int DrawnAccessibility::Scale() const { return std::max(gtk_widget_get_scale_factor(area_), 1); }

POINT DrawnAccessibility::OriginOf(HWND hwnd) const {
  for (const ShownWindow& window : shown_()) {
    if (window.hwnd == hwnd) return POINT{window.rect.left, window.rect.top};
  }
  // Also the answer for a window that is not shown at the moment.
  return POINT{0, 0};
}

// The first ask of an assistive technology: from now on the views keep their mirrors up to date.
void DrawnAccessibility::Start() {
  if (started_) return;
  // Set before the call, because Sync returns at once while it is false.
  started_ = true;
  Sync();
}

void DrawnAccessibility::Sync() {
  if (!started_) return;
  // Gone views leave the area while the others still count for the indices.
  for (const auto& view : views_) {
    if (!IsWindow(view->hwnd())) view->SetShown(false);
  }
  std::erase_if(views_, [](const std::unique_ptr<ViewAccessibility>& view) { return !IsWindow(view->hwnd()); });
  // Dropping dead handles means that a new window given the same handle value is asked afresh.
  std::erase_if(asked_, [](HWND hwnd) { return !IsWindow(hwnd); });
  const std::vector<ShownWindow> shown = shown_();
  for (const ShownWindow& window : shown) {
    // Each window is asked once in its lifetime, even if it had no mirror to give. Views are
    // appended as they answer, so the area's child order follows first appearance, not later
    // stacking.
    if (std::ranges::find(asked_, window.hwnd) != asked_.end()) continue;
    asked_.push_back(window.hwnd);
    // The answer carries a pointer to the window's mirror as an integer, with 0 for a window that
    // has none.
    const LRESULT answer =
        SendMessageW(window.hwnd, WM_GETOBJECT, 0, static_cast<LPARAM>(win32::kSemanticsMirrorObjectId));
    if (answer == 0) continue;
    views_.push_back(
        std::make_unique<ViewAccessibility>(*this, window.hwnd, *reinterpret_cast<engine::SemanticsMirror*>(answer)));
  }
  // New views start out hidden, so this step announces their children as added. Views whose window
  // is missing from the list announce removals; the rest are unchanged.
  for (const auto& view : views_) {
    view->SetShown(std::ranges::any_of(shown, [&](const ShownWindow& window) { return window.hwnd == view->hwnd(); }));
  }
}

void DrawnAccessibility::Forget(ViewAccessibility* view) {
  view->SetShown(false);
  // Destroys the view. MirrorGone calls this from inside that same view, so it must not touch its
  // members afterwards. The window stays in asked_ and is not asked for a mirror again.
  std::erase_if(views_, [view](const std::unique_ptr<ViewAccessibility>& held) { return held.get() == view; });
}

// With two shown views holding 2 and 3 root children, the offset is 0 for the first and 2 for the
// second. Hidden views count for nothing.
int DrawnAccessibility::OffsetOf(const ViewAccessibility* view) const {
  int offset = 0;
  for (const auto& other : views_) {
    if (other.get() == view) break;
    if (other->shown()) offset += static_cast<int>(other->Children(tk::SemanticsTree::kRoot).size());
  }
  return offset;
}

int DrawnAccessibility::CountChildren() {
  // Being asked for children is the sign that an assistive technology is present; without it no
  // window is ever asked for its mirror.
  Start();
  int count = 0;
  for (const auto& view : views_) {
    if (view->shown()) count += static_cast<int>(view->Children(tk::SemanticsTree::kRoot).size());
  }
  return count;
}

AtkObject* DrawnAccessibility::ChildAt(int index) {
  Start();
  for (const auto& view : views_) {
    if (!view->shown()) continue;
    const std::vector<AtkObject*> children = view->Children(tk::SemanticsTree::kRoot);
    if (index >= 0 && static_cast<size_t>(index) < children.size()) return ATK_OBJECT(g_object_ref(children[index]));
    // Makes the index relative to the next view. With views of 2 and 3 children, index 3 fails in
    // the first, becomes 1 and finds the second view's second child. A negative index never
    // matches and ends in null.
    index -= static_cast<int>(children.size());
  }
  return nullptr;
}

}  // namespace win32gtk
