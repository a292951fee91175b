// The home screen in virtual time against a host on the window channel: what the host is sent and
// when, and what the window shows, for scripts of reports; back handling; disposal; the theme.
#include "application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dessin.h"
#include "hote.h"
#include "toolkit/button.h"
#include "toolkit/layout.h"

namespace ui {
namespace {

using tk::Make;
using ui_test::Hote;
using Lignes = std::vector<std::string>;

const std::string kAttente = "Ouverture de votre espace…";
const std::string kLente = "Connexion lente… on continue d’essayer";
const std::string kSlogan = "Le logiciel des cabinets d’architecture";  // the opening screen is there
const std::string kHorsLigne = "Pas de connexion internet";
const std::string kAbsent = "Un composant de Windows manque";
const std::string kReessayer = "Réessayer";
const std::string kEssai = "Nouvel essai…";
const std::string kQuitter = "Appuyez encore sur Retour pour quitter Quenlore Tesse";

const std::string kDemarrer = "0 demarrer {adresse: " QT_SERVICE_ADDRESS ", agent: QuenloreTesseApp/1.0.1}";

bool Montre(Hote& hote, const std::string& texte) {
  return ui_test::Paragraphe(hote.harness().root(), texte) != nullptr;
}

// A moment of a script: the host reports an event, or the window is looked at.
struct Pas {
  double ms;
  std::string evenement;  // empty: a look
  Lignes visibles = {};
  Lignes absents = {};
};

Pas Rapport(double ms, std::string evenement) { return {ms, std::move(evenement)}; }
Pas Vue(double ms, Lignes visibles, Lignes absents = {}) { return {ms, "", std::move(visibles), std::move(absents)}; }

struct Script {
  const char* nom;
  std::vector<Pas> pas;
  double fin;
  Lignes attendu;  // everything the host receives, "demarrer" excepted
};

void PrintTo(const Script& script, std::ostream* os) { *os << script.nom; }

void Jouer(Hote& hote, const Script& script) {
  for (const Pas& pas : script.pas) {
    hote.AllerA(pas.ms);
    if (!pas.evenement.empty()) hote.Etat(pas.evenement);
    for (const std::string& texte : pas.visibles) EXPECT_TRUE(Montre(hote, texte)) << texte << " at " << pas.ms;
    for (const std::string& texte : pas.absents) EXPECT_FALSE(Montre(hote, texte)) << texte << " at " << pas.ms;
  }
  hote.AllerA(script.fin);
}

class AccueilTest : public ::testing::TestWithParam<Script> {};

TEST_P(AccueilTest, SendsTheHostWhatChangedWhenItChanged) {
  const Script& script = GetParam();
  Hote hote;
  hote.harness().Run(Make<ApplicationQuenlore>());
  Jouer(hote, script);
  Lignes attendu{kDemarrer};
  attendu.insert(attendu.end(), script.attendu.begin(), script.attendu.end());
  EXPECT_EQ(hote.Journal(), attendu);
}

const std::string kSombre = "couleurTitre 0xFF1B1917";
const std::string kClair = "couleurTitre 0xFFF7F5F2";

// Frames come on a 60 Hz grid: a change at t shows on the frame at or after t, within 17 ms.
const Script kScripts[] = {
    {"ReadyDuringTheIntro",
     {Rapport(1000, "pret"), Vue(2890, {kSlogan}, {kAttente}), Vue(3300, {}, {kSlogan, kHorsLigne})},
     40000,
     {"1000 " + kSombre, "3280 afficherSite true"}},
    {"ReadyWhileWaiting",
     {Vue(2920, {kAttente}), Rapport(5000, "pret"), Vue(5020, {kSlogan})},
     20000,
     {"2900 " + kSombre, "5380 afficherSite true"}},
    {"NoReportAtAll",
     {Vue(2880, {kSlogan}, {kAttente}), Vue(2920, {kAttente}, {kLente}), Vue(8990, {}, {kLente}), Vue(9020, {kLente}),
      Vue(24990, {kSlogan}, {kHorsLigne}), Vue(25020, {kSlogan, kHorsLigne, kReessayer}),
      Vue(25400, {kHorsLigne, kReessayer}, {kSlogan}), Vue(31020, {kEssai}, {kReessayer}),
      Vue(60000, {kEssai}, {kReessayer})},
     60000,
     {"2900 " + kSombre, "25380 " + kClair, "31000 recharger"}},
    {"OfflineDuringTheIntro",
     {Rapport(1000, "horsLigne"), Vue(2890, {kSlogan}, {kHorsLigne}), Vue(3300, {kHorsLigne, kReessayer}, {kSlogan}),
      Vue(7020, {kEssai})},
     12000,
     {"1000 " + kSombre, "3280 " + kClair, "7000 recharger"}},
    {"RetriesEverySixSecondsUntilReady",
     {Rapport(1000, "horsLigne"), Rapport(7500, "horsLigne"), Vue(7520, {kReessayer}), Rapport(13500, "horsLigne"),
      Rapport(16000, "pret")},
     40000,
     {"1000 " + kSombre, "3280 " + kClair, "7000 recharger", "13000 recharger", "16000 afficherSite true"}},
    {"ReadyAgainWithoutARetry",
     {Rapport(1000, "horsLigne"), Rapport(5000, "pret")},
     30000,
     {"1000 " + kSombre, "3280 " + kClair, "5000 afficherSite true"}},
    {"RetryBringsThePageBack",
     {Rapport(1000, "horsLigne"), Rapport(8000, "pret")},
     30000,
     {"1000 " + kSombre, "3280 " + kClair, "7000 recharger", "8000 afficherSite true"}},
    {"OfflineWhileShown",
     {Rapport(1000, "pret"), Rapport(5000, "horsLigne"), Vue(5020, {kHorsLigne, kReessayer}, {kSlogan}),
      Rapport(11500, "horsLigne"), Rapport(20000, "pret"), Vue(20020, {}, {kHorsLigne})},
     40000,
     {"1000 " + kSombre, "3280 afficherSite true", "5000 afficherSite false", "5000 " + kClair, "11000 recharger",
      "17000 recharger", "20000 afficherSite true"}},
    {"ShownAgainAfterBeingHiddenSendsTheColourAgain",
     {Rapport(1000, "pret"), Rapport(5000, "horsLigne"), Rapport(6000, "pret"), Rapport(7000, "horsLigne")},
     12000,
     {"1000 " + kSombre, "3280 afficherSite true", "5000 afficherSite false", "5000 " + kClair,
      "6000 afficherSite true", "7000 afficherSite false", "7000 " + kClair}},
    {"MissingComponentThenReady",
     {Rapport(1000, "composantAbsent"), Rapport(2000, "pret"), Vue(3300, {kAbsent}, {kSlogan}), Vue(20000, {kAbsent})},
     20000,
     {"1000 " + kSombre, "3280 " + kClair}},
    {"MissingComponentAlone",
     {Rapport(1000, "composantAbsent"), Vue(3300, {kAbsent}), Vue(40000, {kAbsent}, {kHorsLigne})},
     45000,
     {"1000 " + kSombre, "3280 " + kClair, "31000 recharger"}},
    {"MissingComponentWhileShown",
     {Rapport(1000, "pret"), Rapport(5000, "composantAbsent"), Vue(5020, {kAbsent}), Rapport(6000, "pret")},
     20000,
     {"1000 " + kSombre, "3280 afficherSite true", "5000 afficherSite false", "5000 " + kClair}},
    // The ticks keep going on the missing-component screen: the page is still offline.
    {"MissingComponentWhileOffline",
     {Rapport(1000, "horsLigne"), Rapport(5000, "composantAbsent"), Vue(5020, {kAbsent}, {kHorsLigne})},
     8000,
     {"1000 " + kSombre, "3280 " + kClair, "7000 recharger"}},
    // The give-up ends a retry left unanswered before it, and the ticks retry again; one left
    // unanswered after it stays unanswered.
    {"UnansweredRetryBeforeTheGiveUp",
     {Rapport(1500, "horsLigne"), Vue(24990, {kEssai}), Vue(25020, {kReessayer}, {kEssai})},
     60000,
     {"1500 " + kSombre, "3280 " + kClair, "7500 recharger", "25500 recharger"}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, AccueilTest, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.nom); });

// The centre of the notice screen's button, at `ms`, in a window tall enough for the whole screen; the
// scripts run in a smaller one.
engine::Point CentreDuBouton(Hote& hote, double ms) {
  hote.harness().SetView({480, 420}, 1);
  hote.AllerA(ms);
  auto* bouton =
      ui_test::Trouver<tk::RenderButton>(hote.harness().root(), [](const tk::RenderButton&) { return true; });
  if (!bouton) return {-1, -1};
  const tk::Offset o = bouton->OriginInView();
  return {o.dx + bouton->size().width / 2, o.dy + bouton->size().height / 2};
}

TEST(AccueilPressTest, RetryButtonSwitchesToTheSpinnerAtOnce) {
  Hote hote;
  hote.harness().Run(Make<ApplicationQuenlore>());
  hote.AllerA(1000);
  hote.Etat("horsLigne");
  const engine::Point bouton = CentreDuBouton(hote, 4000);
  hote.harness().Tap(bouton.x, bouton.y);
  EXPECT_EQ(hote.Journal().back(), "4000 recharger");
  hote.AllerA(4017);
  EXPECT_TRUE(Montre(hote, kEssai));
  EXPECT_FALSE(Montre(hote, kReessayer));
  EXPECT_EQ(ui_test::Trouver<tk::RenderButton>(hote.harness().root(), [](const tk::RenderButton&) { return true; }),
            nullptr);
  // The ticks leave the retry under way alone.
  hote.harness().SetView({160, 120}, 1);
  hote.AllerA(20000);
  EXPECT_EQ(hote.Journal().back(), "4000 recharger");
}

// The opening screen stops taking presses as soon as it starts to fade.
TEST(AccueilPressTest, PressesReachTheNoticeScreenThroughTheFade) {
  Hote hote;
  hote.harness().Run(Make<ApplicationQuenlore>());
  hote.AllerA(3000);
  hote.Etat("horsLigne");
  const engine::Point bouton = CentreDuBouton(hote, 3100);
  ASSERT_TRUE(Montre(hote, kSlogan));
  hote.harness().Tap(bouton.x, bouton.y);
  hote.AllerA(4000);
  EXPECT_EQ(hote.Journal(), (Lignes{kDemarrer, "2900 " + kSombre, "3100 recharger", "3380 " + kClair}));
  EXPECT_TRUE(Montre(hote, kEssai));
}

TEST(AccueilPressTest, EachInstallPressOpensTheDownloadPage) {
  Hote hote;
  hote.harness().Run(Make<ApplicationQuenlore>());
  hote.AllerA(1000);
  hote.Etat("composantAbsent");
  const engine::Point bouton = CentreDuBouton(hote, 4000);
  for (int i = 0; i < 3; ++i) {
    hote.harness().Tap(bouton.x, bouton.y);
    hote.AllerA(4100 + 100 * i);
  }
  const std::string ouvrir = "ouvrirDehors https://developer.microsoft.com/microsoft-edge/webview2/";
  EXPECT_EQ(hote.Journal(), (Lignes{kDemarrer, "1000 " + kSombre, "3280 " + kClair, "4000 " + ouvrir, "4100 " + ouvrir,
                                    "4200 " + ouvrir}));
  EXPECT_TRUE(Montre(hote, kAbsent));
}

TEST(AccueilBackTest, SecondBackWithinTwoSecondsCloses) {
  struct Cas {
    double ecart;
    bool ferme;
  };
  const Cas cas[] = {{300, true}, {1999, true}, {2000, false}, {5000, false}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.ecart);
    Hote hote;
    hote.harness().Run(Make<ApplicationQuenlore>());
    hote.AllerA(1000);
    hote.Etat("pret");
    hote.AllerA(4000);
    hote.harness().Back();
    hote.AllerA(4017);
    EXPECT_TRUE(Montre(hote, kQuitter));
    EXPECT_FALSE(hote.harness().close_requested());

    hote.AllerA(4000 + c.ecart);
    hote.harness().Back();
    EXPECT_EQ(hote.harness().close_requested(), c.ferme);
    if (!c.ferme) {
      // Shown again, for 2 s from this request.
      hote.AllerA(4000 + c.ecart + 1990);
      EXPECT_TRUE(Montre(hote, kQuitter));
      hote.AllerA(4000 + c.ecart + 2020);
      EXPECT_FALSE(Montre(hote, kQuitter));
    }
    // Back requests send the host nothing.
    EXPECT_EQ(hote.Journal(), (Lignes{kDemarrer, "1000 " + kSombre, "3280 afficherSite true"}));
  }
}

TEST(AccueilBackTest, ABackThatShowedTheMessageStartsTheTwoSecondsAgain) {
  Hote hote;
  hote.harness().Run(Make<ApplicationQuenlore>());
  hote.AllerA(1000);
  hote.harness().Back();
  hote.AllerA(3500);
  hote.harness().Back();
  hote.AllerA(5000);
  EXPECT_FALSE(hote.harness().close_requested());
  hote.harness().Back();
  EXPECT_TRUE(hote.harness().close_requested());
}

TEST(AccueilLifecycleTest, NothingHappensAfterDisposal) {
  Hote hote;
  hote.harness().Run(Make<ApplicationQuenlore>());
  hote.AllerA(1000);
  hote.Etat("horsLigne");
  // During the fade: its task must not reach a screen that is gone.
  hote.AllerA(3000);
  hote.harness().Run(Make<tk::SizedBox>(std::nullopt, std::nullopt));
  hote.AllerA(60000);
  EXPECT_EQ(hote.Journal(), (Lignes{kDemarrer, "1000 " + kSombre}));
  EXPECT_EQ(hote.Appeler("etat", engine::ValueMap{{"evenement", "pret"}}), "non implemente");
}

TEST(ApplicationTest, ThemeKeepsTheBrandColourAsPrimaryOnTheWarmPage) {
  const tk::ThemeData theme = ThemeQuenlore();
  EXPECT_EQ(theme.colors.primary, engine::Color{0xFFB45A34});
  EXPECT_EQ(theme.colors.on_primary, engine::Color{0xFFFFFFFF});
  EXPECT_EQ(theme.colors.background, engine::Color{0xFFF7F5F2});
  // The rest derives from the seed as a light scheme.
  EXPECT_EQ(theme.colors.inverse_surface, tk::ColorScheme::FromSeed(engine::Color{0xFFB45A34}).inverse_surface);
}

// With the keyboard on the view, the notice's button has the focus as the screen shows, gives way to the
// spinner while the retry it started is under way (the screen is busy), and has it again once back.
TEST(ApplicationTest, TheKeyboardFollowsTheRetryButton) {
  Hote hote;
  hote.harness().Run(Make<ApplicationQuenlore>());
  hote.harness().SetKeyboard(true);
  const tk::SemanticsTree& arbre = hote.harness().pipeline().Semantics();
  const auto focus = [&arbre]() -> std::string { return arbre.focus() ? arbre.Find(arbre.focus())->name : ""; };
  const auto occupe = [&arbre] {
    return std::any_of(arbre.nodes().begin(), arbre.nodes().end(), [](const tk::SemanticsNode& n) { return n.busy; });
  };
  hote.AllerA(1000);
  hote.Etat("horsLigne");
  hote.AllerA(3300);
  EXPECT_EQ(focus(), kReessayer);
  EXPECT_FALSE(occupe());

  hote.harness().PressKey(tk::keys::kEnter);
  hote.AllerA(3400);
  EXPECT_EQ(hote.Journal().back(), "3300 recharger");
  EXPECT_EQ(focus(), "");
  EXPECT_TRUE(occupe());

  hote.Etat("horsLigne");
  hote.AllerA(3500);
  EXPECT_EQ(focus(), kReessayer);
  EXPECT_FALSE(occupe());
}

TEST(ApplicationTest, NamesItselfAndStartsOnTheOpeningScreen) {
  Hote hote;
  hote.harness().Run(Make<ApplicationQuenlore>());
  EXPECT_EQ(ui_test::Noms(hote.harness().pipeline(), tk::SemanticsRole::kGroup).at(1), "Quenlore Tesse");
  EXPECT_TRUE(Montre(hote, kSlogan));
  EXPECT_EQ(hote.Journal(), Lignes{kDemarrer});
}

}  // namespace
}  // namespace ui
