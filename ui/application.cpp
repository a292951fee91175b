#include "application.h"

#include <optional>
#include <string>
#include <vector>

#include "durees.h"
#include "ecrans.h"
#include "engine/curves.h"
#include "engine/runtime.h"
#include "marque.h"
#include "ouverture.h"
#include "site_windows.h"
#include "toolkit/animated_opacity.h"
#include "toolkit/back_handler.h"
#include "toolkit/layout.h"
#include "toolkit/messages.h"

namespace ui {
namespace {

using engine::Color;
using engine::Micros;
using engine::Timer;
using tk::Make;
using tk::WidgetPtr;

constexpr Micros kLent = 9'000'000;
constexpr Micros kAbandon = 25'000'000;
constexpr Micros kRelance = 6'000'000;
constexpr Micros kDoubleRetour = 2'000'000;

constexpr const char* kPageWebView2 = "https://developer.microsoft.com/microsoft-edge/webview2/";
constexpr const char* kConnexionLente = "Connexion lente… on continue d’essayer";
constexpr const char* kQuitter = "Appuyez encore sur Retour pour quitter Quenlore Tesse";

class AccueilState final : public tk::State<Accueil> {
 public:
  void InitState() override {
    site_ = std::make_unique<SiteWindows>(engine::Runtime::Current().Messenger());
    ecoute_ = site_->AddListener([this] { maj(); });
    minuteurs_.push_back(Timer::Once(kIntro, [this] { maj([this] { introJouee_ = true; }); }));
    minuteurs_.push_back(Timer::Once(kLent, [this] { maj([this] { lent_ = true; }); }));
    minuteurs_.push_back(Timer::Once(kAbandon, [this] { site_->abandonner(); }));
  }

  // The fade's task is left to die with this object; maj ignores it if it fires in between.
  void Dispose() override {
    for (auto& minuteur : minuteurs_) minuteur->Cancel();
    if (relance_) relance_->Cancel();
    site_->RemoveListener(ecoute_);
    site_->dispose();
  }

  WidgetPtr Build(tk::BuildContext&) override {
    std::vector<WidgetPtr> couches{Make<tk::ColoredBox>(couleurs::kPage), Avis()};
    if (!ouvertureFinie_) {
      // Once it starts fading, presses go through to the notice screen beneath.
      couches.push_back(
          Make<tk::AnimatedOpacity>(sortie_ ? 0 : 1, kFondu, engine::curves::kEaseOut, Ouvrir(), sortie_));
    }
    return Make<tk::BackHandler>([this] { retour(); }, Make<tk::Stack>(std::move(couches)));
  }

 private:
  // Waiting for the network: offline, or a retry under way that has not brought the page back.
  bool attenteReseau() const {
    if (site_->horsLigne()) return true;
    if (site_->rechargeEnCours()) return !site_->pret();
    return false;
  }

  // Every change of this screen goes through here.
  void maj(const std::function<void()>& changement = nullptr) {
    if (!mounted()) return;
    SetState(changement);
    if (!sortie_ && introJouee_ && (site_->pret() || site_->horsLigne() || site_->composantAbsent())) {
      sortie_ = true;
      fondu_ = Timer::Once(kFondu, [this] { maj([this] { ouvertureFinie_ = true; }); });
    }
    if (site_->horsLigne() && !relance_) {
      relance_ = Timer::Every(kRelance, [this] {
        if (site_->horsLigne() && !site_->rechargeEnCours()) site_->recharger();
      });
    } else if (site_->pret() && relance_) {
      relance_.reset();
    }
    fenetreWindows();
  }

  // The host hears only of what changed.
  void fenetreWindows() {
    const bool visible = ouvertureFinie_ && site_->pret() && !attenteReseau() && !site_->composantAbsent();
    if (visible != siteAffiche_) {
      siteAffiche_ = visible;
      site_->montrerSite(visible);
    }
    if (visible) {
      // The host colours the title bar from the page meanwhile; ours goes out again once it is hidden.
      couleurEnvoyee_.reset();
      return;
    }
    const Color couleur = ouvertureFinie_ ? couleurs::kPage : couleurs::kNuit;
    if (couleur != couleurEnvoyee_) {
      couleurEnvoyee_ = couleur;
      site_->couleurFenetre(couleur);
    }
  }

  void retour() {
    site_->reculer([this](bool recule) {
      if (recule) return;
      const Micros maintenant = engine::Runtime::Current().Now();
      if (dernierRetour_ && maintenant - *dernierRetour_ < kDoubleRetour) {
        tk::CloseApplication();
        return;
      }
      dernierRetour_ = maintenant;
      if (!mounted()) return;
      if (tk::MessageHost* messages = tk::MessagesOf(context())) {
        messages->Dismiss();
        messages->Show(kQuitter, kDoubleRetour);
      }
    });
  }

  WidgetPtr Avis() const {
    if (ouvertureFinie_ || sortie_) {
      SiteWindows* site = site_.get();
      if (site->composantAbsent()) return Make<EcranComposantAbsent>([site] { site->ouvrirDehors(kPageWebView2); });
      if (attenteReseau()) return Make<EcranHorsLigne>(site->rechargeEnCours(), [site] { site->recharger(); });
    }
    // Keeps the opening screen's slot in the stack, so its fade survives the notice coming and going.
    return Make<tk::SizedBox>(std::nullopt, std::nullopt);
  }

  WidgetPtr Ouvrir() const {
    const bool pret = site_->pret();
    std::optional<std::string> message;
    if (lent_ && !pret) message = kConnexionLente;
    return Make<Ouverture>(introJouee_ && !pret, std::move(message));
  }

  std::unique_ptr<SiteWindows> site_;
  int ecoute_ = 0;
  bool introJouee_ = false;
  bool sortie_ = false;
  bool ouvertureFinie_ = false;
  bool lent_ = false;
  bool siteAffiche_ = false;
  std::optional<Color> couleurEnvoyee_;
  std::optional<Micros> dernierRetour_;
  std::vector<std::unique_ptr<Timer>> minuteurs_;
  std::unique_ptr<Timer> relance_;
  std::unique_ptr<Timer> fondu_;
};

}  // namespace

std::unique_ptr<tk::StateBase> Accueil::CreateState() const { return std::make_unique<AccueilState>(); }

tk::ThemeData ThemeQuenlore() {
  return {.colors = tk::ColorScheme::FromSeed(couleurs::kTerracotta, couleurs::kTerracotta, couleurs::kPage)};
}

// The title names the application to assistive technologies; the host titles the window itself.
WidgetPtr ApplicationQuenlore::Build(tk::BuildContext&) const {
  return Make<tk::Semantics>(tk::SemanticsProperties{.role = tk::SemanticsRole::kGroup, .label = kTitre},
                             Make<tk::Theme>(ThemeQuenlore(), Make<tk::TransientMessages>(Make<Accueil>())));
}

}  // namespace ui
