// Models that tell their listeners when they change.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/widget.h"

namespace tk {

class Notifier {
 public:
  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;
  virtual ~Notifier() = default;

  // Returns an id for RemoveListener; 0 once disposed (nothing is added).
  int AddListener(std::function<void()> listener);
  void RemoveListener(int id);
  // Calls the listeners registered when it starts, in order; one removed meanwhile is not called,
  // and a listener may remove itself or others, or add some (called from the next Notify).
  void Notify();
  // Drops every listener; the model takes no more.
  void Dispose();
  bool disposed() const { return disposed_; }

 private:
  using Listener = std::shared_ptr<const std::function<void()>>;
  std::vector<std::pair<int, Listener>> listeners_;
  int next_id_ = 1;
  bool disposed_ = false;
};

// Rebuilds with `build` whenever the notifier notifies. The notifier must outlive the widget's element.
class NotifierBuilder final : public StatefulWidget {
 public:
  NotifierBuilder(Notifier& notifier, std::function<WidgetPtr(BuildContext&)> build)
      : notifier(notifier), build(std::move(build)) {}
  std::unique_ptr<StateBase> CreateState() const override;

  Notifier& notifier;
  std::function<WidgetPtr(BuildContext&)> build;
};

}  // namespace tk
