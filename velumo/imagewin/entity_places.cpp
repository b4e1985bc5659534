/*
 * Finds the drawing entity linked to a project vector and puts an entity back at a recorded index
 * in the drawing's order. Both functions accept a null drawing and then do nothing.
 */
#include "velumo/imagewin/entity_places.h"

#include <algorithm>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/vector.h"

namespace velumo {

Dravio::ICADEntity* FindVectorEntity(Dravio::ICADDrawing* drawing,
                                     VelumoLib::IVelumoVector* vector) {
  VelumoLib::VelumoVectorKind kind{};
  VelumoLib::VelumoVectorRuntimeID runtime = VelumoLib::kNoVectorRuntimeID;
  TEntityAppID pair;
  // Each test guards the next, so the kind is filled in before its pair is derived.
  if (!drawing || !vector || vector->GetKind(&kind) != 0 || vector->GetRuntimeID(&runtime) != 0 ||
      !EntityAppIDOfVectorKind(kind, &pair))
    return nullptr;
  Dravio::ICADEntity* e = nullptr;
  if (drawing->GetEntityByTypeAndAppData(pair.Type, pair.AppId, 0, reinterpret_cast<void*>(runtime),
                                         &e) != 0)
    return nullptr;
  return e;
}

void MoveEntityToPlace(Dravio::ICADDrawing* drawing, Dravio::ICADEntity* entity,
                       std::uint32_t recorded) {
  unsigned current = 0;
  const unsigned count = drawing ? drawing->GetEntityCount() : 0;
  if (count == 0 || drawing->GetEntityIndex(entity, &current) != 0) return;
  // Recorded index 9 in a drawing of 5 gives 4; count is above zero here, so count - 1 cannot
  // wrap.
  const unsigned target = std::min<unsigned>(recorded, count - 1);
  if (current != target) drawing->MoveEntityToIndex(current, target);
}

}  // namespace velumo
