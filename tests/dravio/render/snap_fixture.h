#pragma once
// A drawing and a helper to add entities of any kind for the snap tests.
#include <vector>

#include "dravio/model/drawing_fixture.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/model/entity_spline.h"

namespace Dravio::testing {

class SnapDrawingTest : public DrawingTest {
 protected:
  // Vertex kinds take their points as a list; a hatch takes them as one
  // polygonal path; a raster image keeps its own corners.
  EntityRef Add(unsigned short kind, const std::vector<T_POINT2D>& pts, bool closed = false,
                const std::vector<unsigned char>& types = {}) {
    EntityRef e = New(kind);
    switch (kind) {
      case CAD_ENTITY_POLYLINE:
      case CAD_ENTITY_COMPLEX_PLINE:
        for (const T_POINT2D& p : pts) EXPECT_EQ(e->InsertPoint(CAD_NO_PT_LIMIT, &p), 0);
        break;
      case CAD_ENTITY_SPLINE:
        for (const T_POINT2D& p : pts)
          EXPECT_EQ(dynamic_cast<ICADEntitySpline*>(e.get())->AddPoint(&p, nullptr), 0);
        break;
      case CAD_ENTITY_HATCH:
        for (const T_POINT2D& p : pts) AddHatchVertex(e.get(), 0, 0, p);
        break;
      case CAD_ENTITY_IMAGE:
        break;
      default:
        SetPoints(e.get(), pts);
        break;
    }
    if (auto* cpx = dynamic_cast<ICADEntityComplexPolyline*>(e.get())) {
      for (unsigned i = 0; i < types.size(); ++i) EXPECT_EQ(cpx->SetVtxType(i, types[i]), 0);
    }
    if (closed) Rec(e.get())->Flags |= CADEF_CLOSED;
    return e;
  }

  static void AddHatchVertex(ICADEntity* e, uint32_t path, uint16_t kind, T_POINT2D p) {
    CADEntityHatchPathVertex v{};
    v.Size = sizeof v;
    v.PathIndex = path;
    v.Kind = kind;
    v.Pt = p;
    EXPECT_EQ(dynamic_cast<ICADEntityHatch*>(e)->AddPathVertex(&v, nullptr), 0);
  }
};

}  // namespace Dravio::testing
