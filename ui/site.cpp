/*
 * Gives up on a page that has not reported, and notifies listeners only until the model is
 * disposed.
 */
#include "site.h"

namespace ui {

void Site::signaler() {
  if (!libere()) Notify();
}

void Site::abandonner() {
  if (pret_ || horsLigne_) return;
  horsLigne_ = true;
  rechargeEnCours_ = false;
  signaler();
}

void Site::reculer(const std::function<void(bool recule)>& reponse) { reponse(false); }

void Site::dispose() { Dispose(); }

}  // namespace ui
