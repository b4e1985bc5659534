#pragma once
// A vector's space points follow its drawing points: through the window's
// georeference, or equal to them when the image has none. And the look a
// vector made from another one takes from it.
namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

class TRectifiedImageForm;

void FollowDrawingInSpace(TRectifiedImageForm& form, VelumoLib::IVelumoVector* vector);

// The look of `from` given to `to`: layer, colour, line style and width.
void CopyVectorLook(VelumoLib::IVelumoVector* from, VelumoLib::IVelumoVector* to);

}  // namespace velumo
