// The spline's offset moves its control polygon as a polyline's offset
// moves its vertices.
#include <gtest/gtest.h>

#include "dravio/model/entity_polyline.h"
#include "dravio/model/entity_spline.h"
#include "drawing_fixture.h"

namespace Dravio::testing {
namespace {

class SplineOffsetTest : public DrawingTest {
 protected:
  // Adds control points through the spline's own interface, while the polyline's are appended with
  // InsertPoint; both then hold the same list.
  EntityRef Spline(const std::vector<T_POINT2D>& pts) {
    EntityRef e = New(CAD_ENTITY_SPLINE);
    for (const T_POINT2D& p : pts)
      EXPECT_EQ(dynamic_cast<ICADEntitySpline*>(e.get())->AddPoint(&p, nullptr), 0);
    return e;
  }
  EntityRef Polyline(const std::vector<T_POINT2D>& pts) {
    EntityRef e = New(CAD_ENTITY_POLYLINE);
    for (const T_POINT2D& p : pts) EXPECT_EQ(e->InsertPoint(CAD_NO_PT_LIMIT, &p), 0);
    return e;
  }
  static void ExpectSamePoints(ICADEntity* a, ICADEntity* b) {
    const std::vector<T_POINT2D> pa = Points(a), pb = Points(b);
    // Must stop here on a difference, as the loop indexes both lists by the first one's size.
    ASSERT_EQ(pa.size(), pb.size());
    for (size_t i = 0; i < pa.size(); ++i) {
      EXPECT_DOUBLE_EQ(double(pa[i].x), double(pb[i].x)) << i;
      EXPECT_DOUBLE_EQ(double(pa[i].y), double(pb[i].y)) << i;
    }
  }
};

TEST_F(SplineOffsetTest, BySideAndThroughAPointAsThePolyline) {
  const std::vector<T_POINT2D> pts{{0, 0}, {10, 0}, {10, 10}, {20, 15}};
  struct Case {
    T_POINT2D a, b;
    int bySide;
  };
  // The first two cases have b on opposite sides of the first segment, at y = -5 and y = 5; the
  // third turns bySide off.
  for (const Case& c :
       {Case{{2, 0}, {5, -5}, 1}, Case{{3, 0}, {5, 5}, 1}, Case{{4, 13}, {0, 0}, 0}}) {
    // New entities for each case, so that offsets do not add up.
    EntityRef spline = Spline(pts);
    EntityRef poly = Polyline(pts);
    changes.clear();
    ASSERT_EQ(spline->ApplyOffset(&c.a, &c.b, c.bySide), 0);
    ASSERT_EQ(poly->ApplyOffset(&c.a, &c.b, c.bySide), 0);
    ExpectSamePoints(spline.get(), poly.get());
    // The control points moved: the change notification went out.
    EXPECT_FALSE(changes.empty());
    // The first point began at y = 0. Without this check, two offsets that both did nothing would
    // pass as equal.
    EXPECT_NE(double(Points(spline.get())[0].y), 0.0);
  }
}

TEST_F(SplineOffsetTest, ClosedSplineJoinsItsEnds) {
  const std::vector<T_POINT2D> pts{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EntityRef spline = Spline(pts);
  EntityRef poly = Polyline(pts);
  ASSERT_EQ(dynamic_cast<ICADEntitySpline*>(spline.get())->SetClosed(1), 0);
  Rec(poly.get())->Flags |= CADEF_CLOSED;
  // Closing makes the side from (0, 10) to (0, 0) count too: it moves to x = 1 and the first side
  // to y = 1, so they meet at (1, 1). Left open, the first point would just move up to (0, 1).
  const T_POINT2D a{1, 0}, b{5, 5};
  ASSERT_EQ(spline->ApplyOffset(&a, &b, 1), 0);
  ASSERT_EQ(poly->ApplyOffset(&a, &b, 1), 0);
  ExpectSamePoints(spline.get(), poly.get());
  // Inward by one: the square's corner moves to (1, 1).
  EXPECT_DOUBLE_EQ(double(Points(spline.get())[0].x), 1.0);
  EXPECT_DOUBLE_EQ(double(Points(spline.get())[0].y), 1.0);
}

TEST_F(SplineOffsetTest, ZeroLengthSideOrMissingPointsRefused) {
  // The first two points coincide, so the side between them has no direction. The offset is
  // refused with 2 and the last point stays at x = 10; a missing point gives 10.
  EntityRef spline = Spline({{0, 0}, {0, 0}, {10, 0}});
  const T_POINT2D a{1, 0}, b{5, 5};
  EXPECT_EQ(spline->ApplyOffset(&a, &b, 1), 2);
  EXPECT_EQ(double(Points(spline.get())[2].x), 10.0);
  EXPECT_EQ(spline->ApplyOffset(nullptr, &b, 1), 10);
}

}  // namespace
}  // namespace Dravio::testing
