#include "hote.h"

#include <cstdio>

#include "protocol/window_channel.h"

namespace ui_test {

void Bout::Send(const std::string& canal, std::vector<uint8_t> message, Reply reponse) {
  if (!reponse) reponse = [](std::vector<uint8_t>) {};
  const auto handler = autre_->handlers_.find(canal);
  if (handler == autre_->handlers_.end()) {
    reponse({});
    return;
  }
  // A copy: the handler may replace itself while it runs.
  Handler appel = handler->second;
  appel(std::move(message), std::move(reponse));
}

void Bout::SetHandler(const std::string& canal, Handler handler) {
  if (handler) {
    handlers_[canal] = std::move(handler);
  } else {
    handlers_.erase(canal);
  }
}

Hote::Hote(engine::Size vue) : harness_(vue, 1.0, &ui_), canal_(hote_, protocol::kWindowChannel) {
  ui_.Relier(hote_);
  hote_.Relier(ui_);
  canal_.SetMethodCallHandler([this](const engine::MethodCall& appel, std::unique_ptr<engine::MethodResult> reponse) {
    appels_.push_back({harness_.now(), appel.method, appel.arguments});
    reponse->Success(engine::Value());
  });
}

// The tree goes with the harness; whatever it might still send finds no host.
Hote::~Hote() { canal_.SetMethodCallHandler(nullptr); }

void Hote::AllerA(double cible) { harness_.Pump(cible - ms()); }

void Hote::Etat(const std::string& evenement) {
  canal_.InvokeMethod("etat", engine::ValueMap{{"evenement", evenement}});
}

std::string Hote::Appeler(const std::string& methode, engine::Value argument) {
  std::string reponse = "pas de reponse";
  canal_.InvokeMethod(
      methode, std::move(argument),
      std::make_unique<engine::MethodResultFunctions>(
          [&](engine::Value valeur) { reponse = valeur.IsNull() ? "succes" : "succes " + Ecrire(valeur); },
          [&](std::string code, std::string, engine::Value) { reponse = "erreur " + code; },
          [&] { reponse = "non implemente"; }));
  return reponse;
}

std::vector<std::string> Hote::Journal() const {
  std::vector<std::string> lignes;
  for (const Appel& appel : appels_) {
    std::string ligne = std::to_string(appel.temps / 1000) + " " + appel.methode;
    if (!appel.argument.IsNull()) ligne += " " + Ecrire(appel.argument);
    lignes.push_back(ligne);
  }
  return lignes;
}

std::string Ecrire(const engine::Value& valeur) {
  if (valeur.IsNull()) return "null";
  if (const auto b = valeur.AsBool()) return *b ? "true" : "false";
  if (const auto n = valeur.AsInteger()) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(*n));
    return hex;
  }
  if (const std::string* texte = valeur.AsString()) return *texte;
  if (const engine::ValueMap* table = valeur.AsMap()) {
    std::string texte = "{";
    for (const auto& [cle, v] : *table) texte += (texte.size() > 1 ? ", " : "") + Ecrire(cle) + ": " + Ecrire(v);
    return texte + "}";
  }
  return "?";
}

}  // namespace ui_test
