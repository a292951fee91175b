// The UI layer's model of the hosted page: whether it is ready, offline, being retried, or cannot be
// shown because the web view's runtime is missing.
#pragma once

#include <functional>

#include "toolkit/notifier.h"

namespace ui {

// Invariants: pret and horsLigne are never both true, and horsLigne is false while rechargeEnCours.
class Site : public tk::Notifier {
 public:
  bool pret() const { return pret_; }
  bool horsLigne() const { return horsLigne_; }
  bool rechargeEnCours() const { return rechargeEnCours_; }
  bool composantAbsent() const { return composantAbsent_; }
  bool libere() const { return disposed(); }

  // Tells the listeners, unless the model has been disposed.
  void signaler();
  // The give-up: a page that has reported neither way by now counts as offline.
  void abandonner();
  // Asks the page to go back one step and answers whether it did; the page's own history is not
  // driven from here, so the answer is always no, given at once.
  void reculer(const std::function<void(bool recule)>& reponse);
  // Stops notifying. Events that arrive later still change the flags.
  void dispose();

 protected:
  Site() = default;

  bool pret_ = false;
  bool horsLigne_ = false;
  bool rechargeEnCours_ = false;
  bool composantAbsent_ = false;
};

}  // namespace ui
