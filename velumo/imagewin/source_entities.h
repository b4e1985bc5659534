#pragma once
// The entities of a source-image window's drawing: its vectors (through
// the vector-to-entity conversion), its plumb lines, placed control points
// and arc distortion markers. The drawing is a view of the model: every
// entity carries its object's identifier in application word 0, and its
// (type, application id) pair tells which list of the model it belongs to.
// The optical axis is no entity; the window draws it itself.
#include <cstdint>

#include "dravio/model/entity_data.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/image_records.h"

namespace Dravio {
class ICADDrawing;
class ICADEntity;
}  // namespace Dravio
namespace VelumoLib {
class IVelumoSrcImage;
}

namespace velumo {

// The pairs of the source image's own objects; no vector kind uses them.
inline constexpr TEntityAppID kCadenteEntity{Dravio::CAD_ENTITY_LINE, 5000};
inline constexpr TEntityAppID kSrcGCPointEntity{Dravio::CAD_ENTITY_POINT, 5000};
inline constexpr TEntityAppID kMarkerEntity{Dravio::CAD_ENTITY_ARC, 5001};

// Colours as the entities keep them (RGB form, red in the low byte).
inline constexpr std::uint32_t kSrcRed = 0x0000FF;
inline constexpr std::uint32_t kSrcBlue = 0xFF0000;
inline constexpr std::uint32_t kSrcDarkGreen = 0x008000;
inline constexpr std::uint32_t kSrcYellow = 0x00FFFF;

// Plumb-line flags and control-point flags that decide what is shown.
inline constexpr std::uint32_t kCadenteNoDirection = 0x1;
inline constexpr std::uint32_t kGCPointNotPlaced = 0x4;
// The one marker kind with an entity: an arc through three points.
inline constexpr std::uint32_t kMarkerArc3P = 0;

// Yellow for a plumb line of no given direction, else red when vertical,
// blue when horizontal (within 0.0001 rad), dark green otherwise. The same
// rule wherever a plumb-line entity is made or changed.
Pixara::GfxColor CadenteColor(const VelumoLib::VelumoSrcCadente& cadente);

// A new entity appended to the drawing for one model object, with its
// points, identifier and colour (a control point also its Z). out may be
// null. 0; 10 for a null drawing; 1 for a control point not placed on the
// photograph or a marker of another kind (no entity); else NewEntity's
// answer.
unsigned NewCadenteEntity(Dravio::ICADDrawing* drawing, const VelumoLib::VelumoSrcCadente& cadente,
                          Dravio::ICADEntity** out);
unsigned NewGCPointEntity(Dravio::ICADDrawing* drawing, const VelumoLib::VelumoSrcGCPoint& point,
                          Dravio::ICADEntity** out);
unsigned NewMarkerEntity(Dravio::ICADDrawing* drawing,
                         const VelumoLib::VelumoSrcDistortionMarker& marker,
                         Dravio::ICADEntity** out);

// Rewrites an existing entity from its changed object (after an edit, an
// undo or a redo). 10 for a null entity.
unsigned UpdateCadenteEntity(Dravio::ICADEntity* entity,
                             const VelumoLib::VelumoSrcCadente& cadente);
unsigned UpdateGCPointEntity(Dravio::ICADEntity* entity, const VelumoLib::VelumoSrcGCPoint& point);
unsigned UpdateMarkerEntity(Dravio::ICADEntity* entity,
                            const VelumoLib::VelumoSrcDistortionMarker& marker);

// The entity showing the object of the pair with this identifier, with a
// reference for the caller; null when there is none.
Dravio::ICADEntity* FindObjectEntity(Dravio::ICADDrawing* drawing, const TEntityAppID& pair,
                                     std::uint32_t id);

// Fills an empty drawing from the model, in this order so that entity
// indices follow it: the layers (the vector set's, or one default layer
// when there is none, so that no entity points at a missing layer), the
// vectors, the plumb lines, the placed control points, the arc markers,
// each in model order. An object that cannot be read or made is left out.
// Building twice without clearing doubles every entity.
void LoadDrawingEntities(Dravio::ICADDrawing* drawing, VelumoLib::IVelumoSrcImage* image);

}  // namespace velumo
