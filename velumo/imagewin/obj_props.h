#pragma once
// The properties the main window shows for an image window (colour, line
// style, line width, layer, text font, text), either those new entities
// will get or those of the window's selection, with the summary of the
// selection they were built from.
//
// Copies borrow the interface pointers and the text handle: nobody adds or
// releases a reference for a copy.
#include <cstdint>

#include "dravio/model/selection_infos.h"
#include "platform/lintra/lstr.h"
#include "platform/pixara/gfx_color.h"

namespace Dravio {
class ICADDrawing;
}
namespace VelumoLib {
class IVelumoLayers;
class IVelumoProject;
class IVelumoRectifiedImage;
class IVelumoSrcImage;
class IVelumoVectors;
}  // namespace VelumoLib

namespace velumo {

// Bits of ObjPropsRecord::ValidMask.
inline constexpr std::uint8_t kPropColor = 0x01;
inline constexpr std::uint8_t kPropLineStyle = 0x02;
inline constexpr std::uint8_t kPropLineWidth = 0x04;
inline constexpr std::uint8_t kPropLayer = 0x08;
inline constexpr std::uint8_t kPropFont = 0x10;
inline constexpr std::uint8_t kPropText = 0x20;

// Modes of the shown properties.
inline constexpr std::uint32_t kLnStyleByLayer = 1, kLnStyleByBlock = 2, kLnStyleNamed = 3,
                               kLnStyleMixed = 4;
inline constexpr std::uint32_t kLnWidthByLayer = 1, kLnWidthByBlock = 2, kLnWidthValue = 3,
                               kLnWidthPoints = 4, kLnWidthMixed = 5;
inline constexpr std::uint32_t kLayerOne = 1, kLayerMixed = 2;
inline constexpr std::uint32_t kFontOne = 1, kFontMixed = 2;
inline constexpr std::uint32_t kTextOne = 1, kTextMixed = 2;

// RGB form of a colour that differs across a selection.
inline constexpr std::uint32_t kRGBUndefined = 0xF000000;

#pragma pack(push, 1)
struct ObjPropsFont {
  std::uint32_t Size;  // sizeof(ObjPropsFont)
  char16_t Face[256];
  std::int32_t Height;  // whole points
  std::int32_t Extra;
  std::uint32_t Bold;
  std::uint32_t Italic;
  std::uint32_t Style4;
  std::uint32_t Underline;
  std::uint32_t Align;  // 0 left, 1 centre, 2 right
};
#pragma pack(pop)

inline constexpr unsigned kSummarySlots = 50;

struct SelectionSummaryEntry {
  std::uint32_t Count;  // entities that supplied the slot
  std::uint32_t Equal;  // of them, those equal to the first value
  std::uint32_t Group;
  char16_t Text[256];
  std::int32_t Int;
  double Real;
  std::int32_t Bool;
};

struct SelectionSummary {
  std::uint32_t EntityCount;
  std::uint32_t PresentCount;
  std::uint32_t CommonCount;
  SelectionSummaryEntry Slots[kSummarySlots];
  std::uint32_t Index[kSummarySlots];  // slot numbers in display order
};

struct ObjPropsRecord {
  // A rectified-image window keeps its project in its own field, so no
  // field ever holds an object of another type than it names.
  VelumoLib::IVelumoProject* Project;
  VelumoLib::IVelumoSrcImage* SrcImage;
  std::uint32_t ImageID;
  VelumoLib::IVelumoRectifiedImage* RctfdImage;
  VelumoLib::IVelumoVectors* Vectors;
  VelumoLib::IVelumoLayers* Layers;
  Dravio::ICADDrawing* Drawing;
  std::uint8_t ValidMask;
  Pixara::GfxColor Color;
  std::uint32_t LnStyleMode;
  char16_t LnStyleName[256];
  std::uint32_t LnWidthMode;
  std::int32_t LnWidth;
  std::uint32_t LayerMode;
  std::int32_t LayerIndex;
  std::uint32_t FontMode;
  ObjPropsFont Font;
  std::uint32_t TextMode;
  Lintra::LStrHandleW Text;  // the window's handle, shared by every copy
  Dravio::CADSelectionInfos SelInfos;
  SelectionSummary Summary;
};

}  // namespace velumo
