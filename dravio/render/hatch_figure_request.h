#pragma once
// The hatch library's figure request over a hatch entity, shared by the
// renderer (drawing on screen) and the selector (picking).
#include <cstdint>

#include "dravio/model/entity_hatch_intf.h"
#include "platform/trattex/hatch_registry.h"

namespace Dravio {

// The drawing's hatch registry and the hatch's pattern in it (the solid fill
// when the hatch names none). Null registry when the drawing has none; the
// caller releases it. 0, or 1 when the pattern is unknown.
int FindHatchPattern(ICADEntityHatch* hatch, Trattex::IHatchRegistry** registry, uint32_t* pattern);

// A request for the hatch's boundary, pattern, scale and angle, whose vertex
// procedure reads the hatch's path vertices (the hatch is its user pointer;
// the fill mode 6 marks the later paths as inner). No drawing procedure, box
// or device scale is set. 0, or the hatch's error.
int MakeHatchFigureRequest(ICADEntityHatch* hatch, uint32_t pattern,
                           Trattex::HatchFigureParms& out);

}  // namespace Dravio
