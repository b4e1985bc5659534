#pragma once
// A vector's space points follow its drawing points: through the window's
// georeference, or equal to them when the image has none. Or the other way:
// after a change done in space, the drawing points of what it moved follow
// their space points back through the georeference. And the look a vector
// made from another one takes from it.
#include <vector>

#include "velumolib/project/vector_types.h"

namespace Pixara {
class IGfxRotoTrans;
}

namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

class TRectifiedImageForm;

void FollowDrawingInSpace(TRectifiedImageForm& form, VelumoLib::IVelumoVector* vector);

// The vector's vertices as they are now.
std::vector<VelumoLib::VelumoVectorVertex> VerticesOf(VelumoLib::IVelumoVector* vector);

// Every vertex that differs from `before` (all of them when the count
// changed) gets the drawing point where `georef` puts its space point back,
// so that a recalculation from the drawing points leaves its space point
// where it is. Nothing changes without a georeference.
void FollowSpaceInDrawing(Pixara::IGfxRotoTrans* georef, VelumoLib::IVelumoVector* vector,
                          const std::vector<VelumoLib::VelumoVectorVertex>& before);

// The look of `from` given to `to`: layer, colour, line style and width.
void CopyVectorLook(VelumoLib::IVelumoVector* from, VelumoLib::IVelumoVector* to);

}  // namespace velumo
