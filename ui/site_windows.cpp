#include "site_windows.h"

#include <cstdint>
#include <iostream>
#include <optional>

#include "marque.h"

namespace ui {

using engine::Value;
using protocol::PageEvent;
namespace key = protocol::key;
namespace method = protocol::method;

namespace {

// The web view adds it to its own agent, so the site can tell the program from a browser.
constexpr const char* kAgent = "QuenloreTesseApp/" QT_APP_VERSION;

}  // namespace

SiteWindows::SiteWindows(engine::BinaryMessenger& messenger) : canal_(messenger, protocol::kWindowChannel) {
  canal_.SetMethodCallHandler([this](const engine::MethodCall& appel, std::unique_ptr<engine::MethodResult> reponse) {
    recu(appel, std::move(reponse));
  });
  // Every report that answers the start finds the handler in place.
  Envoyer(method::kDemarrer, engine::ValueMap{{key::kAdresse, adresseDepart}, {key::kAgent, kAgent}});
}

SiteWindows::~SiteWindows() { canal_.SetMethodCallHandler(nullptr); }

void SiteWindows::recharger() {
  horsLigne_ = false;
  rechargeEnCours_ = true;
  signaler();
  Envoyer(method::kRecharger, Value());
}

void SiteWindows::montrerSite(bool visible) { Envoyer(method::kAfficherSite, visible); }

// Opaque colours are above the 32-bit signed range: they leave as 64-bit integers, never negative.
void SiteWindows::couleurFenetre(engine::Color couleur) {
  Envoyer(method::kCouleurTitre, static_cast<std::int64_t>(couleur.Argb()));
}

void SiteWindows::ouvrirDehors(const std::string& adresse) { Envoyer(method::kOuvrirDehors, adresse); }

void SiteWindows::recu(const engine::MethodCall& appel, std::unique_ptr<engine::MethodResult> reponse) {
  if (appel.method != method::kEtat) {
    reponse->Success(Value());
    return;
  }
  const engine::ValueMap vide;
  const engine::ValueMap* arguments = appel.arguments.IsNull() ? &vide : appel.arguments.AsMap();
  if (!arguments) {
    reponse->Error("type", "\"etat\" attend une table", Value());
    return;
  }
  const Value* evenement = arguments->Find(key::kEvenement);
  const std::string* nom = evenement ? evenement->AsString() : nullptr;
  const std::optional<PageEvent> etat = nom ? protocol::PageEventNamed(*nom) : std::nullopt;
  if (etat == PageEvent::kPret) {
    pret_ = true;
    horsLigne_ = false;
    rechargeEnCours_ = false;
  } else if (etat == PageEvent::kHorsLigne) {
    horsLigne_ = true;
    rechargeEnCours_ = false;
    pret_ = false;
  } else if (etat == PageEvent::kComposantAbsent) {
    composantAbsent_ = true;
  }
  signaler();
  reponse->Success(Value());
}

// The reply matters only when it is a failure, which nobody waits for: it is logged.
void SiteWindows::Envoyer(const std::string& methode, engine::Value argument) {
  auto journal = [methode](const std::string& raison) {
    std::cerr << protocol::kWindowChannel << ": \"" << methode << "\" a échoué: " << raison << '\n';
  };
  canal_.InvokeMethod(methode, std::move(argument),
                      std::make_unique<engine::MethodResultFunctions>(
                          nullptr,
                          [journal](const std::string& code, const std::string& message, const Value&) {
                            journal(code + " " + message);
                          },
                          [journal] { journal("personne ne répond"); }));
}

}  // namespace ui
