// The notice screens: their pictures at a large and a small window, where the frame puts things, and
// what pressing their button does.
#include "ecrans.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "application.h"
#include "dessin.h"
#include "marque.h"
#include "ouverture.h"
#include "support/golden.h"
#include "support/toolkit_harness.h"
#include "toolkit/button.h"
#include "toolkit/layout.h"
#include "toolkit/scroll_view.h"
#include "toolkit/theme.h"

namespace ui {
namespace {

using tk::Make;
using tk::WidgetPtr;
using ui_test::Paragraphe;
using ui_test::Trouver;

// The tests find these texts through Paragraphe, which compares the whole first run, so they must
// equal the screen's wording to the character, typographic apostrophes included.
const std::string kTexteHorsLigne =
    "Quenlore Tesse a besoin d’internet pour ouvrir vos projets, vos chantiers et vos factures. Vérifiez le Wi-Fi "
    "ou les données mobiles.";
const std::string kTexteAbsent =
    "Quenlore Tesse utilise « Microsoft Edge WebView2 », déjà présent sur Windows 11. Installez-le une fois "
    "(gratuit, site de Microsoft), puis rouvrez Quenlore Tesse.";
const std::string kNoteAuto = "Nouvel essai automatique toutes les quelques secondes";
// Takes the place of both the button and kNoteAuto while a retry is under way.
const std::string kNoteEssai = "Nouvel essai…";

constexpr engine::Size kGrand{1440, 900};
// Narrower than the column and its margins (476), shorter than the column.
constexpr engine::Size kPetit{360, 320};

// The screens run here without the application around them, so the theme is supplied by hand.
WidgetPtr Theme(WidgetPtr ecran) { return Make<tk::Theme>(ThemeQuenlore(), std::move(ecran)); }

// `essai` chooses between the button (false) and the spinner (true). The action is empty because
// the tests using this helper only look at the screen.
WidgetPtr HorsLigne(bool essai) {
  return Theme(Make<EcranHorsLigne>(essai, [] {}));
}
WidgetPtr Absent() {
  return Theme(Make<EcranComposantAbsent>([] {}));
}

// A folder of their own beside the opening screen's pictures, so either set can be regenerated alone.
void ComparerAuModele(const engine::Image& image, const std::string& nom) {
  test_support::ExpectMatchesGolden(
      image, nom,
      {std::filesystem::path(QT_GOLDEN_DIR) / "ecrans", std::filesystem::path(QT_GOLDEN_OUTPUT_DIR) / "ecrans"});
}

// The object's box in view coordinates, as it stands after any scrolling. `objet` must not be
// null, so a lookup that may find nothing is checked before it comes here.
tk::Rect Cadre(tk::RenderObject* objet) {
  const tk::Offset o = objet->OriginInView();
  return {o.dx, o.dy, objet->size().width, objet->size().height};
}

tk::RenderScrollView* Defilement(tk::RenderObject* racine) {
  return Trouver<tk::RenderScrollView>(racine, [](const tk::RenderScrollView&) { return true; });
}

// Null while a retry is under way, since the spinner then stands where the button was.
tk::RenderButton* Bouton(tk::RenderObject* racine) {
  return Trouver<tk::RenderButton>(racine, [](const tk::RenderButton&) { return true; });
}

// The badge is recognised by its size alone: changing 34 x 34 on the screen means changing it here
// too, or the lookup returns null.
tk::RenderCustomPaint* Pastille(tk::RenderObject* racine) {
  return Trouver<tk::RenderCustomPaint>(racine, [](const tk::RenderCustomPaint& p) {
    return p.size() == tk::Size{34, 34};
  });
}

TEST(EcransTest, Pictures) {
  struct Cas {
    const char* nom;
    // A factory rather than a widget, so that each case builds its own screen just before running
    // it.
    std::function<WidgetPtr()> ecran;
    engine::Size vue;
    bool fin;  // scrolled to the end
  };
  // The narrow window is too short for a whole screen, so its top and its scrolled end are
  // separate pictures. The names must stay distinct, as each one designates its own picture.
  const Cas cas[] = {
      {"hors_ligne_1440", [] { return HorsLigne(false); }, kGrand, false},
      {"hors_ligne_essai_1440", [] { return HorsLigne(true); }, kGrand, false},
      {"composant_absent_1440", Absent, kGrand, false},
      {"hors_ligne_etroit", [] { return HorsLigne(false); }, kPetit, false},
      {"hors_ligne_etroit_fin", [] { return HorsLigne(false); }, kPetit, true},
      {"hors_ligne_essai_etroit_fin", [] { return HorsLigne(true); }, kPetit, true},
      {"composant_absent_etroit", Absent, kPetit, false},
      {"composant_absent_etroit_fin", Absent, kPetit, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    test_support::ToolkitHarness harness(c.vue);
    harness.Run(c.ecran());
    // The spinner a third of the way round its cycle.
    harness.Pump(500);
    // The wheel turns over the middle of the window, by more than the content can scroll, and the
    // offset stops at the end. The extra frame is needed for last_frame() to show the new
    // position; it also takes the spinner on to 517 ms.
    if (c.fin) {
      harness.Wheel(c.vue.width / 2, c.vue.height / 2, 2000);
      harness.Pump(17);
    }
    ComparerAuModele(harness.last_frame(), c.nom);
  }
}

TEST(EcransTest, SymbolsPicture) {
  const Symbole symboles[] = {Symbole::kWifiBarre, Symbole::kPiece, Symbole::kActualiser, Symbole::kTelecharger};
  std::vector<WidgetPtr> rangee;
  for (const Symbole s : symboles) {
    // Each cell is 96 plus 16 on either side, 128 in all, so the four symbols fill the 512 x 128
    // view exactly.
    rangee.push_back(Make<tk::Padding>(
        tk::EdgeInsets::All(16),
        Make<tk::CustomPaint>(PeintreDuSymbole(s, engine::Color{0xFFF5D9CC}, engine::Color{0xFF1B1917}),
                              tk::Size{96, 96})));
  }
  test_support::ToolkitHarness harness({512, 128});
  harness.Run(Make<tk::ColoredBox>(engine::Color{0xFF1B1917}, tk::Center(tk::Row(std::move(rangee)))));
  ComparerAuModele(harness.last_frame(), "symboles");
}

TEST(EcransTest, ColumnIsCentredAndAtMost420Wide) {
  test_support::ToolkitHarness harness(kGrand);
  harness.Run(HorsLigne(false));
  tk::RenderObject* racine = harness.root();
  const tk::Rect titre = Cadre(Paragraphe(racine, "Pas de connexion internet"));
  const tk::Rect texte = Cadre(Paragraphe(racine, kTexteHorsLigne));
  const tk::Rect bouton = Cadre(Bouton(racine));
  const tk::Rect note = Cadre(Paragraphe(racine, kNoteAuto));
  // The mark is not looked up; its place is worked out from the title. Its bottom is 30 above the
  // title and its top 76 higher, hence the 106 below. The space above the mark is then titre.top -
  // 106 and the space under the note 900 - note.Bottom(); they are equal when the checked sum is
  // 900.
  const tk::Rect pastille = Cadre(Pastille(racine));

  // (1440 - 420) / 2 leaves 510 on each side.
  EXPECT_EQ(texte.left, (1440 - 420) / 2);
  EXPECT_EQ(texte.width, 420);
  EXPECT_EQ(titre.width, 420);
  EXPECT_EQ(texte.top, titre.Bottom() + 12);
  EXPECT_EQ(bouton.height, 48);
  EXPECT_EQ(bouton.top, texte.Bottom() + 28);
  EXPECT_DOUBLE_EQ(bouton.left + bouton.width / 2, 720);
  EXPECT_EQ(note.top, bouton.Bottom() + 14);
  // The column is centred as a whole, its content only as tall as it needs.
  EXPECT_DOUBLE_EQ(titre.top - 106 + note.Bottom(), 900);
  // The badge overhangs the 76 mark by 10 to the right and below; the title is 30 under the mark.
  EXPECT_EQ(pastille.Right(), 720 + 38 + 10);
  // titre.top - 30 is the bottom of the mark, and the badge goes 10 past it.
  EXPECT_EQ(pastille.Bottom(), titre.top - 30 + 10);
}

TEST(EcransTest, NarrowShortWindowWrapsAndScrollsWithNothingCutOff) {
  for (const bool absent : {false, true}) {
    SCOPED_TRACE(absent ? "composant absent" : "hors ligne");
    test_support::ToolkitHarness harness(kPetit);
    harness.Run(absent ? Absent() : HorsLigne(false));
    tk::RenderObject* racine = harness.root();
    const std::string& explication = absent ? kTexteAbsent : kTexteHorsLigne;
    const tk::Rect texte = Cadre(Paragraphe(racine, explication));
    // The margins are 28 on each side, so the text gets 360 - 56 = 304 instead of 420.
    EXPECT_EQ(texte.left, 28);
    EXPECT_EQ(texte.width, 360 - 56);
    // Four lines or more of 22.5 at this width, against two or three at 420.
    EXPECT_GE(texte.height, 4 * 22.5);
    // The mark starts at least 32 from the top. The badge, 34 tall and overhanging the 76 mark by
    // 10, starts 76 + 10 - 34 = 52 further down, at 84 or below.
    EXPECT_GE(Cadre(Pastille(racine)).top, 32 + 52);
    EXPECT_LE(Cadre(Pastille(racine)).Right(), 360);

    tk::RenderScrollView* defilement = Defilement(racine);
    ASSERT_NE(defilement, nullptr);
    // The scroll view takes the full height of the window, and a positive maximum offset shows
    // that the content is taller than that.
    EXPECT_EQ(defilement->size().height, 320);
    EXPECT_GT(defilement->max_scroll_offset(), 0);
    harness.Wheel(180, 160, 5000);
    harness.Pump(17);
    EXPECT_EQ(defilement->scroll_offset(), defilement->max_scroll_offset());
    // The last thing ends 32 above the window's bottom once scrolled to the end.
    tk::RenderObject* dernier = absent ? static_cast<tk::RenderObject*>(Bouton(racine)) : Paragraphe(racine, kNoteAuto);
    // The missing-component screen has no note, so its last item is the button. Its bottom is
    // expected at 288.
    EXPECT_DOUBLE_EQ(Cadre(dernier).Bottom(), 320 - 32);
  }
}

TEST(EcransTest, EachPressRunsTheActionOnce) {
  for (const bool absent : {false, true}) {
    SCOPED_TRACE(absent ? "composant absent" : "hors ligne");
    // Declared before the harness, so the counter outlives the screen whose action refers to it.
    int appuis = 0;
    auto action = [&appuis] { ++appuis; };
    test_support::ToolkitHarness harness(kGrand);
    // The explicit WidgetPtr gives both branches of the conditional a common type.
    harness.Run(Theme(absent ? WidgetPtr(Make<EcranComposantAbsent>(action)) : Make<EcranHorsLigne>(false, action)));
    // Read once for all three taps: the screen does not switch to the spinner by itself, because
    // `essai` is fixed when it is built. Each tap therefore finds the same button and must count.
    const tk::Rect bouton = Cadre(Bouton(harness.root()));
    for (int i = 0; i < 3; ++i) {
      harness.Tap(bouton.left + bouton.width / 2, bouton.top + bouton.height / 2);
      harness.Pump(100);
    }
    EXPECT_EQ(appuis, 3);
  }
}

TEST(EcransTest, RetryUnderWayShowsASpinnerAndNothingToPress) {
  test_support::ToolkitHarness harness(kGrand);
  harness.Run(HorsLigne(true));
  tk::RenderObject* racine = harness.root();
  EXPECT_EQ(Bouton(racine), nullptr);
  EXPECT_EQ(Paragraphe(racine, "Réessayer"), nullptr);
  EXPECT_NE(Paragraphe(racine, kNoteEssai), nullptr);
  // Found by its size, like the badge; half of its 22 width brings the left edge to the window's
  // centre, 720.
  const tk::RenderCustomPaint* spinner = Trouver<tk::RenderCustomPaint>(racine, [](const tk::RenderCustomPaint& p) {
    return p.size() == tk::Size{22, 22};
  });
  ASSERT_NE(spinner, nullptr);
  EXPECT_DOUBLE_EQ(spinner->OriginInView().dx + 11, 720);
}

TEST(EcransTest, MissingComponentHasNoNote) {
  test_support::ToolkitHarness harness(kGrand);
  harness.Run(Absent());
  tk::RenderObject* racine = harness.root();
  EXPECT_NE(Paragraphe(racine, "Un composant de Windows manque"), nullptr);
  EXPECT_NE(Paragraphe(racine, kTexteAbsent), nullptr);
  EXPECT_NE(Paragraphe(racine, "Installer WebView2"), nullptr);
  EXPECT_EQ(Paragraphe(racine, kNoteAuto), nullptr);
  EXPECT_EQ(Paragraphe(racine, kNoteEssai), nullptr);
}

// What assistive technologies are told of each screen: every node below the view, in order, with its
// states; the visible ones lie inside the view.
struct Noeud {
  tk::SemanticsRole role;
  std::string nom;
  // The states default to false, so a case spells out only the exceptions, in the order busy,
  // pressable, hidden: {role, name, false, true} is a pressable node.
  bool occupe = false;
  bool pressable = false;
  bool cache = false;
  friend bool operator==(const Noeud&, const Noeud&) = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the nodes when the lists
// differ.
void PrintTo(const Noeud& n, std::ostream* os) {
  *os << static_cast<int>(n.role) << " '" << n.nom << "'" << (n.occupe ? " busy" : "")
      << (n.pressable ? " pressable" : "") << (n.cache ? " hidden" : "");
}

TEST(EcransTest, WhatAssistiveTechnologiesAreToldOfEachScreen) {
  using tk::SemanticsRole;
  struct Cas {
    const char* nom;
    std::function<WidgetPtr()> ecran;
    // How long the screen has run when its tree is read. The opening screen is read twice: at 0
    // its texts are already listed but hidden, and at 2900 they are visible.
    double ms;
    std::vector<Noeud> noeuds;
  };
  const Noeud logo{SemanticsRole::kImage, "Quenlore Tesse"};
  const Noeud slogan{SemanticsRole::kText, "Le logiciel des cabinets d’architecture"};
  const Noeud version{SemanticsRole::kText, "Version 1.0.1"};
  const Noeud titreHorsLigne{SemanticsRole::kHeading, "Pas de connexion internet"};
  const Noeud texteHorsLigne{SemanticsRole::kText, kTexteHorsLigne};
  // Each notice screen is a group with an empty name, marked busy only during a retry; the retry
  // also removes the button from the list.
  const Cas cas[] = {
      {"ouverture au début",
       [] { return Make<Ouverture>(false); },
       0,
       {logo,
        {SemanticsRole::kText, "Quenlore Tesse", false, false, true},
        {slogan.role, slogan.nom, false, false, true},
        {version.role, version.nom, false, false, true}}},
      {"ouverture jouée",
       [] { return Make<Ouverture>(false); },
       2900,
       {logo, {SemanticsRole::kText, "Quenlore Tesse"}, slogan, version}},
      {"composant absent",
       Absent,
       0,
       {{SemanticsRole::kGroup, ""},
        logo,
        {SemanticsRole::kImage, "Composant manquant"},
        {SemanticsRole::kHeading, "Un composant de Windows manque"},
        {SemanticsRole::kText, kTexteAbsent},
        {SemanticsRole::kButton, "Installer WebView2", false, true}}},
      {"hors ligne",
       [] { return HorsLigne(false); },
       0,
       {{SemanticsRole::kGroup, ""},
        logo,
        {SemanticsRole::kImage, "Sans connexion"},
        titreHorsLigne,
        texteHorsLigne,
        {SemanticsRole::kButton, "Réessayer", false, true},
        {SemanticsRole::kText, kNoteAuto}}},
      {"nouvel essai",
       [] { return HorsLigne(true); },
       0,
       {{SemanticsRole::kGroup, "", true},
        logo,
        {SemanticsRole::kImage, "Sans connexion"},
        titreHorsLigne,
        texteHorsLigne,
        {SemanticsRole::kText, kNoteEssai}}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // At a scale of 1.5 the node bounds are in scaled pixels, so the limits below are 2160 and
    // 1350 rather than 1440 and 900.
    test_support::ToolkitHarness harness(kGrand, 1.5);
    harness.Run(c.ecran());
    harness.Pump(c.ms);
    const tk::SemanticsTree& arbre = harness.pipeline().Semantics();
    std::vector<Noeud> vus;
    for (const tk::SemanticsNode& n : arbre.nodes()) {
      // The root stands for the view itself and is not part of the expected lists.
      if (n.id == tk::SemanticsTree::kRoot) continue;
      // Recorded before the hidden nodes are skipped: they count in the comparison but are exempt
      // from the checks on bounds.
      vus.push_back({n.role, n.name, n.busy, n.pressable, n.hidden});
      if (n.hidden) continue;
      EXPECT_GT(n.bounds.width, 0) << n.name;
      EXPECT_GT(n.bounds.height, 0) << n.name;
      EXPECT_GE(n.bounds.left, 0) << n.name;
      EXPECT_GE(n.bounds.top, 0) << n.name;
      EXPECT_LE(n.bounds.Right(), 1440 * 1.5) << n.name;
      EXPECT_LE(n.bounds.Bottom(), 900 * 1.5) << n.name;
    }
    // Compares order and length too, so an extra, missing or moved node fails the case.
    EXPECT_EQ(vus, c.noeuds);
  }
}

// The focus ring drawn around the button, just outside its box, in the brand colour.
bool Anneau(const test_support::ToolkitHarness& harness, const tk::Rect& bouton) {
  // Three pixels left of the box, at mid-height. View coordinates serve directly as pixel
  // positions, which holds only when the harness runs at a scale of 1.
  const int x = static_cast<int>(std::floor(bouton.left)) - 3;
  const int y = static_cast<int>(bouton.top + bouton.height / 2);
  // An exact match, so the sampled pixel must lie in the solid part of the ring, not on a blended
  // edge.
  return harness.last_frame().PixelAt(x, y) == couleurs::kTerracotta.Argb();
}

TEST(EcransTest, TheKeyboardReachesTheButtonAndPressesIt) {
  int appuis = 0;
  test_support::ToolkitHarness harness(kGrand);
  harness.Run(Theme(Make<EcranHorsLigne>(false, [&appuis] { ++appuis; })));
  // Measured before the focus arrives and reused afterwards, so the ring must not move or resize
  // the button.
  const tk::Rect bouton = Cadre(Bouton(harness.root()));
  EXPECT_FALSE(Anneau(harness, bouton));

  harness.PressKey(tk::keys::kTab);
  // The ring can be seen in last_frame() only once a new frame has been painted.
  harness.Pump(17);
  EXPECT_TRUE(Bouton(harness.root())->focused());
  EXPECT_TRUE(Anneau(harness, bouton));
  // The only control: Shift+Tab comes back to it.
  harness.PressKey(tk::keys::kTab, /*shift=*/true);
  EXPECT_TRUE(Bouton(harness.root())->focused());

  // Enter acts when the key goes down, Space when it comes up. The count is thus 1 from Enter's
  // press, still 1 while Space is held, and 2 once Space is released.
  harness.KeyDown(tk::keys::kEnter);
  EXPECT_EQ(appuis, 1);
  harness.KeyUp(tk::keys::kEnter);
  harness.KeyDown(tk::keys::kSpace);
  EXPECT_EQ(appuis, 1);
  harness.KeyUp(tk::keys::kSpace);
  EXPECT_EQ(appuis, 2);
}

}  // namespace
}  // namespace ui
