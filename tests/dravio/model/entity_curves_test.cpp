// Complex polylines and splines.
#include <gtest/gtest.h>

#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_hatch.h"
#include "dravio/model/entity_spline.h"
#include "drawing_fixture.h"
#include "platform/pixara/pt_vector.h"

namespace Dravio::testing {
namespace {

// Gives the entity as another of its interfaces. The parameter's reference ends with the function,
// so the result needs one of its own: AddRef first, then Adopt, which takes that reference over
// without adding another. For a kind without the interface, the test fails and the result is null.
template <class I>
Fondix::StdRef<I> As(EntityRef e) {
  auto* i = dynamic_cast<I*>(e.get());
  EXPECT_NE(i, nullptr);
  if (i) i->AddRef();
  return Fondix::StdRef<I>::Adopt(i);
}

class CurvesTest : public DrawingTest {
 protected:
  // New polylines and splines of these kinds start without points, so the list gives the vertices
  // from index 0 on. EXPECT is used because ASSERT cannot return from a function that yields a
  // value.
  template <class I>
  Fondix::StdRef<I> Make(unsigned short type, std::initializer_list<T_POINT2D> pts) {
    auto e = As<I>(New(type));
    for (const T_POINT2D& p : pts) EXPECT_EQ(e->AddPoint(&p, nullptr), 0);
    return e;
  }
};

TEST_F(CurvesTest, ComplexPolylineKeepsVertexTypes) {
  auto c = Make<ICADEntityComplexPolyline>(CAD_ENTITY_COMPLEX_PLINE, {{0, 0}, {1, 1}, {2, 0}});
  unsigned char t = 9;
  ASSERT_EQ(c->GetVtxType(1, &t), 0);
  EXPECT_EQ(t, CAD_VTX_LINE);
  changes.clear();
  ASSERT_EQ(c->SetVtxType(1, CAD_VTX_ARC_MIDDLE), 0);
  EXPECT_FALSE(changes.empty());
  ASSERT_EQ(c->GetVtxType(1, &t), 0);
  EXPECT_EQ(t, CAD_VTX_ARC_MIDDLE);
  EXPECT_NE(c->GetVtxType(3, &t), 0);
  EXPECT_EQ(c->GetVtxType(0, nullptr), 10);
  // A vertex inserted before keeps the types of the others in place.
  const T_POINT2D p{-1, 0};
  // Inserting at 0 shifts the arc vertex from index 1 to 2, and its type must go with it. The new
  // vertex starts as CAD_VTX_LINE.
  ASSERT_EQ(c->InsertPoint(0, &p), 0);
  c->GetVtxType(2, &t);
  EXPECT_EQ(t, CAD_VTX_ARC_MIDDLE);
  c->GetVtxType(0, &t);
  EXPECT_EQ(t, CAD_VTX_LINE);
  // Edits that would treat the arc as a chord are not offered.
  double v = 1;
  EXPECT_EQ(c->CalcValue(0, &v), 21);
  EXPECT_EQ(c->UnionWith(c.get(), 0), 21);
  EXPECT_EQ(c->ApplyShissor(nullptr), 0) << "nothing is cut";
  // A copy keeps the types.
  ICADEntity* copy = nullptr;
  ASSERT_EQ(drawing->CloneEntity(c.get(), &copy, 0), 0);
  auto cc = As<ICADEntityComplexPolyline>(EntityRef::Adopt(copy));
  cc->GetVtxType(2, &t);
  EXPECT_EQ(t, CAD_VTX_ARC_MIDDLE);
}

// Writes the header directly to choose the source of the Z. With CADEF_DEFAULT set, the grip shows
// the header's 3 and 2 without marking them valid. With it cleared, each vertex answers for
// itself: 7 where it was set, and 0, not the header's 3, where it was not.
TEST_F(CurvesTest, ComplexPolylineGripZComesFromTheHeaderOrTheVertex) {
  auto c = Make<ICADEntityComplexPolyline>(CAD_ENTITY_COMPLEX_PLINE, {{0, 0}, {1, 1}});
  CADEntityDataHdr* h = Rec(c.get());
  CADEntityHandleInfo info{};
  info.Size = sizeof info;
  h->Flags = (h->Flags & ~CADEF_ZPERPOINT) | CADEF_DEFAULT;
  h->Z = 3;
  h->ZElevation = 2;
  ASSERT_EQ(c->GetHandleInfo(1, &info), 0);
  EXPECT_EQ(info.Z, 3);
  EXPECT_EQ(info.Elevation, 2);
  EXPECT_EQ(info.Flags & (CADHF_ZVALID | CADHF_ELEVVALID), 0);
  h->Flags &= ~CADEF_DEFAULT;
  ASSERT_EQ(c->SetPointZ(1, 7), 0);
  ASSERT_EQ(c->GetHandleInfo(1, &info), 0);
  EXPECT_EQ(info.Z, 7);
  ASSERT_EQ(c->GetHandleInfo(0, &info), 0);
  EXPECT_EQ(info.Z, 0);
}

// The degree starts at 4; 0 and 32 fall outside the allowed range.
TEST_F(CurvesTest, SplineDegreeAndControlPoints) {
  auto s = Make<ICADEntitySpline>(CAD_ENTITY_SPLINE, {{0, 0}, {1, 2}, {2, 0}});
  unsigned d = 0;
  ASSERT_EQ(s->GetDegree(&d), 0);
  EXPECT_EQ(d, 4u);
  EXPECT_EQ(s->SetDegree(0), 10);
  EXPECT_EQ(s->SetDegree(32), 10);
  changes.clear();
  EXPECT_EQ(s->SetDegree(3), 0);
  EXPECT_FALSE(changes.empty());
  s->GetDegree(&d);
  EXPECT_EQ(d, 3u);
  const T_POINT2D p{5, 5};
  EXPECT_EQ(s->InsertPoint(0, &p), 21);
  unsigned index = 0;
  // The spline already holds three control points, so a limit of 3 makes the next AddPoint fail
  // with 2 and set the index to UINT32_MAX.
  ASSERT_EQ(s->SetMaxPtCount(3), 0);
  EXPECT_EQ(s->AddPoint(&p, &index), 2);
  EXPECT_EQ(index, UINT32_MAX);
  // The box holds the control points, not the curve.
  ASSERT_EQ(s->CalcBBox(), 0);
  // The upper corner (2, 2) takes its y from the control point (1, 2), which the curve itself does
  // not reach.
  T_POINT2D lo, hi;
  s->GetBBox2D(&lo, &hi);
  EXPECT_THAT(hi, NearPoint(2, 2));
  // Check calls answer 0 for yes, so the spline is still closed after losing control points.
  s->SetClosed(1);
  ASSERT_EQ(s->DeletePoints(0, 1), 0);
  EXPECT_EQ(s->CheckClosed(), 0);
}

TEST_F(CurvesTest, SplineCurveStartsAndEndsOnItsEndPointsInsideTheHull) {
  auto s = Make<ICADEntitySpline>(CAD_ENTITY_SPLINE, {{0, 0}, {2, 4}, {4, -4}, {6, 0}});
  auto* sampler = dynamic_cast<ICADEntityCurveSampler*>(s.get());
  ASSERT_NE(sampler, nullptr);
  std::vector<T_POINT2D> curve;
  ASSERT_EQ(sampler->SampleCurve(32, &curve), 0);
  ASSERT_GT(curve.size(), 4u);
  EXPECT_THAT(curve.front(), NearPoint(0, 0));
  EXPECT_THAT(curve.back(), NearPoint(6, 0));
  for (const T_POINT2D& p : curve) {
    // The small margin absorbs rounding at the two ends. In y the test is strict: the inner
    // control points at 4 and -4 pull the curve towards them, but it never gets there.
    EXPECT_GE(p.x, -1e-9);
    EXPECT_LE(p.x, 6 + 1e-9);
    EXPECT_LT(std::abs(p.y), 4);
  }
}

TEST_F(CurvesTest, SplineSourceAndDestination) {
  auto s = Make<ICADEntitySpline>(CAD_ENTITY_SPLINE, {{0, 0}, {1, 1}, {2, 0}});
  Pixara::IGfxPtSource3* src = nullptr;
  Pixara::IGfxPtDestination3* dst = nullptr;
  ASSERT_EQ(AllocSplinePtSrc(s.get(), &src), 0);
  ASSERT_EQ(AllocSplinePtDst(&dst), 0);
  auto srcRef = Fondix::StdRef<Pixara::IGfxPtSource3>::Adopt(src);
  auto dstRef = Fondix::StdRef<Pixara::IGfxPtDestination3>::Adopt(dst);
  EXPECT_EQ(src->CheckFlag(Pixara::kPtFlagClosed), 1);
  // The source was allocated while the spline was open, yet it sees the change: it reads the
  // spline's present state, not a snapshot.
  s->SetClosed(1);
  EXPECT_EQ(src->CheckFlag(Pixara::kPtFlagClosed), 0);
  // Both start at 9, so the zeros must come from the empty destination.
  unsigned n = 9, flags = 9;
  ASSERT_EQ(dst->GetPtCount(&n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(dst->CheckFlag(Pixara::kPtFlagClosed), 1);
  ASSERT_EQ(dst->GetFlags(&flags), 0);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(CalcSplinePts(nullptr, dst, 3, 32), 10);
  ASSERT_EQ(CalcSplinePts(src, dst, 3, 32), 0);
  dst->GetPtCount(&n);
  EXPECT_GT(n, 3u);
}

TEST_F(CurvesTest, SplineBoundsAHatchAlongItsCurve) {
  auto s = Make<ICADEntitySpline>(CAD_ENTITY_SPLINE, {{0, 0}, {5, 10}, {10, 0}});
  s->SetClosed(1);
  auto h = As<ICADEntityHatch>(New(CAD_ENTITY_HATCH));
  ASSERT_EQ(h->AddPathEntity(s.get(), 0, nullptr), 0);
  unsigned n = 0;
  h->GetPathVertexCount(&n);
  // More than three vertices shows that the path follows the sampled curve and not the three
  // control points.
  EXPECT_GT(n, 3u);
}

}  // namespace
}  // namespace Dravio::testing
