/*
 * Turns the render tree into a flat list of semantics nodes and tells an observer what changed
 * since the last update. Update walks the tree parent first, gives each object with a role a
 * lasting id, compares the new list with the stored one, and only then replaces it. Press and
 * Focus work on that stored list, so they answer for the last update, not for the tree as it is
 * now. FocusOrder walks the tree afresh and needs no update.
 */
#include "toolkit/semantics.h"

#include <unordered_set>

#include "toolkit/pipeline.h"
#include "toolkit/render_object.h"

namespace tk {
namespace {

SemanticsDescription DescriptionOf(const RenderObject& object) {
  SemanticsDescription description;
  object.DescribeSemantics(description);
  return description;
}

// A leaf without a name of its own is named by what it shows: a button by its label.
void AppendTextBelow(const RenderObject& object, std::string& text) {
  for (const RenderObject* child : object.children()) {
    const SemanticsDescription description = DescriptionOf(*child);
    if (description.role == SemanticsRole::kText && !description.name.empty()) {
      if (!text.empty()) text += ' ';
      text += description.name;
    }
    AppendTextBelow(*child, text);
  }
}

// Tree order, parent before children. An object that hides what is below it can still take its own
// place in the order; only its descendants are left out.
void CollectFocusable(RenderObject* object, std::vector<RenderObject*>& order) {
  const SemanticsDescription description = DescriptionOf(*object);
  if (description.focusable) order.push_back(object);
  if (description.hides_below) return;
  for (RenderObject* child : object->children()) CollectFocusable(child, order);
}

// The nodes of one update, with the render objects they stand for.
struct Collected {
  std::vector<SemanticsNode> nodes;
  std::unordered_map<SemanticsId, RenderObject*> objects;
  SemanticsId focus = 0;
};

}  // namespace

std::vector<RenderObject*> FocusOrder(RenderObject* root) {
  std::vector<RenderObject*> order;
  if (root) CollectFocusable(root, order);
  return order;
}

const SemanticsNode* SemanticsTree::Find(SemanticsId id) const {
  for (const SemanticsNode& node : nodes_) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

std::vector<const SemanticsNode*> SemanticsTree::ChildrenOf(SemanticsId id) const {
  std::vector<const SemanticsNode*> children;
  for (const SemanticsNode& node : nodes_) {
    // The root is excluded by id, so it cannot turn up as its own child whatever its parent field
    // holds.
    if (node.parent == id && node.id != kRoot) children.push_back(&node);
  }
  return children;
}

RenderObject* SemanticsTree::ObjectOf(SemanticsId id) const {
  const auto found = objects_.find(id);
  return found == objects_.end() ? nullptr : found->second;
}

// The node tells whether pressing is allowed and the object carries it out; both must be there.
// After Forget the node stays listed until the next update, but the missing object makes this
// return false.
bool SemanticsTree::Press(SemanticsId id) {
  const SemanticsNode* node = Find(id);
  RenderObject* object = ObjectOf(id);
  if (!node || !object || !node->pressable || node->hidden) return false;
  object->Activate();
  return true;
}

bool SemanticsTree::Focus(SemanticsId id) {
  const SemanticsNode* node = Find(id);
  // An unknown id gives a null object, and dynamic_cast turns null into null, so the check below
  // covers that case too.
  auto* target = dynamic_cast<KeyTarget*>(ObjectOf(id));
  if (!node || !target || !node->focusable || node->hidden) return false;
  pipeline_.SetFocus(target);
  return true;
}

// Ids are keyed by address, so an object must be forgotten when it is destroyed; otherwise a new
// one at the same address would inherit its id.
void SemanticsTree::Forget(const RenderObject* object) {
  const auto found = ids_.find(object);
  if (found == ids_.end()) return;
  objects_.erase(found->second);
  ids_.erase(found);
}

void SemanticsTree::Update(RenderObject* root, engine::Size view, double ratio, const KeyTarget* focus) {
  Collected fresh;
  SemanticsNode root_node;
  root_node.id = kRoot;
  root_node.bounds = {0, 0, view.width * ratio, view.height * ratio};
  fresh.nodes.push_back(std::move(root_node));
  // Null when nothing has focus or the target is not a render object; no node is then marked
  // focused and the focus id stays 0.
  const auto* focus_object = dynamic_cast<const RenderObject*>(focus);
  const auto collect = [&](auto& self, RenderObject* object, SemanticsId parent, bool hidden) -> void {
    SemanticsDescription description = DescriptionOf(*object);
    SemanticsId parent_below = parent;
    if (description.role) {
      // An object seen before keeps its id, and next_id_ moves on only when a new entry was made.
      // That lets the comparison below match nodes across updates.
      auto [entry, added] = ids_.try_emplace(object, next_id_);
      if (added) ++next_id_;
      const SemanticsId id = entry->second;
      if (*description.role != SemanticsRole::kGroup && description.name.empty()) {
        AppendTextBelow(*object, description.name);
      }
      const Offset origin = object->OriginInView();
      const Size size = object->size();
      SemanticsNode node;
      node.id = id;
      node.parent = parent;
      node.role = *description.role;
      node.name = std::move(description.name);
      node.bounds = {origin.dx * ratio, origin.dy * ratio, size.width * ratio, size.height * ratio};
      node.pressable = description.pressable;
      node.focusable = description.focusable;
      node.focused = object == focus_object;
      node.busy = description.busy;
      node.hidden = hidden;
      if (node.focused) fresh.focus = id;
      fresh.nodes.push_back(std::move(node));
      fresh.objects[id] = object;
      // Only groups have nodes below them; any other role ends the walk here, its text already
      // gathered into the name. An object without a role adds no node, and its children attach to
      // the nearest group above.
      if (*description.role != SemanticsRole::kGroup) return;
      parent_below = id;
    }
    for (RenderObject* child : object->children()) self(self, child, parent_below, hidden || description.hides_below);
  };
  if (root) collect(collect, root, kRoot, false);

  if (observer_) {
    std::unordered_set<SemanticsId> kept;
    for (const SemanticsNode& node : fresh.nodes) kept.insert(node.id);
    std::unordered_map<SemanticsId, const SemanticsNode*> before;
    // Parents come before children in the list, so going backwards reports a removed child before
    // its removed parent. The map points into nodes_, which must stay untouched until the notices
    // are done.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
      before[it->id] = &*it;
      if (!kept.contains(it->id)) observer_->NodeRemoved(it->id);
    }
    for (const SemanticsNode& node : fresh.nodes) {
      const auto old = before.find(node.id);
      if (old == before.end()) {
        observer_->NodeAdded(node);
      } else if (*old->second != node) {
        observer_->NodeChanged(node);
      }
    }
    if (fresh.focus != focus_) observer_->FocusChanged(fresh.focus);
  }
  nodes_ = std::move(fresh.nodes);
  objects_ = std::move(fresh.objects);
  focus_ = fresh.focus;
}

}  // namespace tk
