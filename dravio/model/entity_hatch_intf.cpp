/*
 * Appends a polygon to a hatch: the current path count becomes the index shared by all its
 * vertices, which then go through AddPathVertex in order.
 */
#include "dravio/model/entity_hatch_intf.h"

namespace Dravio {

int AddPolygonPathToHatch(ICADEntityHatch* hatch, const T_POINT2D* points, unsigned count) {
  if (!hatch || !points) return 10;
  unsigned path = 0;
  int rc = hatch->GetPathCount(&path);
  if (rc != 0) return rc;
  CADEntityHatchPathVertex v{};
  v.Size = sizeof v;
  v.Kind = 0;
  v.PathIndex = path;
  for (unsigned i = 0; i < count; ++i) {
    v.Pt = points[i];
    rc = hatch->AddPathVertex(&v, nullptr);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace Dravio
