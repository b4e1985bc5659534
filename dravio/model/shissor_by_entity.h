#pragma once
// Cuts by another entity of the drawing, shared by the kinds that can be
// cut (polyline, circle, arc): the cutter is turned into a point, segment,
// arc or circle cut of the entity itself, or a polyline is applied segment
// by segment to a working copy.
#include "dravio/model/entity_edit_parms.h"

namespace Dravio {

// Answers 1 when pieces were made, 0 when nothing was cut (also for the
// entity's own id, an id that names no entity, and a cutter of a kind that
// cannot cut). The record may be rewritten on the way.
int ShissorByEntity(ICADEntity* self, CADShissorParms* p);

// Makes a new arc (start, end, between) with self's attributes and appends
// its id to the result list; false when the drawing cannot make it.
bool MakeArcPiece(ICADEntity* self, const T_POINT2D& start, const T_POINT2D& end,
                  const T_POINT2D& between, Tabrex::IPtrList* result);

// The cut of a circle or arc at two points: cut at i1, then every piece at
// i2; a piece that is cut again gives way to its pieces. 1 when anything
// was cut.
int ShissorAtTwoPoints(ICADEntity* self, CADShissorParms* p, const T_POINT2D& i1,
                       const T_POINT2D& i2);

}  // namespace Dravio
