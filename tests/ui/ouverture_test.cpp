#include "ouverture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "dessin.h"
#include "durees.h"
#include "engine/curves.h"
#include "logo.h"
#include "protocol/colours.h"
#include "support/golden.h"
#include "support/toolkit_harness.h"
#include "toolkit/layout.h"

namespace ui {
namespace {

using tk::Make;
using ui_test::Alpha;
using ui_test::Peindre;
using ui_test::Trouver;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kNuit = protocol::OpaqueArgb(protocol::kDarkInk);
constexpr uint32_t kPiste = 0xFF2A2724;
constexpr uint32_t kTerracotta = 0xFFB45A34;
const std::string kAttente = "Ouverture de votre espace…";
const std::string kLente = "Connexion lente… on continue d’essayer";

// ---- Timeline

void ExpectChronologie(const Chronologie& vu, const Chronologie& attendu, double tolerance) {
  EXPECT_NEAR(vu.grille, attendu.grille, tolerance) << "grille";
  EXPECT_NEAR(vu.croix, attendu.croix, tolerance) << "croix";
  EXPECT_NEAR(vu.reperes, attendu.reperes, tolerance) << "reperes";
  EXPECT_NEAR(vu.fond, attendu.fond, tolerance) << "fond";
  EXPECT_NEAR(vu.trace, attendu.trace, tolerance) << "trace";
  EXPECT_NEAR(vu.remplissage, attendu.remplissage, tolerance) << "remplissage";
  EXPECT_NEAR(vu.batiments, attendu.batiments, tolerance) << "batiments";
  EXPECT_NEAR(vu.titre, attendu.titre, tolerance) << "titre";
  EXPECT_NEAR(vu.slogan, attendu.slogan, tolerance) << "slogan";
  EXPECT_NEAR(vu.barre, attendu.barre, tolerance) << "barre";
  EXPECT_NEAR(vu.version, attendu.version, tolerance) << "version";
}

TEST(ChronologieTest, ValuesAtTheIntroKeyMoments) {
  struct Case {
    double t;
    Chronologie attendu;
    double tolerance;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      // Grid and guides fully out, tile complete, trace nearly done, fill just begun, bar not yet moving.
      {0.5, {1, 1, 1, 1, 0.9963, 0.0291, 0, 0, 0, 0, 0}, 1e-4},
      // The cross is fading, the title and tagline are rising, the buildings are 0.19 / 0.3 of the way.
      {0.75, {1, 0.9752, 1, 1, 1, 1, 0.19 / 0.3, 0.7383, 0.0318, 0.5, 0}, 1e-4},
      // Resting picture: no cross, no corner marks, the version at 0.45.
      {1, {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0.45}, 0},
      {1.5, {1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0.45}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    ExpectChronologie(ChronologiePour(c.t), c.attendu, c.tolerance);
  }
}

TEST(ChronologieTest, BarFillIsExactAtTheMiddleOfItsStage) {
  EXPECT_EQ(ChronologiePour(0.5).barre, 0.0);
  EXPECT_EQ(ChronologiePour(0.75).barre, 0.5);
  EXPECT_EQ(RemplissageBarre(ChronologiePour(0.75).barre, std::nullopt).fin, 84.0);
  EXPECT_DOUBLE_EQ(ChronologiePour(0.75).batiments, 0.19 / 0.3);  // linear
}

TEST(ChronologieTest, StagesStartAndEndOnTime) {
  // The stages are fractions of the intro.
  const double ms = 1000.0 / kIntro;
  struct Case {
    const char* name;
    double (*valeur)(const Chronologie&);
    double debut;  // ms: still 0 at this time
    double fin;    // ms: complete at this time
  };
  const Case cases[] = {
      {"grille", [](const Chronologie& c) { return c.grille; }, 0, 870},
      {"fond", [](const Chronologie& c) { return c.fond; }, 232, 1044},
      {"trace", [](const Chronologie& c) { return c.trace; }, 638, 1508},
      {"remplissage", [](const Chronologie& c) { return c.remplissage; }, 1392, 1798},
      {"batiments", [](const Chronologie& c) { return c.batiments; }, 1624, 2494},
      {"titre", [](const Chronologie& c) { return c.titre; }, 1798, 2436},
      {"slogan", [](const Chronologie& c) { return c.slogan; }, 2088, 2668},
      {"barre", [](const Chronologie& c) { return c.barre; }, 1450, 2900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.valeur(ChronologiePour(c.debut * ms)), 0);
    EXPECT_GT(c.valeur(ChronologiePour((c.debut + 20) * ms)), 0);
    EXPECT_LT(c.valeur(ChronologiePour((c.fin - 20) * ms)), 1);
    EXPECT_NEAR(c.valeur(ChronologiePour(c.fin * ms)), 1, 1e-12);
  }
  // The guides come and go within the intro.
  EXPECT_EQ(ChronologiePour(116 * ms).croix, 0);
  EXPECT_NEAR(ChronologiePour(2088 * ms).croix, 1, 1e-12);
  EXPECT_NEAR(ChronologiePour(2755 * ms).croix, 0, 1e-12);
  EXPECT_EQ(ChronologiePour(870 * ms).reperes, 0);
  EXPECT_NEAR(ChronologiePour(2320 * ms).reperes, 1, 1e-12);
  EXPECT_EQ(ChronologiePour(2320 * ms).version, 0);
}

// ---- Grid, guides, bar

TEST(LignesGrilleTest, SymmetricAboutTheCentreWithEveryFourthLineMajor) {
  struct Case {
    double longueur;
    int premier;
    int dernier;
    double debut;
    double fin;
    std::vector<int> majeures;
  };
  const Case cases[] = {
      {800, -13, 12, -15.5, 784.5, {-12, -8, -4, 0, 4, 8, 12}},
      {600, -10, 9, -19.5, 588.5, {-8, -4, 0, 4, 8}},
      {1000, -16, 15, -11.5, 980.5, {-16, -12, -8, -4, 0, 4, 8, 12}},
      {64, -1, 1, 0.5, 64.5, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longueur);
    const std::vector<LigneGrille> lignes = LignesGrille(c.longueur);
    ASSERT_EQ(lignes.size(), static_cast<size_t>(c.dernier - c.premier + 1));
    std::vector<int> majeures;
    for (size_t k = 0; k < lignes.size(); ++k) {
      EXPECT_EQ(lignes[k].rang, c.premier + static_cast<int>(k));
      EXPECT_EQ(lignes[k].position, c.debut + 32.0 * static_cast<double>(k));
      if (lignes[k].majeure) majeures.push_back(lignes[k].rang);
    }
    EXPECT_EQ(lignes.back().position, c.fin);
    EXPECT_EQ(majeures, c.majeures);
  }
}

TEST(RemplissageBarreTest, FillsFromTheLeftOrSweepsASegment) {
  struct Case {
    double progression;
    std::optional<double> phase;
    double debut;
    double fin;
  };
  const Case cases[] = {
      {0, std::nullopt, 0, 0},   {0.5, std::nullopt, 0, 84},
      {1, std::nullopt, 0, 168}, {0.5, 0.5, 56, 112},  // the phase wins, centred on the track
      {0, 0.0, -56, 0},                                // entirely left of the bar
      {1, 1.0, 168, 224},                              // entirely right of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.progression << " " << c.phase.value_or(-1));
    const Segment s = RemplissageBarre(c.progression, c.phase);
    EXPECT_EQ(s.debut, c.debut);
    EXPECT_EQ(s.fin, c.fin);
  }
  // Slow in, slow out.
  EXPECT_LT(RemplissageBarre(0, 0.1).debut, 224 * 0.1 - 56);
  EXPECT_GT(RemplissageBarre(0, 0.9).debut, 224 * 0.9 - 56);
}

TEST(PeintresTest, RepaintOnlyWhenAnInputChanged) {
  struct Case {
    const char* name;
    tk::PainterPtr avant;
    tk::PainterPtr apres;
    bool repeint;
  };
  const Case cases[] = {
      {"grille same", PeintreDeLaGrille(0.4), PeintreDeLaGrille(0.4), false},
      {"grille changed", PeintreDeLaGrille(0.4), PeintreDeLaGrille(0.41), true},
      {"grille NaN", PeintreDeLaGrille(kNaN), PeintreDeLaGrille(kNaN), true},
      {"guides same", PeintreDesGuides(0.3, 0.7), PeintreDesGuides(0.3, 0.7), false},
      {"guides croix", PeintreDesGuides(0.3, 0.7), PeintreDesGuides(0.31, 0.7), true},
      {"guides reperes", PeintreDesGuides(0.3, 0.7), PeintreDesGuides(0.3, 0.71), true},
      {"guides NaN", PeintreDesGuides(0, kNaN), PeintreDesGuides(0, kNaN), true},
      {"another painter", PeintreDesGuides(0, 0), PeintreDeLaGrille(0), true},
      {"logo after grid", PeintreDeLaGrille(1), PeintreDuLogo(1, 1, 1, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.apres->ShouldRepaint(*c.avant), c.repeint);
  }
}

TEST(GrilleTest, MinorAndMajorLinesOnTheHalfPixel) {
  const engine::Image pleine = Peindre(*PeintreDeLaGrille(1), 800, 600, {800, 600});
  // x = 400.5 and y = 300.5 are major and fill one pixel each; 432.5 and 332.5 are minor.
  // 8-bit alpha: 0.07 and 0.035 of 255 are 17.85 and 8.9.
  EXPECT_NEAR(Alpha(pleine, 400, 10), 18, 1);
  EXPECT_NEAR(Alpha(pleine, 432, 10), 9, 1);
  EXPECT_EQ(Alpha(pleine, 401, 10), 0);
  EXPECT_EQ(Alpha(pleine, 399, 10), 0);
  EXPECT_NEAR(Alpha(pleine, 10, 300), 18, 1);
  EXPECT_NEAR(Alpha(pleine, 10, 332), 9, 1);
  EXPECT_NEAR(Alpha(pleine, 784, 10), 18, 1);                  // i = 12, the last column
  EXPECT_NEAR(Alpha(pleine, 10, 588), 9, 1);                   // j = 9, the last row
  EXPECT_EQ(Alpha(pleine, 0, 10), 0);                          // i = -13 lies at -15.5, outside
  EXPECT_GT(Alpha(pleine, 400, 300), Alpha(pleine, 400, 10));  // crossings blend

  const engine::Image moitie = Peindre(*PeintreDeLaGrille(0.5), 800, 600, {800, 600});
  EXPECT_NEAR(Alpha(moitie, 400, 10), 9, 1);
  EXPECT_TRUE(ui_test::Transparent(Peindre(*PeintreDeLaGrille(0), 800, 600, {800, 600})));
}

TEST(GuidesTest, CrossGrowsFromTheBoxCentreAcrossTheWindow) {
  // A 132 box at (234, 234) of a 600 x 600 window: its centre is (300, 300).
  const engine::Offset boite{234, 234};
  const engine::Image pleine = Peindre(*PeintreDesGuides(1, 0), 600, 600, {132, 132}, boite);
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 300}, {599, 300}, {300, 0}, {300, 599}}) {
    EXPECT_GT(Alpha(pleine, x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(Alpha(pleine, 10, 310), 0);

  const double r = 1400 * engine::curves::kEaseOut.Transform(0.05);
  const engine::Image naissante = Peindre(*PeintreDesGuides(0.05, 0), 600, 600, {132, 132}, boite);
  EXPECT_GT(Alpha(naissante, static_cast<int>(300 + r) - 2, 300), 0);
  EXPECT_EQ(Alpha(naissante, static_cast<int>(300 + r) + 2, 300), 0);
  EXPECT_GT(Alpha(naissante, 300, static_cast<int>(300 - r) + 2), 0);
  EXPECT_EQ(Alpha(naissante, 300, static_cast<int>(300 - r) - 2), 0);

  EXPECT_TRUE(ui_test::Transparent(Peindre(*PeintreDesGuides(0, 0), 600, 600, {132, 132}, boite)));
}

TEST(GuidesTest, WithoutMovementTheCrossFadesAtItsFullLength) {
  const engine::Offset boite{234, 234};
  const engine::Image naissante = Peindre(*PeintreDesGuides(0.05, 0, /*immobile=*/true), 600, 600, {132, 132}, boite);
  EXPECT_EQ(Alpha(naissante, 599, 300), Alpha(naissante, 320, 300));
  EXPECT_EQ(Alpha(naissante, 300, 0), Alpha(naissante, 300, 280));
  EXPECT_GT(Alpha(naissante, 599, 300), 0);
  EXPECT_LT(Alpha(naissante, 599, 300),
            Alpha(Peindre(*PeintreDesGuides(1, 0, true), 600, 600, {132, 132}, boite), 599, 300));
}

TEST(GuidesTest, CornerMarksPointInwardsFromTheGrownBox) {
  const engine::Offset boite{234, 234};
  const engine::Image image = Peindre(*PeintreDesGuides(0, 1), 600, 600, {132, 132}, boite);
  // Corners of the box grown by 12, in the window: 222 and 378. Arms are 10 long, pointing inwards.
  struct Case {
    int x;
    int y;
    int dx;
    int dy;
  };
  const Case coins[] = {{222, 222, 1, 1}, {378, 222, -1, 1}, {222, 378, 1, -1}, {378, 378, -1, -1}};
  for (const Case& c : coins) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const int px = c.dx > 0 ? c.x : c.x - 1;  // the pixel row or column the 1.2 wide arm covers most
    const int py = c.dy > 0 ? c.y : c.y - 1;
    EXPECT_GT(Alpha(image, c.x + 5 * c.dx, py), 0);
    EXPECT_GT(Alpha(image, px, c.y + 5 * c.dy), 0);
    EXPECT_EQ(Alpha(image, c.x + 13 * c.dx, py), 0);
    EXPECT_EQ(Alpha(image, px, c.y + 13 * c.dy), 0);
    EXPECT_EQ(Alpha(image, c.x - 3 * c.dx, py), 0);  // nothing outwards
  }
  EXPECT_EQ(Alpha(image, 300, 300), 0);
}

TEST(ApparaitreTest, FadesAndLiftsWithoutMovingItsSlot) {
  test_support::ToolkitHarness harness({20, 60});
  harness.Run(Make<tk::Align>(
      -1, -1,
      tk::Column({Apparaitre(0.5, Make<tk::SizedBox>(20, 20, Make<tk::ColoredBox>(engine::Color(0xFFFFFFFF)))),
                  Make<tk::SizedBox>(20, 20, Make<tk::ColoredBox>(engine::Color(0xFFFF0000)))})));
  const engine::Image& image = harness.last_frame();
  EXPECT_EQ(Alpha(image, 10, 4), 0);  // 5 below its slot
  EXPECT_NEAR(Alpha(image, 10, 6), 128, 1);
  EXPECT_NEAR(Alpha(image, 10, 15), 128, 1);
  EXPECT_EQ(image.PixelAt(10, 30), 0xFFFF0000u);  // the neighbour stays in its own slot
  EXPECT_EQ(image.PixelAt(10, 41), 0u);
}

// ---- The screen

// Stands in for the home screen: recreates the opening screen with the current inputs when told.
struct Entrees {
  bool attente = false;
  std::optional<std::string> message;
  std::function<void()> maj;
};

class Hote final : public tk::StatefulWidget {
 public:
  explicit Hote(Entrees& entrees) : entrees(entrees) {}
  std::unique_ptr<tk::StateBase> CreateState() const override;
  Entrees& entrees;
};

class HoteState final : public tk::State<Hote> {
 public:
  void InitState() override {
    widget().entrees.maj = [this] { SetState(); };
  }
  tk::WidgetPtr Build(tk::BuildContext&) override {
    return Make<Ouverture>(widget().entrees.attente, widget().entrees.message);
  }
};

std::unique_ptr<tk::StateBase> Hote::CreateState() const { return std::make_unique<HoteState>(); }

bool Partout(const tk::RenderObject&) { return true; }

class OuvertureTest : public testing::Test {
 protected:
  void Lancer(bool attente, std::optional<std::string> message = std::nullopt, engine::Size vue = {800, 600}) {
    entrees_.attente = attente;
    entrees_.message = std::move(message);
    harness_.reset();  // one runtime per thread at a time
    harness_ = std::make_unique<test_support::ToolkitHarness>(vue);
    harness_->SetReducedMotion(immobile_);
    harness_->Run(Make<Hote>(entrees_));
  }

  void Regler(bool attente, std::optional<std::string> message = std::nullopt) {
    entrees_.attente = attente;
    entrees_.message = std::move(message);
    entrees_.maj();
  }

  // Moves virtual time on to `ms` after the start.
  void AllerA(double ms) { harness_->Pump(ms - static_cast<double>(harness_->now()) / 1000); }

  tk::RenderObject* Racine() { return harness_->root(); }

  // The bar's fill as laid out, in the bar's coordinates.
  Segment Barre() {
    auto* barre = Trouver<tk::RenderClip>(Racine(), [](const tk::RenderClip& c) { return c.radius() == 2; });
    auto* decalage = Trouver<tk::RenderTranslate>(barre, Partout);
    auto* remplissage = Trouver<tk::RenderColoredBox>(decalage, Partout);
    return {decalage->translation().dx, decalage->translation().dx + remplissage->size().width};
  }

  engine::Point OrigineBarre() {
    const auto* barre = Trouver<tk::RenderClip>(Racine(), [](const tk::RenderClip& c) { return c.radius() == 2; });
    return {barre->OriginInView().dx, barre->OriginInView().dy};
  }

  // The loop's phase the bar shows, read back from the segment's position.
  double Phase() {
    const double debut = Barre().debut;
    double bas = 0;
    double haut = 1;
    for (int i = 0; i < 60; ++i) {
      const double milieu = (bas + haut) / 2;
      (RemplissageBarre(0, milieu).debut < debut ? bas : haut) = milieu;
    }
    return (bas + haut) / 2;
  }

  // The opacity a caption is shown at: 0 when it is not shown.
  double Opacite(const std::string& texte) {
    const auto* couche = Trouver<tk::RenderOpacity>(
        Racine(), [&](tk::RenderOpacity& o) { return ui_test::Paragraphe(&o, texte) != nullptr; });
    return couche ? couche->opacity() : 0;
  }

  // The pixels of the bar's middle row in the last frame.
  std::vector<uint32_t> RangeeBarre() {
    const engine::Point barre = OrigineBarre();
    std::vector<uint32_t> pixels;
    for (int x = 0; x < 168; ++x) {
      pixels.push_back(harness_->last_frame().PixelAt(static_cast<int>(barre.x) + x, static_cast<int>(barre.y) + 1));
    }
    return pixels;
  }

  // Every translation of the screen: none but zero means nothing is lifted or swept.
  std::vector<tk::Offset> Translations() {
    std::vector<tk::Offset> translations;
    const std::function<void(tk::RenderObject*)> collecter = [&](tk::RenderObject* objet) {
      if (const auto* t = dynamic_cast<const tk::RenderTranslate*>(objet)) translations.push_back(t->translation());
      for (tk::RenderObject* enfant : objet->children()) collecter(enfant);
    };
    collecter(Racine());
    return translations;
  }

  Entrees entrees_;
  bool immobile_ = false;  // the desktop asks for no movement
  std::unique_ptr<test_support::ToolkitHarness> harness_;
};

// Without movement the intro runs on the same clock through the same states (every fade at the same
// value at the same time), and nothing is lifted, grown or swept: the bar is whole, fading in, and
// stays whole while the screen waits.
TEST_F(OuvertureTest, WithoutMovementOnlyFadesOnTheSameTimings) {
  const double moments[] = {0, 300, 870, 1450, 2175, 2900};
  const std::string textes[] = {"Quenlore ", "Le logiciel des cabinets d’architecture", "Version 1.0.1"};
  std::vector<double> avecMouvement;
  for (const bool immobile : {false, true}) {
    immobile_ = immobile;
    Lancer(false);
    std::vector<double> opacites;
    for (const double ms : moments) {
      AllerA(ms);
      for (const std::string& texte : textes) opacites.push_back(Opacite(texte));
      if (!immobile) continue;
      SCOPED_TRACE(ms);
      for (const tk::Offset t : Translations()) EXPECT_EQ(t, (tk::Offset{0, 0}));
      EXPECT_EQ(Barre().debut, 0);
      EXPECT_EQ(Barre().fin, 168);
    }
    if (immobile) {
      EXPECT_EQ(opacites, avecMouvement);
    } else {
      avecMouvement = opacites;
    }
  }
  Regler(true);
  AllerA(3000);
  const std::vector<uint32_t> rangee = RangeeBarre();
  for (const double ms : {3300.0, 3650.0, 4000.0}) {
    AllerA(ms);
    EXPECT_EQ(RangeeBarre(), rangee) << ms;
  }
}

TEST_F(OuvertureTest, FirstFrameShowsOnlyTheBackgroundAndTheEmptyTrack) {
  Lancer(false);
  const engine::Image& image = harness_->last_frame();
  const engine::Point barre = OrigineBarre();
  int piste = 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (image.PixelAt(x, y) == kNuit) continue;
      const bool dans_la_barre = x >= barre.x - 1 && x <= barre.x + 168 && y >= barre.y - 1 && y <= barre.y + 3;
      ASSERT_TRUE(dans_la_barre) << x << "," << y;
      piste += image.PixelAt(x, y) == kPiste;
    }
  }
  EXPECT_GT(piste, 160 * 2);
  EXPECT_EQ(Barre().fin, 0);
}

TEST_F(OuvertureTest, RestsWithTheFullBarAndTheVersionAtItsOpacity) {
  Lancer(false);
  AllerA(2900);
  const engine::Point barre = OrigineBarre();
  const engine::Image& image = harness_->last_frame();
  const int milieu = static_cast<int>(barre.y + 1);
  for (int x = static_cast<int>(barre.x) + 3; x < barre.x + 165; ++x) {
    ASSERT_EQ(image.PixelAt(x, milieu), kTerracotta) << x;
  }
  EXPECT_EQ(Opacite("Version 1.0.1"), 0.45);
  EXPECT_EQ(Opacite("Quenlore "), 1);
  EXPECT_EQ(Opacite("Le logiciel des cabinets d’architecture"), 1);
  EXPECT_EQ(ui_test::Noms(harness_->pipeline(), tk::SemanticsRole::kImage), std::vector<std::string>{"Quenlore Tesse"});
}

TEST_F(OuvertureTest, NothingIsRebuiltOnceBothClocksAreIdle) {
  Lancer(false);
  AllerA(3000);
  int images = harness_->frames_drawn();
  AllerA(10'000);
  EXPECT_EQ(harness_->frames_drawn(), images);

  Regler(true);  // the loop and the caption's fade run
  AllerA(11'000);
  EXPECT_GT(harness_->frames_drawn(), images + 30);
  Regler(false);
  AllerA(12'000);
  images = harness_->frames_drawn();
  AllerA(20'000);
  EXPECT_EQ(harness_->frames_drawn(), images);

  // An update that changes nothing is built and costs no frame, and the intro does not start again.
  Regler(false);
  AllerA(21'000);
  EXPECT_EQ(harness_->frames_drawn(), images);
  EXPECT_EQ(Barre().fin, 168);
}

TEST_F(OuvertureTest, LoopDoesNotJumpOnRepeatedUpdates) {
  Lancer(true);
  AllerA(650);
  EXPECT_NEAR(Phase(), 0.5, 1e-9);
  for (int ms = 700; ms <= 1400; ms += 50) {
    Regler(true);
    AllerA(ms);
    EXPECT_NEAR(Phase(), std::fmod(ms, 1300.0) / 1300, 1e-9) << ms;  // a sawtooth from the first frame
  }
}

TEST_F(OuvertureTest, LoopResumesWhereItStopped) {
  Lancer(true);
  AllerA(650);
  ASSERT_NEAR(Phase(), 0.5, 1e-9);
  Regler(false);
  AllerA(1600);
  EXPECT_EQ(Barre().debut, 0);  // the bar fills again
  EXPECT_NEAR(Barre().fin, 168 * ChronologiePour(1600.0 * 1000 / kIntro).barre, 1e-6);

  Regler(true);
  AllerA(1617);  // the first frame after the update
  const double reprise = Phase();
  EXPECT_GE(reprise, 0.5);
  EXPECT_LE(reprise, 0.5 + 17.0 / 1300);  // at most the frame that saw the stop
  AllerA(1650);
  const double avant = Phase();
  AllerA(2300);
  EXPECT_NEAR(Phase(), std::fmod(avant + 0.5, 1.0), 1e-6);
}

TEST_F(OuvertureTest, CaptionPresentAtCreationShowsWithoutFading) {
  struct Case {
    bool attente;
    std::optional<std::string> message;
    std::string legende;
  };
  const Case cases[] = {
      {true, std::nullopt, kAttente},
      {false, kLente, kLente},  // a message shows even when not waiting
      {true, kLente, kLente},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legende);
    Lancer(c.attente, c.message);
    EXPECT_EQ(Opacite(c.legende), 1);
    if (c.message) {
      EXPECT_EQ(Opacite(kAttente), 0);
    }
  }
}

TEST_F(OuvertureTest, CaptionCrossFadesWhenItsIdentityChanges) {
  Lancer(false);
  Regler(true);
  AllerA(17);
  EXPECT_EQ(Opacite(kAttente), 0);
  AllerA(217);
  EXPECT_NEAR(Opacite(kAttente), 0.5, 0.1);
  AllerA(500);
  EXPECT_EQ(Opacite(kAttente), 1);

  Regler(true, kLente);
  AllerA(700);
  const double sortante = Opacite(kAttente);
  const double entrante = Opacite(kLente);
  EXPECT_GT(sortante, 0.2);
  EXPECT_GT(entrante, 0.2);
  EXPECT_NEAR(sortante + entrante, 1, 1e-9);  // both linear over the same 380 ms
  AllerA(1000);
  EXPECT_EQ(Opacite(kAttente), 0);
  EXPECT_EQ(Opacite(kLente), 1);
}

TEST_F(OuvertureTest, SameCaptionIdentityDoesNotFade) {
  Lancer(true, kLente);
  AllerA(100);
  Regler(false, kLente);
  for (double ms : {117.0, 200.0, 500.0}) {
    AllerA(ms);
    EXPECT_EQ(Opacite(kLente), 1) << ms;
  }
  EXPECT_EQ(Barre().debut, 0);  // not waiting any more: the bar fills
}

TEST_F(OuvertureTest, ColumnIsCentredAndCutAtTheBottomWhenTooTall) {
  const auto logo = [this] {
    const auto* marque = Trouver<tk::RenderSemantics>(Racine(), Partout);
    return engine::Point{marque->OriginInView().dx, marque->OriginInView().dy};
  };
  // The layout does not depend on time; the first frame has it.
  Lancer(false);
  const auto* fente = Trouver<tk::RenderConstrained>(Racine(), [](const tk::RenderConstrained& c) {
    return c.height() == 20.0 && !c.width();  // the caption's slot, the column's last item
  });
  EXPECT_EQ(logo().x, 334);
  EXPECT_GT(logo().y, 100);
  EXPECT_NEAR(logo().y, 600 - (fente->OriginInView().dy + 20), 1e-9);

  Lancer(false, std::nullopt, {800, 250});
  EXPECT_EQ(logo().y, 0);
  harness_->Wheel(400, 125, 100);
  AllerA(50);
  EXPECT_EQ(logo().y, 0);
}

TEST_F(OuvertureTest, VersionSitsAboveTheBottomAndItsInset) {
  for (double inset : {0.0, 30.0}) {
    SCOPED_TRACE(inset);
    Lancer(false);
    harness_->SetBottomInset(inset);
    AllerA(17);
    // Still transparent, so only the group around the line is painted; it has the line's box.
    const auto* version = Trouver<tk::RenderOpacity>(
        Racine(), [](tk::RenderOpacity& o) { return ui_test::Paragraphe(&o, "Version 1.0.1") != nullptr; });
    EXPECT_NEAR(version->OriginInView().dy + version->size().height, 600 - 22 - inset, 1e-9);
  }
}

// ---- Goldens. Frames fall on the 60 Hz grid: 870 and 2175 ms are shown by the frame just before.

class OuvertureGoldenTest : public OuvertureTest, public testing::WithParamInterface<engine::Size> {
 protected:
  std::string Nom(const std::string& quoi) const {
    return "ouverture_" + std::to_string(static_cast<int>(GetParam().width)) + "x" +
           std::to_string(static_cast<int>(GetParam().height)) + "_" + quoi;
  }
};

TEST_P(OuvertureGoldenTest, Intro) {
  Lancer(false, std::nullopt, GetParam());
  for (int ms : {0, 870, 1450, 2175, 2900}) {
    AllerA(ms);
    test_support::ExpectMatchesGolden(harness_->last_frame(), Nom(std::to_string(ms) + "ms"));
  }
}

TEST_P(OuvertureGoldenTest, Waiting) {
  // 3250 ms is two and a half sweeps: the segment is centred.
  Lancer(true, std::nullopt, GetParam());
  AllerA(3250);
  test_support::ExpectMatchesGolden(harness_->last_frame(), Nom("attente"));
  Lancer(true, kLente, GetParam());
  AllerA(3250);
  test_support::ExpectMatchesGolden(harness_->last_frame(), Nom("connexion_lente"));
}

INSTANTIATE_TEST_SUITE_P(Tailles, OuvertureGoldenTest, testing::Values(engine::Size{800, 600}, engine::Size{1440, 900}),
                         [](const testing::TestParamInfo<engine::Size>& info) {
                           return std::to_string(static_cast<int>(info.param.width)) + "x" +
                                  std::to_string(static_cast<int>(info.param.height));
                         });

}  // namespace
}  // namespace ui
