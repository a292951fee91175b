#include "logo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "dessin.h"
#include "engine/curves.h"
#include "support/golden.h"
#include "support/toolkit_harness.h"
#include "toolkit/layout.h"

namespace ui {
namespace {

using ui_test::Alpha;
using ui_test::Peindre;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kLongueur = 2 * std::sqrt(8164.0) + 2 * 18 + 2 * std::sqrt(2340.0);  // the whole outline

engine::Point Fin(const engine::Path& path) { return path.Commands().back().points[0]; }

TEST(TraceChevronTest, RunsFromTheApexRoundTheOutlineInContourOrder) {
  struct Case {
    double trace;
    engine::Point fin;
  };
  const Case cases[] = {
      {std::sqrt(8164.0) / kLongueur, {106, 104}},        // down the right leg's outer edge (about 0.288)
      {(std::sqrt(8164.0) + 18) / kLongueur, {88, 104}},  // along the right foot
      {0.5, {64, 62}},                                    // the inner apex lies half way round
      {(kLongueur - std::sqrt(8164.0)) / kLongueur, {22, 104}},
      {1, {64, 24}},  // back to the apex, closing edge included
      {3, {64, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const engine::Path trace = TraceChevron(c.trace);
    ASSERT_FALSE(trace.IsEmpty());
    EXPECT_EQ(trace.Commands().front().verb, engine::PathVerb::kMove);
    EXPECT_NEAR(trace.Commands().front().points[0].x, 64, 1e-9);
    EXPECT_NEAR(trace.Commands().front().points[0].y, 24, 1e-9);
    EXPECT_NEAR(Fin(trace).x, c.fin.x, 1e-6);
    EXPECT_NEAR(Fin(trace).y, c.fin.y, 1e-6);
    EXPECT_NE(trace.Commands().back().verb, engine::PathVerb::kClose);  // an open stroke, ends meeting
  }
  EXPECT_NEAR(std::sqrt(8164.0) / kLongueur, 0.288, 5e-4);
  EXPECT_TRUE(TraceChevron(0).IsEmpty());
  EXPECT_TRUE(TraceChevron(kNaN).IsEmpty());
}

TEST(BatimentsTest, CompleteMarkStandsAtItsDesignHeights) {
  const Batiments b = BatimentsPour(1);
  EXPECT_EQ(b.etapes, (std::array<double, 3>{1, 1, 1}));
  EXPECT_DOUBLE_EQ(b.tour_gauche, 78);
  EXPECT_DOUBLE_EQ(b.tour_droite, 68);
  EXPECT_DOUBLE_EQ(b.murs, 84);
  EXPECT_DOUBLE_EQ(b.faite.x, 77);
  EXPECT_DOUBLE_EQ(b.faite.y, 74);
}

TEST(BatimentsTest, StagesOverlapAndTheRoofRisesLast) {
  const engine::Curve& courbe = engine::curves::kEaseOutCubic;
  const Batiments tiers = BatimentsPour(0.3);
  EXPECT_DOUBLE_EQ(tiers.etapes[0], courbe.Transform(0.5));
  EXPECT_DOUBLE_EQ(tiers.etapes[1], courbe.Transform(1.0 / 6));
  EXPECT_EQ(tiers.etapes[2], 0);
  EXPECT_DOUBLE_EQ(tiers.tour_gauche, 104 - 26 * courbe.Transform(0.5));
  EXPECT_EQ(tiers.murs, 104);

  const Batiments rien = BatimentsPour(0);
  EXPECT_EQ(rien.tour_gauche, 104);
  EXPECT_EQ(rien.tour_droite, 104);
  EXPECT_EQ(rien.faite.y, 104);

  // Late in the house's stage the walls are up and the roof is still on its way.
  const Batiments maison = BatimentsPour(0.4 + 0.6 * 0.45);
  const double s = maison.etapes[2];
  ASSERT_GT(s, 0.7);
  ASSERT_LT(s, 1.0);
  EXPECT_DOUBLE_EQ(maison.murs, 84);
  EXPECT_DOUBLE_EQ(maison.faite.y, 84 - 10 * (s - 0.55) / 0.45);
}

TEST(PeintreLogoTest, RepaintsOnlyWhenAnInputChanged) {
  struct Case {
    const char* name;
    std::array<double, 4> avant;
    std::array<double, 4> apres;
    bool repeint;
  };
  const Case cases[] = {
      {"same values", {0.2, 0.4, 0.6, 0.8}, {0.2, 0.4, 0.6, 0.8}, false},
      {"complete mark again", {1, 1, 1, 1}, {1, 1, 1, 1}, false},
      {"fond", {0.2, 0.4, 0.6, 0.8}, {0.3, 0.4, 0.6, 0.8}, true},
      {"trace", {0.2, 0.4, 0.6, 0.8}, {0.2, 0.5, 0.6, 0.8}, true},
      {"remplissage", {0.2, 0.4, 0.6, 0.8}, {0.2, 0.4, 0.7, 0.8}, true},
      {"batiments", {0.2, 0.4, 0.6, 0.8}, {0.2, 0.4, 0.6, 0.9}, true},
      {"NaN is never the same", {kNaN, 1, 1, 1}, {kNaN, 1, 1, 1}, true},
      {"NaN last", {1, 1, 1, kNaN}, {1, 1, 1, kNaN}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto avant = PeintreDuLogo(c.avant[0], c.avant[1], c.avant[2], c.avant[3]);
    const auto apres = PeintreDuLogo(c.apres[0], c.apres[1], c.apres[2], c.apres[3]);
    EXPECT_EQ(apres->ShouldRepaint(*avant), c.repeint);
  }
}

// At a 128 box the design grid is the pixel grid: pixel (x, y) covers x..x+1, y..y+1.
engine::Image Marque(double fond, double trace, double remplissage, double batiments, bool immobile = false) {
  return Peindre(*PeintreDuLogo(fond, trace, remplissage, batiments, immobile), 128, 128, {128, 128});
}

TEST(PeintreLogoTest, CompleteMarkLayersBuildingsOverChevronOverTile) {
  const engine::Image image = Marque(1, 1, 1, 1);
  EXPECT_EQ(image.PixelAt(4, 64), 0xFFB45A34u);   // tile
  EXPECT_EQ(image.PixelAt(0, 0), 0u);             // outside the rounded corner
  EXPECT_EQ(image.PixelAt(64, 40), 0xFFFFFFFFu);  // chevron
  EXPECT_EQ(image.PixelAt(64, 90), 0xFFB45A34u);  // between the legs, below the inner apex
  // First tower up to 78, second to 68, roof apex at (77, 74): chevron white just above each.
  EXPECT_EQ(image.PixelAt(50, 77), 0xFFFFFFFFu);
  EXPECT_EQ(image.PixelAt(50, 78), 0xFFF5D9CCu);
  EXPECT_EQ(image.PixelAt(58, 67), 0xFFFFFFFFu);
  EXPECT_EQ(image.PixelAt(58, 68), 0xFFF5D9CCu);
  EXPECT_EQ(image.PixelAt(77, 73), 0xFFFFFFFFu);
  EXPECT_EQ(image.PixelAt(77, 77), 0xFFF5D9CCu);
  EXPECT_EQ(image.PixelAt(84, 88), 0xFFF5D9CCu);  // house wall
}

TEST(PeintreLogoTest, NothingAtZero) { EXPECT_TRUE(ui_test::Transparent(Marque(0, 0, 0, 0))); }

TEST(PeintreLogoTest, TilePopsInFromItsCentreWhileFadingIn) {
  const engine::Image image = Marque(0.2, 0, 0, 0);
  const double echelle = 0.62 + 0.38 * engine::curves::kEaseOutBack.Transform(0.2);
  const int bord = static_cast<int>(std::ceil(64 - 64 * echelle));  // first column inside the scaled tile
  ASSERT_GT(bord, 4);
  EXPECT_EQ(Alpha(image, bord - 2, 64), 0);
  EXPECT_EQ(Alpha(image, bord + 1, 64), 51);
  EXPECT_EQ(Alpha(image, 64, 64), 51);
}

TEST(PeintreLogoTest, OutlineFadesWithTheFillAndGoesWhenFilled) {
  // Only a stroke reaches the pixel row just above the apex, (64, 23).
  struct Case {
    double trace;
    double remplissage;
    bool contour;
  };
  const Case cases[] = {{1, 0, true}, {1, 0.5, true}, {1, 1, false}, {0, 0.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trace << " " << c.remplissage);
    EXPECT_EQ(Alpha(Marque(0, c.trace, c.remplissage, 0), 64, 23) > 0, c.contour);
  }
  // Half traced: down the right leg and back up its inner edge, nothing yet on the left.
  const engine::Image moitie = Marque(0, 0.5, 0, 0);
  EXPECT_GT(Alpha(moitie, 85, 64), 0);
  EXPECT_GT(Alpha(moitie, 76, 83), 0);
  EXPECT_EQ(Alpha(moitie, 52, 83), 0);
  EXPECT_EQ(Alpha(moitie, 43, 64), 0);
}

// Where a stage draws: the pixels it changes on what the earlier stages drew.
int Zone(const engine::Image& sans, const engine::Image& avec, const engine::Image& complete) {
  int ecarts = 0;
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      const bool ici = avec.PixelAt(x, y) != sans.PixelAt(x, y);
      const bool a_la_fin = complete.PixelAt(x, y) != sans.PixelAt(x, y);
      ecarts += ici != a_la_fin;
    }
  }
  return ecarts;
}

// Without movement a stage under way draws where the finished stage draws (edge pixels of too little
// coverage aside), only fainter; with movement it draws elsewhere.
TEST(PeintreLogoTest, WithoutMovementEachStageDrawsItsFinalShapeFainter) {
  struct Etape {
    const char* nom;
    std::function<engine::Image(double, bool)> marque;
    double valeur;  // every part of the stage has started
  };
  const Etape etapes[] = {
      {"fond", [](double v, bool immobile) { return Marque(v, 0, 0, 0, immobile); }, 0.25},
      {"trace", [](double v, bool immobile) { return Marque(1, v, 0, 0, immobile); }, 0.5},
      {"batiments", [](double v, bool immobile) { return Marque(1, 1, 1, v, immobile); }, 0.5},
  };
  for (const Etape& e : etapes) {
    SCOPED_TRACE(e.nom);
    for (const bool immobile : {true, false}) {
      const engine::Image sans = e.marque(0, immobile);
      const engine::Image complete = e.marque(1, immobile);
      const engine::Image avec = e.marque(e.valeur, immobile);
      const int ecarts = Zone(sans, avec, complete);
      if (immobile) {
        EXPECT_LE(ecarts, 24);
      } else {
        EXPECT_GT(ecarts, 100);
      }
    }
  }
}

class LogoQuenloreTest : public testing::TestWithParam<double> {};

TEST_P(LogoQuenloreTest, CompleteMarkInItsBoxLabelledForAssistiveTechnologies) {
  const double taille = GetParam();
  test_support::ToolkitHarness harness({taille + 20, taille + 20});
  harness.Run(tk::Center(tk::Make<LogoQuenlore>(taille)));
  const auto* marque = ui_test::Trouver<tk::RenderSemantics>(harness.root(), [](const auto&) { return true; });
  ASSERT_NE(marque, nullptr);
  EXPECT_EQ(marque->label(), "Quenlore Tesse");
  EXPECT_EQ(marque->size(), (engine::Size{taille, taille}));
  EXPECT_EQ(ui_test::Noms(harness.pipeline(), tk::SemanticsRole::kImage), std::vector<std::string>{"Quenlore Tesse"});
  test_support::ExpectMatchesGolden(harness.last_frame(), "logo_" + std::to_string(static_cast<int>(taille)));
}

INSTANTIATE_TEST_SUITE_P(Tailles, LogoQuenloreTest, testing::Values(76.0, 132.0));

}  // namespace
}  // namespace ui
