#pragma once
// A vector's space points follow its drawing points: through the window's
// georeference, or equal to them when the image has none.
namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

class TRectifiedImageForm;

void FollowDrawingInSpace(TRectifiedImageForm& form, VelumoLib::IVelumoVector* vector);

}  // namespace velumo
