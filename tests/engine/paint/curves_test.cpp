/*
 * Checks the easing curves as functions from time to progress. A table of named curves is run
 * through the properties they share, such as exact ends and clamped input, while single values are
 * compared with known references. Curves that stay within 0 to 1 are sampled for monotonic rise,
 * and easeOutBack, which goes beyond 1 on purpose, is searched for its peak.
 */
#include "engine/curves.h"

#include <gtest/gtest.h>

#include <string_view>

namespace engine {
namespace {

struct NamedCurve {
  const char* name;
  Curve curve;
};

const NamedCurve kNamed[] = {
    {"linear", curves::kLinear},
    {"easeInOut", curves::kEaseInOut},
    {"easeOut", curves::kEaseOut},
    {"easeInOutCubic", curves::kEaseInOutCubic},
    {"easeOutCubic", curves::kEaseOutCubic},
    {"easeOutBack", curves::kEaseOutBack},
};

TEST(CurveTest, EndsAreExactAndInputIsClamped) {
  for (const auto& [name, curve] : kNamed) {
    SCOPED_TRACE(name);
    // Compared exactly, not within a tolerance, so an animation starts and finishes precisely on
    // its end values.
    EXPECT_EQ(curve.Transform(0.0), 0.0);
    EXPECT_EQ(curve.Transform(1.0), 1.0);
    EXPECT_EQ(curve.Transform(-0.5), 0.0);
    EXPECT_EQ(curve.Transform(7.0), 1.0);
  }
}

// Reference values of the CSS cubic-bezier() timing functions.
TEST(CurveTest, MatchesReferenceValues) {
  struct Case {
    const char* name;
    Curve curve;
    double t;
    double expected;
  };
  const Case cases[] = {
      {"linear", curves::kLinear, 0.3, 0.3},
      {"easeInOut", curves::kEaseInOut, 0.25, 0.129162},
      {"easeInOut", curves::kEaseInOut, 0.75, 0.870838},
      {"easeOut", curves::kEaseOut, 0.5, 0.684643},
      {"easeInOutCubic", curves::kEaseInOutCubic, 0.25, 0.087230},
      {"easeOutCubic", curves::kEaseOutCubic, 0.5, 0.875094},
      {"easeOutBack", curves::kEaseOutBack, 0.5, 1.067553},
      {"custom", Curve{0.0, 0.2, 1.0, 0.8}, 0.3, 0.337954},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.t);
    // The references are given to six decimals, hence the tolerance.
    EXPECT_NEAR(c.curve.Transform(c.t), c.expected, 1e-6);
  }
}

TEST(CurveTest, SymmetricCurvePassesExactlyThroughTheCentre) {
  EXPECT_EQ(curves::kEaseInOut.Transform(0.5), 0.5);
  // Symmetric because the second control point mirrors the first: 1 - 0.3 = 0.7 and 1 - 0.1 = 0.9.
  EXPECT_EQ(Curve(0.3, 0.1, 0.7, 0.9).Transform(0.5), 0.5);
  // 1/64 is exact in binary, so the sum gathers no rounding error and the loop does reach t = 1.
  for (double t = 0.0; t <= 1.0; t += 1.0 / 64) {
    EXPECT_NEAR(curves::kEaseInOut.Transform(1.0 - t), 1.0 - curves::kEaseInOut.Transform(t), 1e-12) << t;
  }
}

TEST(CurveTest, CurvesWithoutOvershootRiseMonotonicallyWithinRange) {
  for (const auto& [name, curve] : kNamed) {
    if (std::string_view(name) == "easeOutBack") continue;
    SCOPED_TRACE(name);
    double previous = 0.0;
    for (int i = 1; i <= 1000; ++i) {
      const double y = curve.Transform(i / 1000.0);
      ASSERT_GE(y, previous) << "at " << i / 1000.0;
      ASSERT_LE(y, 1.0) << "at " << i / 1000.0;
      previous = y;
    }
  }
}

TEST(CurveTest, EaseOutBackOvershootsOnceAndSettles) {
  double peak = 0.0;
  double peak_at = 0.0;
  // Steps of 0.0001 are much finer than the 0.002 allowed for the peak's position.
  for (int i = 0; i <= 10000; ++i) {
    const double t = i / 10000.0;
    const double y = curves::kEaseOutBack.Transform(t);
    if (y > peak) {
      peak = y;
      peak_at = t;
    }
  }
  EXPECT_NEAR(peak, 1.08686, 1e-4);
  EXPECT_NEAR(peak_at, 0.6335, 0.002);
  // Well past the peak the curve is still above 1, so it comes back down to its end value instead
  // of approaching it from below.
  EXPECT_GT(curves::kEaseOutBack.Transform(0.95), 1.0);
}

// Control x values outside 0..1 would make x fold back; they are clamped so every x has one y.
TEST(CurveTest, FoldingControlPointsAreClamped) {
  // Only the x values are out of range; -0.5 becomes 0, 1.5 becomes 1, and both y values stay as
  // given.
  const Curve folded{-0.5, 0.2, 1.5, 0.8};
  const Curve clamped{0.0, 0.2, 1.0, 0.8};
  for (double t : {0.1, 0.3, 0.7, 0.9}) EXPECT_DOUBLE_EQ(folded.Transform(t), clamped.Transform(t)) << t;
}

}  // namespace
}  // namespace engine
