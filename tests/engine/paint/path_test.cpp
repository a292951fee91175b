/*
 * Covers how a path records its drawing commands and how PathMeasure splits them into contours
 * whose lengths can be cut by distance. Several measuring tests share one closed chevron, so their
 * distances and points can be worked out by hand from its three edge lengths: 90.355, 18 and
 * 48.374. An extracted piece is checked in two ways: its list of verbs shows the structure, and
 * its points show where the cuts fell.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/path.h"

namespace engine {
namespace {

using V = PathVerb;

// A closed chevron: apex, right foot, inner right, notch, inner left, left foot.
Path Chevron() {
  // Symmetric about x = 64, so the notch at (64, 62) lies exactly half way round. Close draws the
  // last edge, from (22, 104) back to the apex; no LineTo does.
  Path path;
  path.MoveTo({64, 24});
  path.LineTo({106, 104});
  path.LineTo({88, 104});
  path.LineTo({64, 62});
  path.LineTo({40, 104});
  path.LineTo({22, 104});
  path.Close();
  return path;
}

// A cubic keeps its end in points[2], a line or move in points[0]. The path must hold a command
// and must not end in a close, which has no point.
Point EndPoint(const Path& path) {
  const PathCommand& last = path.Commands().back();
  return last.verb == V::kCubic ? last.points[2] : last.points[0];
}

std::vector<V> Verbs(const Path& path) {
  std::vector<V> verbs;
  for (const PathCommand& c : path.Commands()) verbs.push_back(c.verb);
  return verbs;
}

// A LineTo on an empty path gets a move to the origin put before it. After the close, the next one
// gets a move to (10, 10), where the closed contour began, not to (20, 10), where the pen last
// was.
TEST(PathTest, DrawingWithoutAMoveStartsWhereTheLastContourStarted) {
  Path path;
  path.LineTo({5, 0});
  path.MoveTo({10, 10});
  path.LineTo({20, 10});
  path.Close();
  path.Close();  // nothing left to close
  path.LineTo({10, 20});
  const std::vector<PathCommand> expected = {
      {V::kMove, {Point{0, 0}}}, {V::kLine, {Point{5, 0}}},   {V::kMove, {Point{10, 10}}}, {V::kLine, {Point{20, 10}}},
      {V::kClose, {}},           {V::kMove, {Point{10, 10}}}, {V::kLine, {Point{10, 20}}},
  };
  EXPECT_EQ(path.Commands(), expected);
}

TEST(PathTest, RRectWithoutRadiusIsARectAndRadiusIsCappedAtHalfTheShortSide) {
  Path rect, rrect;
  rect.AddRect({1, 2, 30, 10});
  rrect.AddRRect({{1, 2, 30, 10}, 0});
  EXPECT_EQ(rect, rrect);

  Path capped;
  capped.AddRRect({{0, 0, 30, 10}, 50});
  // The short side is 10, so the radius of 50 becomes 5: the contour starts at x = 5 and its top
  // edge ends at 30 - 5 = 25.
  EXPECT_EQ(capped.Commands()[0].points[0], (Point{5, 0}));
  EXPECT_EQ(capped.Commands()[1].points[0], (Point{25, 0}));
}

TEST(PathMeasureTest, ChevronLengthIncludesTheClosingEdge) {
  const PathMeasure measure(Chevron());
  ASSERT_EQ(measure.ContourCount(), 1u);
  EXPECT_TRUE(measure.IsClosed(0));
  const double expected = 2 * (std::hypot(42, 80) + 18 + std::hypot(24, 42));  // two mirrored halves
  EXPECT_NEAR(measure.Length(0), expected, 1e-9);
  EXPECT_NEAR(measure.Length(0), 313.457, 1e-3);
}

TEST(PathMeasureTest, ExtractEndsExactlyOnThePointAtTheDistance) {
  const PathMeasure measure(Chevron());
  const double length = measure.Length(0);
  struct Case {
    double end;
    Point point;
    size_t lines;
  };
  // An end that falls on a corner adds no zero-length line: the right foot at 90.355 gives one
  // line, not two.
  const Case cases[] = {
      {length * 0.5, {64, 62}, 3},             // the notch, half way round
      {std::hypot(42, 80), {106, 104}, 1},     // the right foot, ≈ 0.288 of the way
      {std::hypot(42, 80) + 9, {97, 104}, 2},  // half way along the foot
      {length, {64, 24}, 6},                   // all the way round, closing edge included
      {length + 50, {64, 24}, 6},              // clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    const Path piece = measure.Extract(0, 0, c.end);
    std::vector<V> expected(c.lines + 1, V::kLine);
    expected[0] = V::kMove;
    EXPECT_EQ(Verbs(piece), expected);  // open: no close
    EXPECT_EQ(piece.Commands()[0].points[0], (Point{64, 24}));
    const Point end = EndPoint(piece);
    EXPECT_NEAR(end.x, c.point.x, 1e-9);
    EXPECT_NEAR(end.y, c.point.y, 1e-9);
  }
}

TEST(PathMeasureTest, ExtractFromTheMiddleFollowsTheContourOrder) {
  const PathMeasure measure(Chevron());
  const double first = std::hypot(42, 80);
  // Runs from 45.18, half way down the first edge, to 90.355 + 18 + 24.187 = 132.54, half way
  // along the third. The ends are interpolated: (64 + 21, 24 + 40) and (88 - 12, 104 - 21).
  const Path piece = measure.Extract(0, first / 2, first + 18 + std::hypot(24, 42) / 2);
  ASSERT_EQ(Verbs(piece), (std::vector<V>{V::kMove, V::kLine, V::kLine, V::kLine}));
  EXPECT_EQ(piece.Commands()[0].points[0], (Point{85, 64}));
  EXPECT_EQ(piece.Commands()[1].points[0], (Point{106, 104}));
  EXPECT_EQ(piece.Commands()[2].points[0], (Point{88, 104}));
  EXPECT_NEAR(piece.Commands()[3].points[0].x, 76, 1e-9);
  EXPECT_NEAR(piece.Commands()[3].points[0].y, 83, 1e-9);
  EXPECT_NEAR(PathMeasure(piece).Length(0), first / 2 + 18 + std::hypot(24, 42) / 2, 1e-9);
}

TEST(PathMeasureTest, NothingToExtract) {
  const PathMeasure measure(Chevron());
  EXPECT_TRUE(measure.Extract(0, 50, 50).IsEmpty());
  EXPECT_TRUE(measure.Extract(0, 60, 40).IsEmpty());
  EXPECT_TRUE(measure.Extract(0, 400, 500).IsEmpty());
  EXPECT_TRUE(measure.Extract(1, 0, 10).IsEmpty());
  // Comparisons with NaN are false, so a guard written as end <= start would let this range
  // through.
  EXPECT_TRUE(measure.Extract(0, 0, std::nan("")).IsEmpty());
  EXPECT_EQ(measure.Length(1), 0.0);
}

// A rounded rect whose radius is half its side is a circle made of four cubics.
TEST(PathMeasureTest, CurvesAreMeasuredAndSplitOnTheCurve) {
  Path circle;
  circle.AddRRect({{0, 0, 20, 20}, 10});
  const PathMeasure measure(circle);
  const double length = measure.Length(0);
  EXPECT_NEAR(length, 2 * std::numbers::pi * 10, 0.01);  // the cubic arcs are a close approximation

  const Path quarter = measure.Extract(0, 0, length / 4);
  // The contour starts at the top, (10, 0). With the radius at half the side no straight edge is
  // left, and no zero-length line may stand in for one.
  EXPECT_EQ(Verbs(quarter), (std::vector<V>{V::kMove, V::kCubic}));
  EXPECT_EQ(EndPoint(quarter), (Point{20, 10}));

  // Both ends fall inside the first cubic, so it is cut twice.
  const Path eighth = measure.Extract(0, length / 16, length * 3 / 16);
  const Point end = EndPoint(eighth);
  EXPECT_NEAR(std::hypot(end.x - 10, end.y - 10), 10, 0.01);
  // The top is at -π/2, as y points down, and 3/16 of a turn adds 3π/8.
  EXPECT_NEAR(std::atan2(end.y - 10, end.x - 10), -std::numbers::pi / 2 + 3 * std::numbers::pi / 8, 0.002);
  EXPECT_NEAR(PathMeasure(eighth).Length(0), length / 8, 1e-3);
}

TEST(PathMeasureTest, EveryMoveStartsAContourSoIndicesMatchThePath) {
  Path path;
  path.MoveTo({0, 0});
  path.LineTo({10, 0});
  // Still counts as contour 1, of length 0, which makes the rect contour 2.
  path.MoveTo({5, 5});  // empty
  path.AddRect({0, 0, 3, 4});
  const PathMeasure measure(path);
  ASSERT_EQ(measure.ContourCount(), 3u);
  EXPECT_EQ(measure.Length(0), 10);
  EXPECT_FALSE(measure.IsClosed(0));
  EXPECT_EQ(measure.Length(1), 0);
  EXPECT_EQ(measure.Length(2), 14);
  EXPECT_TRUE(measure.IsClosed(2));
  EXPECT_TRUE(measure.Extract(1, 0, 1).IsEmpty());
}

}  // namespace
}  // namespace engine
