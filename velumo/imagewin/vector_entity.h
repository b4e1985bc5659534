#pragma once
// Project vectors and the drawing entities that show them: which entity
// kind and application id each vector kind becomes, how every attribute
// lands in the entity, and the link kept between the two (the vector's
// application reference holds the entity id, the entity's application word
// 0 the vector's run-time id, both share one layer index).
#include <cstdint>
#include <string>

#include "dravio/model/entity_data.h"
#include "velumo/foundation/tlstr.h"
#include "velumolib/project/vector_types.h"

namespace Dravio {
class CADPreparedEntity;
class ICADDrawing;
class ICADEntity;
class ICADLayers;
}  // namespace Dravio

namespace VelumoLib {
class IVelumoLayers;
class IVelumoVector;
class IVelumoVectorHatch;
}  // namespace VelumoLib

namespace velumo {

// Application ids of the entities that show vectors.
inline constexpr unsigned kVectorAppIdDefault = 5000;
inline constexpr unsigned kVectorAppIdPointOrPolyline = 5001;
inline constexpr unsigned kVectorAppIdLine = 5003;
inline constexpr unsigned kVectorAppIdMainPolygon = 5900;
inline constexpr unsigned kVectorAppIdImgInfos = 5901;
// The program's image-information block kind.
inline constexpr unsigned short kImgInfosEntityType = 0xF000;

// An entity's (type code, application id) pair.
struct TEntityAppID {
  unsigned short Type = 0;
  unsigned AppId = 0;
  bool operator==(const TEntityAppID&) const = default;
};

// What an entity shows of its object: its pair and word 0 (an object's
// id or a vector's runtime id).
struct TEntityLink {
  TEntityAppID pair;
  std::uintptr_t slot0 = 0;
};
TEntityLink EntityLinkOf(Dravio::ICADEntity* entity);

// The pair a vector kind becomes; false for a kind that has no entity.
bool EntityAppIDOfVectorKind(const VelumoLib::VelumoVectorKind& kind, TEntityAppID* out);

// The vector vertex that entity point `point` shows (an arc vector runs
// through its middle vertex; the arc entity keeps its ends first).
std::uint32_t VectorVertexOfEntityPoint(unsigned short entityType, std::uint32_t point);

// A vector colour (-1 by layer, -2 by block, else RGB) as the entity's
// RGB-form colour.
Pixara::GfxColor VectorColorToEntity(std::uint32_t color);
// A vector width (0x80000000 by layer, 0x80000001 by block) as the
// entity's 16-bit width.
int VectorWidthToEntity(std::int32_t width);

// The hatch interface of a hatch vector, null for other kinds or none;
// a cast remembered by the vector's type, as a plain cross cast costs about
// a thousand instructions.
VelumoLib::IVelumoVectorHatch* AsVectorHatch(VelumoLib::IVelumoVector* vector);

// A new entity in the drawing for the vector, linked to it. out may be
// null: the entity then stays in the drawing unreferenced by the caller.
// 0; 10 for a null drawing or vector or a kind without entity; otherwise
// the drawing's NewEntity answer (nothing is then linked).
unsigned CreateCADEntityFromVector(Dravio::ICADDrawing* drawing, VelumoLib::IVelumoVector* vector,
                                   Dravio::ICADEntity** out);
// CreateCADEntityFromVector in two steps, so that entities are made on
// several threads and put in in order on the drawing's: the entity made
// apart and filled from the vector (threads at once, each with its own
// vector, while the drawing does not change), then inserted last and linked
// once the vector has its final runtime id. Answers as
// CreateCADEntityFromVector; the insert takes 10 for an empty preparation.
unsigned PrepareCADEntityFromVector(Dravio::ICADDrawing* drawing, VelumoLib::IVelumoVector* vector,
                                    Dravio::CADPreparedEntity* out);
unsigned InsertCADEntityFromVector(Dravio::ICADDrawing* drawing, VelumoLib::IVelumoVector* vector,
                                   Dravio::CADPreparedEntity& prepared, Dravio::ICADEntity** out);
// Rewrites an existing entity from the vector and links them again. 10
// for a null argument, a kind without entity, or an entity of another
// kind than the vector's (the kind of an entity never changes).
unsigned UpdateCADEntityFromVector(Dravio::ICADDrawing* drawing, VelumoLib::IVelumoVector* vector,
                                   Dravio::ICADEntity* entity);

// Replaces the drawing's layers by copies of the vector layers, so that
// drawing layer i is vector layer i. With no vector layer and makeDefault
// one default layer is added. 0; 10 for a null drawing table, or a null
// vector table without makeDefault; the first failing AddLayer's answer
// (the table then holds the layers added before it).
unsigned CopyLayersToDrawing(VelumoLib::IVelumoLayers* layers, Dravio::ICADLayers* drawingLayers,
                             bool makeDefault);

// A text of the vector read with the two-call protocol (code, text, line
// style name); empty when the vector answers nothing.
std::u16string ReadVectorText(VelumoLib::IVelumoVector* vector,
                              unsigned (VelumoLib::IVelumoVector::*get)(char16_t*, std::uint32_t*));

// Display name of a vector kind for the vectors table; "?" for a kind
// without one.
TLStr GetVectorKindName(const VelumoLib::VelumoVectorKind* kind);

// The windows' drawing order follows it. There is no older system here: the
// back-buffer road is the only one.
bool IsWinVistaOrLater();

}  // namespace velumo
