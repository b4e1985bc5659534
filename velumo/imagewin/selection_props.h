#pragma once
// The summary of a selection's properties: for 50 property slots, how many
// selected entities supply each and how many agree with the first value,
// read from the project objects the entities show; then the properties the
// main window shows (colour, line style, width, layer, font, text) taken
// from it. Both image-window kinds call BuildSelectionProps when their
// selection changes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velumo/imagewin/obj_props.h"

namespace Dravio {
class ICADEntity;
}

namespace velumo {

enum TSummarySlot : unsigned {
  kSlotCode = 0,
  kSlotText = 1,
  kSlotColor = 2,
  kSlotLineStyle = 3,
  kSlotLineWidth = 4,
  kSlotLayer = 5,
  kSlotX = 6,
  kSlotY = 7,
  kSlotZ = 8,
  kSlotU = 9,
  kSlotV = 10,
  kSlotP1X = 11,
  kSlotP1Y = 12,
  kSlotP2X = 14,
  kSlotP2Y = 15,
  kSlotP3X = 17,
  kSlotP3Y = 18,
  kSlotP1U = 20,
  kSlotP1V = 21,
  kSlotP2U = 22,
  kSlotP2V = 23,
  kSlotP3U = 24,
  kSlotP3V = 25,
  kSlotHatchName = 27,
  kSlotHatchAngle = 28,
  kSlotHatchScale = 29,
  kSlotHatchFill = 30,
  kSlotKnownLength = 31,
  kSlotComputedLength = 32,
  kSlotLength = 33,
  kSlotArea = 34,
  kSlotRadius = 35,
  kSlotCadenteAngle = 38,
  kSlotUsedInCalc = 39,
  kSlotWeight = 40,
  kSlotNoAngle = 41,
  kSlotNoLength = 42,
  kSlotTransferred = 43,
  kSlotCadenteAngle2 = 44,
  kSlotSplineDegree = 45,
  kSlotClosed = 46,
  kSlotFontFace = 47,
  kSlotTextHeight = 48,
  kSlotTextStyle = 49,
};

// The slot's group: slots of one group are shown together.
std::uint32_t SummarySlotGroup(unsigned slot);

// The summary table's operations.
void SummaryInit(SelectionSummary& s);
void SummaryAddString(SelectionSummary& s, unsigned slot, std::u16string_view text);
void SummaryAddInt(SelectionSummary& s, unsigned slot, std::int32_t value);
void SummaryAddReal(SelectionSummary& s, unsigned slot, double value);
void SummaryAddBool(SelectionSummary& s, unsigned slot, bool value);
// Display order: slots every entity supplies first, by group and then by
// name; the others after them.
void SummarySort(SelectionSummary& s);
// ValidMask and the shown properties from the summary; properties no
// entity supplies keep the caller's presets.
void SummaryToObjProps(ObjPropsRecord& rec);

// Counts the entity and adds what its object supplies; 1 for every entity.
int CollectEntityPropsCB(Dravio::ICADEntity* entity, void* context);
// The summary's counts of the record's drawing's selection, `tile`
// entities a task on all cores; the same for every tile size, and 0 walks
// the selection one entity after the other.
inline constexpr std::size_t kSelectionPropsTile = 4096;
void SummarizeSelection(const ObjPropsRecord& rec, SelectionSummary& s, std::size_t tile);
// The summary of the record's drawing's selection, and the shown
// properties from it.
void BuildSelectionProps(ObjPropsRecord& rec);

}  // namespace velumo
