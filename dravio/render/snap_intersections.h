#pragma once
// Intersection snaps: where the snapped entity crosses, or its extension
// crosses, an entity of the caller's candidate list.
#include "dravio/render/std_entity_snapper.h"

namespace Dravio {

// 0 with the result filled, 1 when no crossing is near the cursor.
int SnapIntersection(ICADStdEntitySnapperImp& snapper, const CADSnapParms& p,
                     ICADStdEntitySnapperImp::Ctx& c);

}  // namespace Dravio
