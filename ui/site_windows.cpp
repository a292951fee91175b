#include "site_windows.h"

#include <cstdint>
#include <iostream>

#include "marque.h"

namespace ui {

using engine::Value;

SiteWindows::SiteWindows(engine::BinaryMessenger& messenger) : canal_(messenger, kCanalFenetre) {
  canal_.SetMethodCallHandler([this](const engine::MethodCall& appel, std::unique_ptr<engine::MethodResult> reponse) {
    recu(appel, std::move(reponse));
  });
  // Every report that answers the start finds the handler in place.
  Envoyer("demarrer", engine::ValueMap{{"adresse", adresseDepart}, {"agent", kAgent}});
}

SiteWindows::~SiteWindows() { canal_.SetMethodCallHandler(nullptr); }

void SiteWindows::recharger() {
  horsLigne_ = false;
  rechargeEnCours_ = true;
  signaler();
  Envoyer("recharger", Value());
}

void SiteWindows::montrerSite(bool visible) { Envoyer("afficherSite", visible); }

// Opaque colours are above the 32-bit signed range: they leave as 64-bit integers, never negative.
void SiteWindows::couleurFenetre(engine::Color couleur) {
  Envoyer("couleurTitre", static_cast<std::int64_t>(couleur.Argb()));
}

void SiteWindows::ouvrirDehors(const std::string& adresse) { Envoyer("ouvrirDehors", adresse); }

void SiteWindows::recu(const engine::MethodCall& appel, std::unique_ptr<engine::MethodResult> reponse) {
  if (appel.method != "etat") {
    reponse->Success(Value());
    return;
  }
  const engine::ValueMap vide;
  const engine::ValueMap* arguments = appel.arguments.IsNull() ? &vide : appel.arguments.AsMap();
  if (!arguments) {
    reponse->Error("type", "\"etat\" attend une table", Value());
    return;
  }
  const Value* evenement = arguments->Find("evenement");
  const std::string* nom = evenement ? evenement->AsString() : nullptr;
  if (nom && *nom == "pret") {
    pret_ = true;
    horsLigne_ = false;
    rechargeEnCours_ = false;
  } else if (nom && *nom == "horsLigne") {
    horsLigne_ = true;
    rechargeEnCours_ = false;
    pret_ = false;
  } else if (nom && *nom == "composantAbsent") {
    composantAbsent_ = true;
  }
  signaler();
  reponse->Success(Value());
}

// The reply matters only when it is a failure, which nobody waits for: it is logged.
void SiteWindows::Envoyer(const std::string& methode, engine::Value argument) {
  auto journal = [methode](const std::string& raison) {
    std::cerr << kCanalFenetre << ": \"" << methode << "\" a échoué: " << raison << '\n';
  };
  canal_.InvokeMethod(methode, std::move(argument),
                      std::make_unique<engine::MethodResultFunctions>(
                          nullptr,
                          [journal](std::string code, std::string message, Value) { journal(code + " " + message); },
                          [journal] { journal("personne ne répond"); }));
}

}  // namespace ui
