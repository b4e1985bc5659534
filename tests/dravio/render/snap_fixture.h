#pragma once
// A drawing and a helper to add entities of any kind for the snap tests.
#include <vector>

#include "dravio/model/drawing_fixture.h"
#include "dravio/model/entity_polyline.h"

namespace Dravio::testing {

class SnapDrawingTest : public DrawingTest {
 protected:
  EntityRef Add(unsigned short kind, const std::vector<T_POINT2D>& pts, bool closed = false) {
    EntityRef e = New(kind);
    if (kind == CAD_ENTITY_POLYLINE) {
      for (const T_POINT2D& p : pts) EXPECT_EQ(e->InsertPoint(CAD_NO_PT_LIMIT, &p), 0);
      if (closed) Rec(e.get())->Flags |= CADEF_CLOSED;
    } else {
      SetPoints(e.get(), pts);
    }
    return e;
  }
};

}  // namespace Dravio::testing
