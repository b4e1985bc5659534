#pragma once
// Entities found by their link and put back in their place: what the undo
// replays of the image windows share.
#include <cstdint>

namespace Dravio {
class ICADDrawing;
class ICADEntity;
}  // namespace Dravio
namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

// The entity showing the vector (by its kind's pair and the vector's
// run-time id in word 0), with a reference; null when there is none.
Dravio::ICADEntity* FindVectorEntity(Dravio::ICADDrawing* drawing,
                                     VelumoLib::IVelumoVector* vector);

// Moves the entity to its recorded place, clamped to the drawing.
void MoveEntityToPlace(Dravio::ICADDrawing* drawing, Dravio::ICADEntity* entity,
                       std::uint32_t recorded);

}  // namespace velumo
