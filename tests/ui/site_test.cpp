// The site model through the window channel: its flags for sequences of reports and operations, what
// it sends the host and when, and how it answers the host's calls.
#include "site_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hote.h"
#include "marque.h"

namespace ui {
namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using ui_test::Hote;
using Lignes = std::vector<std::string>;

// Drives a SiteWindows wired to a test host and checks it from three sides: its five flags, how
// often it notifies, and the calls the host recorded. Lire copies the flags into one value, so a
// whole state is compared and printed at once. The table tests give each row a fresh model; the
// others follow a single exchange. Building the model already sends "demarrer", so call counts
// here start at one.
struct Drapeaux {
  bool pret = false;
  bool horsLigne = false;
  bool rechargeEnCours = false;
  bool composantAbsent = false;
  bool libere = false;

  friend bool operator==(const Drapeaux&, const Drapeaux&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Drapeaux& d) {
    return os << "{pret " << d.pret << ", horsLigne " << d.horsLigne << ", rechargeEnCours " << d.rechargeEnCours
              << ", composantAbsent " << d.composantAbsent << ", libere " << d.libere << "}";
  }
};

// The initialiser is positional and its five values are bools: reordering the fields of Drapeaux
// without reordering them here still compiles and mixes up the flags.
Drapeaux Lire(const Site& site) {
  return {site.pret(), site.horsLigne(), site.rechargeEnCours(), site.composantAbsent(), site.libere()};
}

// A model wired to a host, and how often it notified.
struct Banc {
  Banc() {
    site.AddListener([this] { ++notifications; });
  }

  // Reports come from the host; the others are the model's own operations.
  void Faire(const std::string& pas) {
    if (pas == "recharger") {
      site.recharger();
    } else if (pas == "abandonner") {
      site.abandonner();
    } else if (pas == "dispose") {
      site.dispose();
    } else if (pas == "sans argument") {
      EXPECT_EQ(hote.Appeler("etat", Value()), "succes");
    } else if (pas == "sans evenement") {
      EXPECT_EQ(hote.Appeler("etat", ValueMap{{"autre", "pret"}}), "succes");
    } else {
      // Words with no branch of their own travel as the value of "evenement", so a new report
      // needs only a table row. The answer is "succes" even for a word such as "inconnu".
      EXPECT_EQ(hote.Appeler("etat", ValueMap{{"evenement", pas}}), "succes");
    }
  }

  // Declared before site, whose initialiser asks it for the messenger; destruction runs the other
  // way, so the model goes while its host still exists.
  Hote hote;
  SiteWindows site{hote.Messenger()};
  int notifications = 0;
};

TEST(SiteTest, FlagsFollowReportsAndOperations) {
  struct Cas {
    Lignes pas;
    Drapeaux attendu;
    int notifications;
  };
  // Flags a row leaves out are expected false. abandonner notifies only where it changes
  // something: after "pret" the total stays 1, while after "recharger" it ends the wait and makes
  // 2.
  const Cas cas[] = {
      {{}, {}, 0},
      // Every "etat" notifies, whether or not it changes anything.
      {{"sans argument"}, {}, 1},
      {{"sans evenement"}, {}, 1},
      {{"inconnu"}, {}, 1},
      {{"Pret"}, {}, 1},
      {{"pret"}, {.pret = true}, 1},
      {{"pret", "pret"}, {.pret = true}, 2},
      {{"pret", "horsLigne"}, {.horsLigne = true}, 2},
      {{"horsLigne", "pret"}, {.pret = true}, 2},
      {{"composantAbsent"}, {.composantAbsent = true}, 1},
      {{"composantAbsent", "pret"}, {.pret = true, .composantAbsent = true}, 2},
      {{"composantAbsent", "horsLigne", "pret"}, {.pret = true, .composantAbsent = true}, 3},
      {{"horsLigne", "recharger"}, {.rechargeEnCours = true}, 2},
      {{"horsLigne", "recharger", "horsLigne"}, {.horsLigne = true}, 3},
      {{"horsLigne", "recharger", "pret"}, {.pret = true}, 3},
      {{"horsLigne", "recharger", "inconnu"}, {.rechargeEnCours = true}, 3},
      // A retry while the page shows: it stays ready until the host says otherwise.
      {{"pret", "recharger"}, {.pret = true, .rechargeEnCours = true}, 2},
      {{"abandonner"}, {.horsLigne = true}, 1},
      {{"recharger", "abandonner"}, {.horsLigne = true}, 2},
      {{"composantAbsent", "abandonner"}, {.horsLigne = true, .composantAbsent = true}, 2},
      {{"pret", "abandonner"}, {.pret = true}, 1},
      {{"horsLigne", "abandonner"}, {.horsLigne = true}, 1},
      {{"abandonner", "abandonner"}, {.horsLigne = true}, 1},
      // Disposed: reports still change the flags, and nobody hears of it.
      {{"dispose"}, {.libere = true}, 0},
      {{"dispose", "horsLigne"}, {.horsLigne = true, .libere = true}, 0},
      {{"pret", "dispose", "horsLigne", "recharger", "abandonner"}, {.horsLigne = true, .libere = true}, 1},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(::testing::PrintToString(c.pas));
    Banc banc;
    for (const std::string& pas : c.pas) {
      banc.Faire(pas);
      // Read after each step, since a sequence could pass through a forbidden mix and still end
      // right. Ready with a retry under way is allowed, as in the row {pret, recharger}.
      const Drapeaux d = Lire(banc.site);
      EXPECT_FALSE(d.pret && d.horsLigne) << "after " << pas;
      EXPECT_FALSE(d.horsLigne && d.rechargeEnCours) << "after " << pas;
    }
    EXPECT_EQ(Lire(banc.site), c.attendu);
    EXPECT_EQ(banc.notifications, c.notifications);
  }
}

TEST(SiteTest, StartsTheWebViewAtTheStartAddressFirstThing) {
  const std::string avant = adresseDepart;
  adresseDepart = "http://localhost:3000/";
  Hote hote;
  SiteWindows site(hote.Messenger());
  // Put back before an ASSERT can leave the test, so other tests find the old address. The call
  // checked below must therefore have taken its address while the model was being built.
  adresseDepart = avant;

  ASSERT_EQ(hote.appels().size(), 1u);
  EXPECT_EQ(hote.appels()[0].methode, "demarrer");
  // The address first, then the agent, both texts.
  const ValueMap attendu{{"adresse", "http://localhost:3000/"}, {"agent", "QuenloreTesseApp/1.0.1"}};
  EXPECT_EQ(hote.appels()[0].argument, Value(attendu));
}

TEST(SiteTest, CommandsReachTheHostWithTheirArgumentKinds) {
  Hote hote;
  SiteWindows site(hote.Messenger());
  site.montrerSite(true);
  site.montrerSite(false);
  site.couleurFenetre(engine::Color{0xFF1B1917});
  site.couleurFenetre(engine::Color{0xFFF7F5F2});
  site.ouvrirDehors("https://developer.microsoft.com/microsoft-edge/webview2/");

  // 0xFF1B1917 is 4279965975, beyond 2147483647; read as a signed 32-bit number it would be
  // -15001321.
  const std::vector<Value> attendus{
      true,
      false,
      // Opaque colours are above the signed 32-bit range and travel as non-negative 64-bit integers.
      std::int64_t{0xFF1B1917},
      std::int64_t{0xFFF7F5F2},
      "https://developer.microsoft.com/microsoft-edge/webview2/",
  };
  const Lignes methodes{"afficherSite", "afficherSite", "couleurTitre", "couleurTitre", "ouvrirDehors"};
  // Entry 0 is "demarrer", hence the extra one here and the i + 1 below.
  ASSERT_EQ(hote.appels().size(), 1 + attendus.size());
  for (std::size_t i = 0; i < attendus.size(); ++i) {
    EXPECT_EQ(hote.appels()[i + 1].methode, methodes[i]);
    EXPECT_EQ(hote.appels()[i + 1].argument, attendus[i]) << ui_test::Ecrire(hote.appels()[i + 1].argument);
  }
}

TEST(SiteTest, RetryShowsTheWaitingFormBeforeItLeaves) {
  Banc banc;
  banc.Faire("horsLigne");
  std::vector<Drapeaux> vus;
  std::size_t appelsVus = 0;
  // Added after the offline report, so vus receives the retry alone. The call count is read inside
  // the callback, which pins the order: a model that sent first would show 2 calls instead of 1.
  banc.site.AddListener([&] {
    vus.push_back(Lire(banc.site));
    appelsVus = banc.hote.appels().size();
  });
  banc.site.recharger();

  ASSERT_EQ(vus.size(), 1u);
  EXPECT_EQ(vus[0], (Drapeaux{.rechargeEnCours = true}));
  EXPECT_EQ(appelsVus, 1u) << "only \"demarrer\" may have left when the listeners hear of the retry";
  EXPECT_EQ(banc.hote.Journal().back(), "0 recharger");
  EXPECT_TRUE(banc.hote.appels().back().argument.IsNull());
}

TEST(SiteTest, FailedRetryIsLoggedAndNotRepeated) {
  Banc banc;
  banc.Faire("horsLigne");
  // Unplugged only now, after "demarrer" was recorded: the single call expected below is that one,
  // and the retry adds none.
  banc.hote.Debrancher();
  ::testing::internal::CaptureStderr();
  banc.site.recharger();
  const std::string journal = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(journal.find("\"recharger\""), std::string::npos) << journal;
  EXPECT_EQ(banc.hote.appels().size(), 1u);
  // The waiting form stays until a report or the give-up.
  EXPECT_EQ(Lire(banc.site), (Drapeaux{.rechargeEnCours = true}));
}

TEST(SiteTest, AnswersTheHostsCalls) {
  struct Cas {
    const char* methode;
    Value argument;
    const char* reponse;
    int notifications;
  };
  const Cas cas[] = {
      {"etat", ValueMap{{"evenement", "pret"}}, "succes", 1},
      {"etat", Value(), "succes", 1},
      // Neither a map nor nothing: a type error, before any change.
      {"etat", ValueList{Value("pret")}, "erreur type", 0},
      {"etat", "pret", "erreur type", 0},
      {"etat", std::int32_t{1}, "erreur type", 0},
      // Anything else is accepted and ignored.
      {"Etat", ValueMap{{"evenement", "pret"}}, "succes", 0},
      {"recharger", Value(), "succes", 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::string(c.methode) + " " + ui_test::Ecrire(c.argument));
    Banc banc;
    EXPECT_EQ(banc.hote.Appeler(c.methode, c.argument), c.reponse);
    EXPECT_EQ(banc.notifications, c.notifications);
    // Only the first row meets both conditions. A null argument notifies but carries no report,
    // and "Etat" carries the map but does not notify, so pret stays false for both.
    EXPECT_EQ(Lire(banc.site).pret, c.notifications == 1 && c.argument.AsMap() != nullptr);
  }
}

TEST(SiteTest, ReportsAfterTheModelIsGoneFindNoHandler) {
  Hote hote;
  { SiteWindows site(hote.Messenger()); }
  // A live model answers "succes" even to methods it ignores, so this answer means its handler
  // went with it, not that the report was passed over.
  EXPECT_EQ(hote.Appeler("etat", ValueMap{{"evenement", "pret"}}), "non implemente");
}

TEST(SiteTest, BackNeverGoesBackWithinThePage) {
  Banc banc;
  std::vector<bool> reponses;
  banc.site.reculer([&](bool recule) { reponses.push_back(recule); });
  // Checked right after the call, so the answer must come before reculer returns, and just once.
  // The host is not asked to go back: it still has only "demarrer".
  EXPECT_EQ(reponses, std::vector<bool>{false});
  EXPECT_EQ(banc.hote.appels().size(), 1u);
}

}  // namespace
}  // namespace ui
