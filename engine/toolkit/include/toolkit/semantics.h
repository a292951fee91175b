// What assistive technologies are told of the view: a tree of nodes (role, name, bounds, action, states)
// drawn from the render tree. The pipeline builds it the first time something asks for it and from then
// on brings it up to date with every painted frame, telling its observer (a platform's bridge) only what
// changed.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/geometry.h"

namespace tk {

class KeyTarget;
class Pipeline;
class RenderObject;

enum class SemanticsRole { kGroup, kButton, kText, kImage, kHeading };

// What a render object says of itself to the tree. Without a role it makes no node: what is below it
// stands in its place. A node of any role but kGroup is a leaf: what is below it is part of it, and its
// name, when it gives none, is the text below it.
struct SemanticsDescription {
  std::optional<SemanticsRole> role;
  std::string name{};
  bool focusable = false;
  bool pressable = false;
  bool busy = false;
  // Nothing below is shown (an opacity of 0): below are hidden nodes, and nothing takes the focus.
  bool hides_below = false;
};

using SemanticsId = int;

struct SemanticsNode {
  SemanticsId id = 0;
  SemanticsId parent = 0;  // 0 for the root, which is the view itself
  SemanticsRole role = SemanticsRole::kGroup;
  std::string name{};
  engine::Rect bounds;     // physical pixels of the view
  bool pressable = false;  // the one action: press
  bool focusable = false;
  bool focused = false;
  bool busy = false;
  bool hidden = false;

  friend bool operator==(const SemanticsNode&, const SemanticsNode&) = default;
};

// What a platform's bridge implements to hear of the tree's changes, on the UI thread, after each frame
// that made them: parents are added before their children and removed after them.
class SemanticsObserver {
 public:
  virtual void NodeAdded(const SemanticsNode& node) = 0;
  virtual void NodeChanged(const SemanticsNode& node) = 0;
  virtual void NodeRemoved(SemanticsId id) = 0;
  // 0: nothing has the focus.
  virtual void FocusChanged(SemanticsId id) = 0;

 protected:
  ~SemanticsObserver() = default;
};

class SemanticsTree {
 public:
  static constexpr SemanticsId kRoot = 1;

  explicit SemanticsTree(Pipeline& pipeline) : pipeline_(pipeline) {}
  SemanticsTree(const SemanticsTree&) = delete;
  SemanticsTree& operator=(const SemanticsTree&) = delete;

  // Depth first in paint order, the root first.
  const std::vector<SemanticsNode>& nodes() const { return nodes_; }
  const SemanticsNode* Find(SemanticsId id) const;
  std::vector<const SemanticsNode*> ChildrenOf(SemanticsId id) const;
  SemanticsId focus() const { return focus_; }
  // One observer at a time (null: none); it is removed before it goes.
  void SetObserver(SemanticsObserver* observer) { observer_ = observer; }

  // What a bridge asks for; false when the node is gone or does not take it.
  bool Press(SemanticsId id);
  bool Focus(SemanticsId id);

 private:
  friend class Pipeline;
  // Takes the render tree as last painted, at `ratio` physical pixels per logical pixel, and tells the
  // observer what differs.
  void Update(RenderObject* root, engine::Size view, double ratio, const KeyTarget* focus);
  // A render object leaves the tree; its node goes with the next update.
  void Forget(const RenderObject* object);
  RenderObject* ObjectOf(SemanticsId id) const;

  Pipeline& pipeline_;
  std::vector<SemanticsNode> nodes_;
  std::unordered_map<const RenderObject*, SemanticsId> ids_;
  std::unordered_map<SemanticsId, RenderObject*> objects_;
  SemanticsId next_id_ = kRoot + 1;
  SemanticsId focus_ = 0;
  SemanticsObserver* observer_ = nullptr;
};

// The objects that take the focus, in the order Tab moves through them: paint order, leaving out
// what is not shown.
std::vector<RenderObject*> FocusOrder(RenderObject* root);

}  // namespace tk
