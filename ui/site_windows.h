// The site model bound to the host through the window channel: it sends the host its commands and turns
// the host's "etat" reports into flag changes.
#pragma once

#include <memory>
#include <string>

#include "engine/color.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "protocol/window_channel.h"
#include "site.h"

namespace ui {

// Starts the web view at adresseDepart as soon as it is made. Replies are never looked at; a call that
// fails is written to standard error and not retried.
class SiteWindows final : public Site {
 public:
  // `messenger` must outlive the model.
  explicit SiteWindows(engine::BinaryMessenger& messenger);
  // The handler goes with the model, so a late report finds nobody rather than a dead object.
  ~SiteWindows() override;

  // Shows the waiting form at once, then asks the host to load the page again; the outcome comes
  // later as a report.
  void recharger();
  void montrerSite(bool visible);
  void couleurFenetre(engine::Color couleur);
  // Opens an address outside the application, in the user's browser.
  void ouvrirDehors(const std::string& adresse);

 private:
  void recu(const engine::MethodCall& appel, std::unique_ptr<engine::MethodResult> reponse);
  void Envoyer(const std::string& methode, engine::Value argument);

  engine::MethodChannel canal_;
};

}  // namespace ui
