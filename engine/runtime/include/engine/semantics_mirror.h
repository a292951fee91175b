// The view's semantics tree as the main thread sees it, for the platforms' accessibility bridges: the
// UI thread sends each painted frame's differences over as one batch, in order, and the mirror applies
// them and tells its one observer. What a bridge asks of the tree (press, focus) goes to the UI thread.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/semantics.h"

namespace engine {

enum class SemanticsAction { kPress, kFocus };

// One frame's differences, as the tree told them, and the nodes it shows after them.
struct SemanticsBatch {
  enum class Kind { kAdded, kChanged, kRemoved, kFocus };
  struct Notice {
    Kind kind;
    tk::SemanticsNode node;  // kAdded and kChanged
    tk::SemanticsId id;      // kRemoved and kFocus
  };
  std::vector<Notice> notices;
  std::vector<tk::SemanticsNode> nodes;
};

// What a bridge implements to hear of the mirror: the tree's notices, and the mirror going with the view,
// which may be before the presenter hears the view's window went.
class SemanticsMirrorObserver : public tk::SemanticsObserver {
 public:
  virtual void MirrorGone() = 0;

 protected:
  ~SemanticsMirrorObserver() = default;
};

// Main thread only. Empty until the first batch, which adds every node the tree has.
class SemanticsMirror {
 public:
  // `act` carries a bridge's wish to the UI thread; it is not called once the engine is gone.
  explicit SemanticsMirror(std::function<void(SemanticsAction, tk::SemanticsId)> act) : act_(std::move(act)) {}
  ~SemanticsMirror();
  SemanticsMirror(const SemanticsMirror&) = delete;
  SemanticsMirror& operator=(const SemanticsMirror&) = delete;

  // Depth first in paint order, the root first.
  const std::vector<tk::SemanticsNode>& nodes() const { return nodes_; }
  const tk::SemanticsNode* Find(tk::SemanticsId id) const;
  std::vector<const tk::SemanticsNode*> ChildrenOf(tk::SemanticsId id) const;
  tk::SemanticsId focus() const { return focus_; }
  // One observer at a time (null: none); it is removed before it goes. A removed node is told while the
  // mirror still shows it; added and changed nodes and the focus once it shows the frame's nodes.
  void SetObserver(SemanticsMirrorObserver* observer) { observer_ = observer; }

  // Asked of the tree on the UI thread; what it does comes back with a later batch.
  void Press(tk::SemanticsId id) { act_(SemanticsAction::kPress, id); }
  void Focus(tk::SemanticsId id) { act_(SemanticsAction::kFocus, id); }

  void Apply(SemanticsBatch batch);

 private:
  std::function<void(SemanticsAction, tk::SemanticsId)> act_;
  std::vector<tk::SemanticsNode> nodes_;
  tk::SemanticsId focus_ = 0;
  SemanticsMirrorObserver* observer_ = nullptr;
};

// The UI thread's observer of the real tree: it gathers what a frame changed into a batch.
class SemanticsFeed final : public tk::SemanticsObserver {
 public:
  // Another tree, or the first: what the mirror was sent goes, and everything `tree` shows comes.
  void Restart(const tk::SemanticsTree& tree);
  // The batch gathered since the last, with `tree`'s nodes as they are now; empty when nothing changed.
  bool Take(const tk::SemanticsTree& tree, SemanticsBatch& batch);

  void NodeAdded(const tk::SemanticsNode& node) override;
  void NodeChanged(const tk::SemanticsNode& node) override;
  void NodeRemoved(tk::SemanticsId id) override;
  void FocusChanged(tk::SemanticsId id) override;

 private:
  std::vector<SemanticsBatch::Notice> notices_;
  std::vector<tk::SemanticsId> sent_;  // the nodes of the last batch taken
};

}  // namespace engine
