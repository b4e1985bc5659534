#pragma once
// Values of a rectified image that follow its georeference: the length of
// a computed measure and the space points of a vector's vertices. Every
// change of the georeference, and every undo that puts back an old record,
// brings them up to date through these.
#include <QString>
#include <cstdint>

#include "platform/imarex/tfw_manager.h"

namespace Pixara {
class IGfxRotoTrans;
}
namespace VelumoLib {
class IVelumoVector;
struct VelumoRctfdMeasure;
}  // namespace VelumoLib

namespace velumo {

// Flags bit 0 of a computed measure: its length is a space length.
inline constexpr std::uint32_t kComputedLengthInSpace = 1;

// The measure's length between P1 and P2: in space through `rotoTrans`
// (flag set), or in pixels without one (flag cleared). False, with the
// record untouched, when the ends cannot be mapped.
bool RecalcMeasureLength(VelumoLib::VelumoRctfdMeasure& measure, Pixara::IGfxRotoTrans* rotoTrans);
// Every vertex's space point from its drawing point; drawing points and Z
// stay. Nothing without a roto-translation.
void RecalcVectorSpaceCoords(VelumoLib::IVelumoVector* vector, Pixara::IGfxRotoTrans* rotoTrans);

// A new roto-translation object, one reference owned by the caller; null
// without memory.
Pixara::IGfxRotoTrans* AllocPixaraRotoTrans();

// Why a world file was refused, in the user's language.
QString TfwFaultText(const Imarex::TfwLoadFault& fault);

}  // namespace velumo
