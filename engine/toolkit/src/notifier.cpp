/*
 * Calls registered listeners on demand, and rebuilds a widget whenever its notifier does so.
 * Notifier hands out ids for removal; NotifierBuilderState registers a callback that calls
 * SetState, moves it when the widget names another notifier, and removes it on disposal.
 */
#include "toolkit/notifier.h"

#include <algorithm>

namespace tk {

int Notifier::AddListener(std::function<void()> listener) {
  // After Dispose nothing is stored and 0 is returned.
  if (disposed_) return 0;
  const int id = next_id_++;
  listeners_.emplace_back(id, std::make_shared<const std::function<void()>>(std::move(listener)));
  return id;
}

void Notifier::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void Notifier::Notify() {
  // Each call holds its listener, so one removed while it runs stays alive until it returns.
  std::vector<int> ids;
  // Working from a copy of the ids lets listeners add or remove others: added ones wait for the
  // next call, removed ones are skipped.
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (int id : ids) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(), [id](const auto& entry) { return entry.first == id; });
    if (it == listeners_.end()) continue;
    const Listener listener = it->second;
    (*listener)();
  }
}

void Notifier::Dispose() {
  listeners_.clear();
  disposed_ = true;
}

namespace {

class NotifierBuilderState final : public State<NotifierBuilder> {
 public:
  void InitState() override { Listen(); }

  void DidUpdateWidget(const Widget&) override {
    if (notifier_ == &widget().notifier) return;
    // notifier_ still points at the old notifier, which must be alive for this call; the widget
    // already names the new one.
    notifier_->RemoveListener(id_);
    Listen();
  }

  void Dispose() override { notifier_->RemoveListener(id_); }

  WidgetPtr Build(BuildContext& context) override { return widget().build(context); }

 private:
  void Listen() {
    notifier_ = &widget().notifier;
    id_ = notifier_->AddListener([this] { SetState(); });
  }

  Notifier* notifier_ = nullptr;
  int id_ = 0;
};

}  // namespace

std::unique_ptr<StateBase> NotifierBuilder::CreateState() const { return std::make_unique<NotifierBuilderState>(); }

}  // namespace tk
