/*
 * Builds curve entities in the drawing that the base fixture owns and reads the outcome of a cut
 * back as point lists. A test makes an entity with Poly, PolyZ or Kind, fills a parameter record
 * with Cut or CutBy, and then passes the result list to Pieces, which turns the IDs in it into
 * entities and their points. PointsAre compares such lists with a tolerance.
 */
#pragma once
// Polylines, circles and arcs in a drawing, and the pieces a cut makes.
#include <vector>

#include "dravio/model/entity_edit_parms.h"
#include "dravio/model/entity_polyline.h"
#include "drawing_fixture.h"
#include "platform/tabrex/tabrex.h"

namespace Dravio::testing {

using Pts = std::vector<T_POINT2D>;
using ListRef = Fondix::StdRef<Tabrex::IPtrList>;

class CurveTest : public DrawingTest {
 protected:
  static ICADEntityPolyline* P(ICADEntity* e) {
    return dynamic_cast<ICADEntityPolyline*>(e->CastToRealEntity());
  }

  EntityRef Poly(const Pts& pts, bool closed = false) {
    EntityRef e = New(CAD_ENTITY_POLYLINE);
    for (const T_POINT2D& p : pts) EXPECT_EQ(P(e.get())->AddPoint(&p, nullptr), 0);
    P(e.get())->SetClosed(closed ? 1 : 0);
    return e;
  }

  // A polyline whose vertices keep their own Z.
  EntityRef PolyZ(const Pts& pts, const std::vector<double>& z) {
    EntityRef e = New(CAD_ENTITY_POLYLINE);
    e->ChangeFlag(CADEF_ZPERPOINT, 1, 1);
    for (unsigned i = 0; i < pts.size(); ++i) {
      EXPECT_EQ(P(e.get())->AddPoint(&pts[i], nullptr), 0);
      // z is indexed without a check, so it must hold at least as many values as pts.
      EXPECT_EQ(e->SetPointZ(i, z[i]), 0);
    }
    return e;
  }

  EntityRef Kind(unsigned type, const Pts& pts) {
    EntityRef e = New(type);
    SetPoints(e.get(), pts);
    return e;
  }

  static CADEntityRuntimeID_Dummy* Id(ICADEntity* e) {
    CADEntityRuntimeID_Dummy* id = nullptr;
    e->GetID(&id);
    return id;
  }

  EntityRef ById(void* id) {
    ICADEntity* e = nullptr;
    EXPECT_EQ(drawing->GetEntityByID(static_cast<CADEntityRuntimeID_Dummy*>(id), &e), 0);
    // Adopt takes over the reference from the look-up. If no entity comes back the result is
    // empty, and Pieces reports an empty point list for that ID.
    return EntityRef::Adopt(e);
  }

  // The points of every piece named in the list, in its order.
  std::vector<Pts> Pieces(Tabrex::IPtrList* list) {
    std::vector<Pts> out;
    for (unsigned i = 0; i < list->Count(); ++i) {
      void* id = nullptr;
      list->GetAt(i, &id);
      EntityRef e = ById(id);
      out.push_back(e ? Points(e.get()) : Pts{});
    }
    return out;
  }

  CADShissorParms Cut(uint32_t mode, T_POINT2D a, T_POINT2D b = {}, T_POINT2D c = {}) {
    return CADShissorParms{mode, a, b, c, result.get()};
  }
  CADShissorParms CutBy(ICADEntity* cutter) {
    CADShissorParms p{CAD_SHISSOR_ENTITY, {}, {}, {}, result.get()};
    SetShissorCutterID(p, Id(cutter));
    return p;
  }

  // One list serves every cut in a test, and nothing here empties it between cuts.
  ListRef result = ListRef::Adopt(Tabrex::NewPtrList());
};

MATCHER(SamePoint, "") {
  const T_POINT2D& a = std::get<0>(arg);
  const T_POINT2D& b = std::get<1>(arg);
  return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9;
}

// Point lists equal within rounding.
inline ::testing::Matcher<const Pts&> PointsAre(const Pts& expected) {
  // Pointwise also requires equal lengths, so a missing or extra point fails even if the others
  // agree.
  return ::testing::Pointwise(SamePoint(), expected);
}

}  // namespace Dravio::testing
