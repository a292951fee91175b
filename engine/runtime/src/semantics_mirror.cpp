#include "engine/semantics_mirror.h"

#include <utility>

namespace engine {

// The observer may still read the mirror while it is told; it lets go of it before it returns.
SemanticsMirror::~SemanticsMirror() {
  if (SemanticsMirrorObserver* observer = std::exchange(observer_, nullptr)) observer->MirrorGone();
}

const tk::SemanticsNode* SemanticsMirror::Find(tk::SemanticsId id) const {
  for (const tk::SemanticsNode& node : nodes_) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

std::vector<const tk::SemanticsNode*> SemanticsMirror::ChildrenOf(tk::SemanticsId id) const {
  std::vector<const tk::SemanticsNode*> children;
  for (const tk::SemanticsNode& node : nodes_) {
    if (node.parent == id && node.id != tk::SemanticsTree::kRoot) children.push_back(&node);
  }
  return children;
}

void SemanticsMirror::Apply(SemanticsBatch batch) {
  using Kind = SemanticsBatch::Kind;
  // Removed nodes are told while the mirror still shows them, as the tree tells them; the rest once it
  // shows the frame's nodes, so that what is told can be found.
  for (const SemanticsBatch::Notice& notice : batch.notices) {
    if (notice.kind == Kind::kRemoved && observer_) observer_->NodeRemoved(notice.id);
  }
  nodes_ = std::move(batch.nodes);
  for (const SemanticsBatch::Notice& notice : batch.notices) {
    if (notice.kind == Kind::kFocus) focus_ = notice.id;
    if (!observer_) continue;
    switch (notice.kind) {
      case Kind::kAdded:
        observer_->NodeAdded(notice.node);
        break;
      case Kind::kChanged:
        observer_->NodeChanged(notice.node);
        break;
      case Kind::kFocus:
        observer_->FocusChanged(notice.id);
        break;
      case Kind::kRemoved:
        break;
    }
  }
}

void SemanticsFeed::Restart(const tk::SemanticsTree& tree) {
  notices_.clear();
  for (auto id = sent_.rbegin(); id != sent_.rend(); ++id) NodeRemoved(*id);
  for (const tk::SemanticsNode& node : tree.nodes()) NodeAdded(node);
  FocusChanged(tree.focus());
}

bool SemanticsFeed::Take(const tk::SemanticsTree& tree, SemanticsBatch& batch) {
  if (notices_.empty()) return false;
  batch.notices = std::exchange(notices_, {});
  batch.nodes = tree.nodes();
  sent_.clear();
  for (const tk::SemanticsNode& node : batch.nodes) sent_.push_back(node.id);
  return true;
}

void SemanticsFeed::NodeAdded(const tk::SemanticsNode& node) {
  notices_.push_back({SemanticsBatch::Kind::kAdded, node, node.id});
}

void SemanticsFeed::NodeChanged(const tk::SemanticsNode& node) {
  notices_.push_back({SemanticsBatch::Kind::kChanged, node, node.id});
}

void SemanticsFeed::NodeRemoved(tk::SemanticsId id) { notices_.push_back({SemanticsBatch::Kind::kRemoved, {}, id}); }

void SemanticsFeed::FocusChanged(tk::SemanticsId id) { notices_.push_back({SemanticsBatch::Kind::kFocus, {}, id}); }

}  // namespace engine
