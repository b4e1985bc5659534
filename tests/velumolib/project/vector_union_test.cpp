/*
 * Joins one figure onto another with UnionWith and checks the order of the vertices that result. A
 * table row gives the receiver, the other vector, the result code and the points wanted; both
 * vectors are built anew for it, joined, and read back. The receiver takes the joined figure,
 * while the other is only read. Two further tests cover null and self as arguments, and the choice
 * of the nearest ends on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vector_union.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

struct Figure {
  // The constructor lets a row leave out the subtype, which is then 0.
  Figure(uint32_t k, std::vector<XY> p, uint32_t s = 0)
      : kind(k), points(std::move(p)), subType(s) {}
  uint32_t kind;
  std::vector<XY> points;
  uint32_t subType;
};

struct UnionCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  Figure receiver;
  Figure other;
  unsigned result;
  std::vector<XY> expected;  // the receiver's image points; empty: unchanged
};

using Points = std::vector<std::pair<double, double>>;

// Pairs are used because they compare and print by themselves in EXPECT_EQ.
Points PointsOf(IVelumoVector* v) {
  uint32_t n = 0;
  v->GetVtxCount(&n);
  Points out;
  for (uint32_t i = 0; i < n; ++i) {
    VelumoVectorVertex p{sizeof p, {}, {}, 0};
    v->GetVtx(i, &p);
    // The braces copy each packed coordinate; emplace_back would otherwise have to bind a
    // reference to it.
    out.emplace_back(double{p.ImagePt.x}, double{p.ImagePt.y});
  }
  return out;
}

Points PointsOf(const std::vector<XY>& xy) {
  Points out;
  for (const XY& p : xy) out.emplace_back(p.x, p.y);
  return out;
}

class VectorUnion : public ::testing::TestWithParam<UnionCase> {
 protected:
  VectorsRef set = MakeSet();

  VectorRef Make(const Figure& f) {
    auto v = AddVector(set.get(), f.kind, {}, f.subType);
    for (const XY& p : f.points) {
      const VelumoVectorVertex vv = SameVtx(p.x, p.y);
      v->AddVtx(&vv, nullptr);
    }
    // Cleared after the vertices are in, so that a mark seen later comes from the union alone.
    v->SetModified(0);
    return v;
  }
};

TEST_P(VectorUnion, JoinsAtTheNearestEnds) {
  const UnionCase& t = GetParam();
  auto receiver = Make(t.receiver);
  auto other = Make(t.other);
  EXPECT_EQ(receiver->UnionWith(other.get(), 0), t.result);
  // Empty points stand for a receiver left as it was, so a row cannot ask for a receiver that ends
  // up empty by a change.
  const std::vector<XY>& want = t.expected.empty() ? t.receiver.points : t.expected;
  EXPECT_EQ(PointsOf(receiver.get()), PointsOf(want));
  EXPECT_EQ(PointsOf(other.get()), PointsOf(t.other.points));  // only read
  // Both sides are yes-or-no: the receiver is marked exactly when the union succeeded, so a
  // refusal must not mark it.
  EXPECT_EQ(receiver->CheckModified() == 0, t.result == 0);
  VelumoVectorKind kind{};
  receiver->GetKind(&kind);
  EXPECT_EQ(kind.Kind, t.receiver.kind);
}

// The nearest pair of ends decides both side and direction. In last_last, (10,0) and (10,1) are 1
// apart, so the other figure is appended in reverse. In first_first, 10 and 9 are nearest, so it
// is reversed and put in front. In the tie, 0 to -1 and 10 to 11 are both 1 apart; first with last
// wins, and the other goes in front in its own order. Polygon and spline receivers give 10, while
// a missing vertex or a receiver of subtype 1 gives 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorUnion,
    ::testing::Values(
        UnionCase{"last_first",
                  {VVK_POLYLINE, {{0, 0}, {10, 0}}},
                  {VVK_POLYLINE, {{10, 1}, {20, 1}}},
                  0,
                  {{0, 0}, {10, 0}, {10, 1}, {20, 1}}},
        UnionCase{"last_last",
                  {VVK_POLYLINE, {{0, 0}, {10, 0}}},
                  {VVK_POLYLINE, {{20, 1}, {10, 1}}},
                  0,
                  {{0, 0}, {10, 0}, {10, 1}, {20, 1}}},
        UnionCase{"first_last",
                  {VVK_POLYLINE, {{10, 0}, {20, 0}}},
                  {VVK_POLYLINE, {{0, 0}, {9, 0}}},
                  0,
                  {{0, 0}, {9, 0}, {10, 0}, {20, 0}}},
        UnionCase{"first_first",
                  {VVK_POLYLINE, {{10, 0}, {20, 0}}},
                  {VVK_POLYLINE, {{9, 0}, {0, 0}}},
                  0,
                  {{0, 0}, {9, 0}, {10, 0}, {20, 0}}},
        UnionCase{"line_at_last",
                  {VVK_POLYLINE, {{0, 0}, {10, 0}}},
                  {VVK_LINE, {{25, 0}, {11, 0}}},
                  0,
                  {{0, 0}, {10, 0}, {11, 0}, {25, 0}}},
        UnionCase{"line_at_first",
                  {VVK_POLYLINE, {{0, 0}, {10, 0}}},
                  {VVK_LINE, {{-1, 0}, {-5, 0}}},
                  0,
                  {{-5, 0}, {-1, 0}, {0, 0}, {10, 0}}},
        // (first, last) and (last, first) equally near: the earlier pair wins.
        UnionCase{"tie_takes_first_last",
                  {VVK_POLYLINE, {{0, 0}, {10, 0}}},
                  {VVK_POLYLINE, {{11, 0}, {-1, 0}}},
                  0,
                  {{11, 0}, {-1, 0}, {0, 0}, {10, 0}}},
        UnionCase{"polygon_receiver",
                  {VVK_POLYGON, {{0, 0}, {10, 0}, {10, 10}}},
                  {VVK_POLYLINE, {{20, 0}, {30, 0}}},
                  10,
                  {}},
        UnionCase{"spline_receiver",
                  {VVK_SPLINE, {{0, 0}, {10, 0}}},
                  {VVK_POLYLINE, {{20, 0}, {30, 0}}},
                  10,
                  {}},
        UnionCase{"subtype_one",
                  {VVK_POLYLINE, {{0, 0}, {10, 0}}, 1},
                  {VVK_POLYLINE, {{20, 0}, {30, 0}}},
                  2,
                  {}},
        UnionCase{
            "two_lines", {VVK_LINE, {{0, 0}, {10, 0}}}, {VVK_LINE, {{20, 0}, {30, 0}}}, 2, {}},
        // A line's record cannot hold the joined figure.
        UnionCase{"line_receiving_polyline",
                  {VVK_LINE, {{0, 0}, {10, 0}}},
                  {VVK_POLYLINE, {{20, 0}, {30, 0}}},
                  10,
                  {}},
        UnionCase{"receiver_without_vertices",
                  {VVK_POLYLINE, {}},
                  {VVK_POLYLINE, {{20, 0}, {30, 0}}},
                  2,
                  {}},
        UnionCase{
            "other_without_vertices", {VVK_POLYLINE, {{0, 0}, {10, 0}}}, {VVK_POLYLINE, {}}, 2, {}},
        UnionCase{
            "line_of_one_vertex", {VVK_POLYLINE, {{0, 0}, {10, 0}}}, {VVK_LINE, {{20, 0}}}, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VectorUnionWith, RefusesNullAndItself) {
  auto set = MakeSet();
  auto v = AddVector(set.get(), VVK_POLYLINE, {{0, 0}, {10, 0}});
  EXPECT_EQ(v->UnionWith(nullptr, 0), 10u);
  // Self is refused like null, and the two points must still be there afterwards.
  EXPECT_EQ(v->UnionWith(v.get(), 0), 10u);
  EXPECT_EQ(PointsOf(v.get()).size(), 2u);
}

TEST(VectorUnionWith, NearestEndCodes) {
  auto at = [](double x) { return SameVtx(x, 0); };
  // Only the two end vertices of each figure are passed; the inner ones play no part in the
  // choice.
  const VelumoVectorVertex mine[2] = {at(0), at(10)};
  // The gaps from 0 are 1 and 9, those from 10 are 11 and 19, so the two first ends meet. For
  // near_last the smallest gap is 1, from 10 to 11, which are both last ends.
  const VelumoVectorVertex near_first[2] = {at(-1), at(-9)};
  const VelumoVectorVertex near_last[2] = {at(30), at(11)};
  EXPECT_EQ(FindNearestPlineEnds(mine, near_first), kEndsFirstFirst);
  EXPECT_EQ(FindNearestPlineEnds(mine, near_last), kEndsLastLast);
}

}  // namespace
}  // namespace VelumoLib
