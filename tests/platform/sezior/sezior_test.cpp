// Splitting open and closed shapes by a line: the pieces of a table of
// figures, then properties over random star-shaped polygons (the pieces'
// areas add up to the polygon's and every piece lies on one side).
#include "platform/sezior/sezior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace Sezior {
namespace {

struct TXY {
  double x, y;
};
using TPath = std::vector<TXY>;

// What a split gave, as plain values. closed[i] belongs to pieces[i], and both lists stay empty
// unless result is SEZR_OK.
struct TSplit {
  int result = -1;
  std::vector<TPath> pieces;
  std::vector<bool> closed;
};

// Builds a shape from the path, splits it and copies the pieces out, so the tests compare vectors
// and hold no handles. Vertex i gets z = z0 + i * dz. The checks here are EXPECT because gtest's
// ASSERT can only be used in a function returning void.
TSplit Split(const TPath& path, bool closed, TXY a, TXY b, double z0 = 0.0, double dz = 0.0) {
  SEZR_SHAPE shape = nullptr;
  EXPECT_EQ(SezrShpAlloc(&shape, 0, 32), SEZR_OK);
  if (closed) SezrShpModifyFlags(shape, SEZR_SHP_CLOSED, SEZR_SHP_CLOSED);
  double z = z0;
  for (const TXY& p : path) {
    const SEZR_POINT v{p.x, p.y, z, 0};
    EXPECT_EQ(SezrShpAddVtx(shape, &v, 0, 0), SEZR_OK);
    z += dz;
  }
  const SEZR_POINT ra{a.x, a.y, 0, 0}, rb{b.x, b.y, 0, 0};
  SEZR_SHAPESET set = nullptr;
  TSplit out;
  // SezrShpCheckFlags answers 0 when the flag is set, so the comparison with 0 yields true for a
  // closed shape.
  out.result =
      SezrShpSplitByRay(shape, &ra, &rb, SezrShpCheckFlags(shape, SEZR_SHP_CLOSED) == 0, &set);
  // The source goes before the set is read, so the pieces have to stand without it.
  SezrShpFree(shape);
  // A split that fails must leave the set null; there is then nothing to free on this early
  // return.
  if (out.result != SEZR_OK) {
    EXPECT_EQ(set, nullptr);
    return out;
  }
  std::uint32_t count = 0;
  SezrShpSetGetSize(set, &count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The piece is reached through the set and not freed by itself; its points are copied before
    // SezrShpSetFree.
    SEZR_SHAPE piece = nullptr;
    EXPECT_EQ(SezrShpSetGetShape(set, i, &piece, 0), SEZR_OK);
    std::uint32_t n = 0;
    SezrShpGetSize(piece, &n);
    TPath path;
    for (std::uint32_t k = 0; k < n; ++k) {
      SEZR_POINT v{};
      SezrShpGetVtx(piece, k, &v, 0);
      path.push_back({v.x, v.y});
    }
    out.pieces.push_back(path);
    out.closed.push_back(SezrShpCheckFlags(piece, SEZR_SHP_CLOSED) == 0);
  }
  SezrShpSetFree(set);
  return out;
}

// Shoelace sum over the ring, the modulus joining the last point to the first. The 2 by 2 square
// sums to 0 + 4 + 4 + 0 = 8, giving 4. The absolute value makes the direction irrelevant, and a
// repeated closing point adds zero.
double Area(const TPath& ring) {
  double a = 0.0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const TXY& p = ring[i];
    const TXY& q = ring[(i + 1) % ring.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return std::abs(a) / 2.0;
}

// A polygon, a line through a and b, and what is expected. The length of areas is also the
// expected number of pieces, so it is empty where no split happens.
struct TClosedRow {
  const char* name;
  TPath polygon;
  TXY a, b;
  int result;
  std::vector<double> areas;  // of the pieces, in order
};

TEST(SeziorClosed, TableOfPolygonsAndLines) {
  const TPath square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  // A U open at the top: its two arms and its bottom.
  const TPath u{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  // The U has area 7: a bottom of 3 and two arms of 2. Cut at y = 2 it leaves 5 and two tips of 1;
  // at y = 0.5 it gives 1.5 and 5.5. Where the areas differ, the piece holding the first vertex
  // comes first. A line that only touches an edge or corner leaves nothing on its other side,
  // hence SEZR_NOT_CUT.
  const TClosedRow rows[] = {
      {"square by a vertical line", square, {1, -1}, {1, 3}, SEZR_OK, {2, 2}},
      {"square, the line reversed", square, {1, 3}, {1, -1}, SEZR_OK, {2, 2}},
      {"square by its diagonal", square, {0, 0}, {2, 2}, SEZR_OK, {2, 2}},
      {"square off-centre", square, {-1, 0.5}, {3, 0.5}, SEZR_OK, {1, 3}},
      {"square with a closing repeat",
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
       {1, -1},
       {1, 3},
       SEZR_OK,
       {2, 2}},
      {"U across its arms", u, {-1, 2}, {4, 2}, SEZR_OK, {5, 1, 1}},
      {"U across its bottom", u, {-1, 0.5}, {4, 0.5}, SEZR_OK, {1.5, 5.5}},
      {"line missing the square", square, {5, 0}, {5, 1}, SEZR_NOT_CUT, {}},
      {"line along an edge", square, {-1, 2}, {3, 2}, SEZR_NOT_CUT, {}},
      {"line touching a corner", square, {-1, 1}, {1, 3}, SEZR_NOT_CUT, {}},
      {"zero line", square, {1, 1}, {1, 1}, SEZR_BAD_SHAPE, {}},
      {"two points", {{0, 0}, {1, 1}}, {0, 1}, {1, 0}, SEZR_BAD_SHAPE, {}},
  };
  for (const TClosedRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TSplit s = Split(row.polygon, true, row.a, row.b);
    ASSERT_EQ(s.result, row.result);
    // Has to stop the test on a mismatch, since the loop below indexes areas by piece.
    ASSERT_EQ(s.pieces.size(), row.areas.size());
    for (std::size_t i = 0; i < s.pieces.size(); ++i) {
      EXPECT_NEAR(Area(s.pieces[i]), row.areas[i], 1e-12) << "piece " << i;
      EXPECT_TRUE(s.closed[i]);
    }
  }
}

// Both arm tips have area 1, so the table of areas cannot tell them apart; this fixes which one is
// piece 1, its starting vertex and its direction.
TEST(SeziorClosed, TheUArmsComeOutAsTheirOwnRectangles) {
  const TPath u{{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  const TSplit s = Split(u, true, {-1, 2}, {4, 2});
  ASSERT_EQ(s.result, SEZR_OK);
  ASSERT_EQ(s.pieces.size(), 3u);
  // The boundary's direction is kept: the left arm from its cut, up and back.
  const TPath leftArm{{1, 2}, {1, 3}, {0, 3}, {0, 2}};
  ASSERT_EQ(s.pieces[1].size(), leftArm.size());
  for (std::size_t i = 0; i < leftArm.size(); ++i) {
    EXPECT_DOUBLE_EQ(s.pieces[1][i].x, leftArm[i].x);
    EXPECT_DOUBLE_EQ(s.pieces[1][i].y, leftArm[i].y);
  }
}

struct TOpenRow {
  const char* name;
  TPath line;
  TXY a, b;
  int result;
  std::vector<TPath> pieces;
};

TEST(SeziorOpen, TableOfPolylinesAndLines) {
  // A cut needs the path to pass from one side to the other, and the cut point ends one piece and
  // starts the next. The zigzag meets y = 1 at (1, 1) and (3, 1), giving three pieces. A stretch
  // lying on the line goes whole to the later piece. Touching, or starting on the line, leaves
  // points on one side only.
  const TOpenRow rows[] = {
      {"segment crossed",
       {{0, 0}, {4, 0}},
       {1, -1},
       {1, 1},
       SEZR_OK,
       {{{0, 0}, {1, 0}}, {{1, 0}, {4, 0}}}},
      {"zigzag crossed twice",
       {{0, 0}, {2, 2}, {4, 0}},
       {-1, 1},
       {5, 1},
       SEZR_OK,
       {{{0, 0}, {1, 1}}, {{1, 1}, {2, 2}, {3, 1}}, {{3, 1}, {4, 0}}}},
      {"through a vertex",
       {{0, -1}, {1, 0}, {2, 1}},
       {0, 0},
       {3, 0},
       SEZR_OK,
       {{{0, -1}, {1, 0}}, {{1, 0}, {2, 1}}}},
      {"along the line between the sides",
       {{0, -1}, {0, 0}, {2, 0}, {2, 1}},
       {-1, 0},
       {3, 0},
       SEZR_OK,
       {{{0, -1}, {0, 0}}, {{0, 0}, {2, 0}, {2, 1}}}},
      {"touching at a vertex", {{0, -1}, {1, 0}, {2, -1}}, {0, 0}, {3, 0}, SEZR_NOT_CUT, {}},
      {"along the line and back",
       {{0, -1}, {0, 0}, {2, 0}, {2, -1}},
       {-1, 0},
       {3, 0},
       SEZR_NOT_CUT,
       {}},
      {"starting on the line", {{0, 0}, {2, 2}}, {-1, 0}, {3, 0}, SEZR_NOT_CUT, {}},
      {"missed", {{0, 0}, {2, 2}}, {-1, 5}, {3, 5}, SEZR_NOT_CUT, {}},
      {"one point", {{0, 0}}, {-1, 5}, {3, 5}, SEZR_BAD_SHAPE, {}},
  };
  for (const TOpenRow& row : rows) {
    SCOPED_TRACE(row.name);
    const TSplit s = Split(row.line, false, row.a, row.b);
    ASSERT_EQ(s.result, row.result);
    ASSERT_EQ(s.pieces.size(), row.pieces.size());
    for (std::size_t i = 0; i < s.pieces.size(); ++i) {
      EXPECT_FALSE(s.closed[i]);
      ASSERT_EQ(s.pieces[i].size(), row.pieces[i].size()) << "piece " << i;
      for (std::size_t k = 0; k < s.pieces[i].size(); ++k) {
        EXPECT_NEAR(s.pieces[i][k].x, row.pieces[i][k].x, 1e-12);
        EXPECT_NEAR(s.pieces[i][k].y, row.pieces[i][k].y, 1e-12);
      }
    }
  }
}

// The cut at x = 1 is a quarter of the way from x = 0 to x = 4, so z is 0 + 0.25 * 10 = 2.5. The
// tag is not blended: it is that of the segment's first point, 7.
TEST(SeziorOpen, ACrossingTakesTheZOfItsPlaceOnTheSegment) {
  SEZR_SHAPE shape = nullptr;
  SezrShpAlloc(&shape, 0, 2);
  const SEZR_POINT p{0, 0, 0, 7}, q{4, 0, 10, 8};
  SezrShpAddVtx(shape, &p, 0, 0);
  SezrShpAddVtx(shape, &q, 0, 0);
  const SEZR_POINT a{1, -1, 0, 0}, b{1, 1, 0, 0};
  SEZR_SHAPESET set = nullptr;
  ASSERT_EQ(SezrShpSplitByRay(shape, &a, &b, 0, &set), SEZR_OK);
  SezrShpFree(shape);
  SEZR_SHAPE second = nullptr;
  ASSERT_EQ(SezrShpSetGetShape(set, 1, &second, 0), SEZR_OK);
  SEZR_POINT cut{};
  ASSERT_EQ(SezrShpGetVtx(second, 0, &cut, 0), SEZR_OK);
  EXPECT_DOUBLE_EQ(cut.x, 1.0);
  EXPECT_DOUBLE_EQ(cut.z, 2.5);
  EXPECT_EQ(cut.tag, 7u);
  // The second piece holds just the cut and the end point, and the set just two pieces, so index 2
  // is past the end in both.
  EXPECT_NE(SezrShpGetVtx(second, 2, &cut, 0), SEZR_OK);
  EXPECT_NE(SezrShpSetGetShape(set, 2, &second, 0), SEZR_OK);
  SezrShpSetFree(set);
}

TEST(SeziorShape, FlagsAndBadArguments) {
  SEZR_SHAPE shape = nullptr;
  ASSERT_EQ(SezrShpAlloc(&shape, 0, 32), SEZR_OK);
  EXPECT_EQ(SezrShpCheckFlags(shape, SEZR_SHP_CLOSED), 1);
  SezrShpModifyFlags(shape, SEZR_SHP_CLOSED, SEZR_SHP_CLOSED);
  EXPECT_EQ(SezrShpCheckFlags(shape, SEZR_SHP_CLOSED), 0);
  // The second argument picks the bits to change and the third gives their values, so 0 clears the
  // flag. The split below relies on this: a closed shape of two points would be refused for its
  // count alone, hiding the NaN check.
  SezrShpModifyFlags(shape, SEZR_SHP_CLOSED, 0);
  EXPECT_EQ(SezrShpCheckFlags(shape, SEZR_SHP_CLOSED), 1);
  EXPECT_EQ(SezrShpAddVtx(shape, nullptr, 0, 0), SEZR_BAD_ARG);
  SEZR_SHAPESET set = nullptr;
  EXPECT_EQ(SezrShpSplitByRay(shape, nullptr, nullptr, 0, &set), SEZR_BAD_ARG);
  const SEZR_POINT nan{std::nan(""), 0, 0, 0}, p{1, 1, 0, 0};
  SezrShpAddVtx(shape, &nan, 0, 0);
  SezrShpAddVtx(shape, &p, 0, 0);
  const SEZR_POINT a{0, 0, 0, 0}, b{1, 0, 0, 0};
  EXPECT_EQ(SezrShpSplitByRay(shape, &a, &b, 0, &set), SEZR_BAD_SHAPE);
  EXPECT_EQ(set, nullptr);
  SezrShpFree(shape);
  EXPECT_EQ(SezrShpAlloc(nullptr, 0, 0), SEZR_BAD_ARG);
}

// Star-shaped polygons about the origin with random radii, cut by random
// lines through the disc.
TEST(SeziorClosed, PiecesCoverThePolygonAndKeepToOneSide) {
  // The fixed seed repeats the same rounds on each run with a given standard library, so a failing
  // round number can be reproduced.
  std::mt19937 random(20261214);
  std::uniform_real_distribution<double> radius(1.0, 10.0), angle(0.0, 2 * M_PI), offset(-3.0, 3.0);
  int cut = 0;
  for (int round = 0; round < 300; ++round) {
    // From 3 to 16 corners, at evenly rising angles with positive radii, so the boundary never
    // crosses itself.
    const int n = 3 + round % 14;
    TPath polygon;
    for (int i = 0; i < n; ++i) {
      const double t = 2 * M_PI * i / n, r = radius(random);
      polygon.push_back({r * std::cos(t), r * std::sin(t)});
    }
    const double th = angle(random), o = offset(random);
    // The foot of the perpendicular from the origin, at signed distance o; b lies one unit along
    // the line. With th = 0 and o = 2 they are (0, 2) and (1, 2). The line has to act as endless
    // both ways, as a and b often lie inside the polygon.
    const TXY a{o * -std::sin(th), o * std::cos(th)};
    const TXY b{a.x + std::cos(th), a.y + std::sin(th)};
    const TSplit s = Split(polygon, true, a, b);
    SCOPED_TRACE(round);
    // A radius can be as small as 1 while the offset reaches 3, so a line may miss the polygon.
    ASSERT_TRUE(s.result == SEZR_OK || s.result == SEZR_NOT_CUT);
    if (s.result != SEZR_OK) continue;
    ++cut;
    double sum = 0.0;
    for (const TPath& piece : s.pieces) {
      sum += Area(piece);
      int sides = 0;
      for (const TXY& p : piece) {
        // As a and b are one unit apart, this is the signed distance from the line, positive on
        // the left. Cut points land within rounding of zero and count for neither side; bits 1 and
        // 2 together make 3, a piece lying on both.
        const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (std::abs(side) > 1e-9) sides |= side > 0 ? 1 : 2;
      }
      EXPECT_NE(sides, 3) << "a piece on both sides";
    }
    // The tolerance scales with the area. A gap between pieces would lower the sum and an overlap
    // raise it.
    EXPECT_NEAR(sum, Area(polygon), 1e-9 * Area(polygon));
  }
  // Keeps the test from passing on misses alone: over 200 of the 300 rounds must really cut.
  EXPECT_GT(cut, 200);
}

}  // namespace
}  // namespace Sezior
