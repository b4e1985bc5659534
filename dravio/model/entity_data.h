#pragma once
// Entity data records: one common header followed by the payload of the
// entity's kind. Records are allocated, copied and freed only by an entity
// creator; callers change them through the entity interface.
//
// The header holds pointers (ids, the interface object, selection links,
// application words), so it has the layout this build gives it; it never
// goes to a file or the clipboard as raw bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kartex/bbox3d.h"
#include "platform/kartex/types.h"
#include "platform/pixara/gfx_color.h"

namespace Dravio {

using Kartex::T_BBOX3D;
using Kartex::T_IRECT2D;
using Kartex::T_POINT2D;
using Kartex::T_POINT3D;
using Pixara::GfxColor;

class ICADEntity;

// Opaque run-time entity id: a handle that the drawing validates before use.
struct CADEntityRuntimeID_Dummy;

// Type codes.
inline constexpr unsigned short CAD_ENTITY_POINT = 1;
inline constexpr unsigned short CAD_ENTITY_LINE = 2;
inline constexpr unsigned short CAD_ENTITY_POLYLINE = 3;
inline constexpr unsigned short CAD_ENTITY_RECT = 4;
inline constexpr unsigned short CAD_ENTITY_SQUARE = 5;
inline constexpr unsigned short CAD_ENTITY_CIRCLE = 6;
inline constexpr unsigned short CAD_ENTITY_ARC = 7;
inline constexpr unsigned short CAD_ENTITY_ELLIPSE = 8;
inline constexpr unsigned short CAD_ENTITY_TRIANGLE = 9;
inline constexpr unsigned short CAD_ENTITY_TEXT = 10;
inline constexpr unsigned short CAD_ENTITY_HATCH = 11;
inline constexpr unsigned short CAD_ENTITY_BLOCK = 12;
inline constexpr unsigned short CAD_ENTITY_INSERT = 13;
inline constexpr unsigned short CAD_ENTITY_XLINE = 14;
inline constexpr unsigned short CAD_ENTITY_SPLINE = 15;
inline constexpr unsigned short CAD_ENTITY_IMAGE = 16;
inline constexpr unsigned short CAD_ENTITY_COMPLEX_PLINE = 17;
inline constexpr unsigned CAD_ENTITY_LAST_STD = 17;
// First type code of the program's own kinds.
inline constexpr unsigned CAD_ENTITY_CUSTOM_FIRST = 0xF000;

// Application id that matches every id in the look-ups and counts.
inline constexpr unsigned CAD_ANY_APPID = 0xFFFE;

// Header flag bits.
inline constexpr uint32_t CADEF_SELECTED = 0x1;
inline constexpr uint32_t CADEF_ZALLOWED = 0x4;  // one Z for the whole entity
inline constexpr uint32_t CADEF_HASZ = 0x8;      // the entity-wide Z is given
inline constexpr uint32_t CADEF_ZPERPOINT = 0x10;
inline constexpr uint32_t CADEF_CLOSED = 0x20;
inline constexpr uint32_t CADEF_HIDDEN = 0x40;
inline constexpr uint32_t CADEF_NOTSELECTABLE = 0x80;
inline constexpr uint32_t CADEF_SKIPPED = 0x100;
inline constexpr uint32_t CADEF_DRAWHINT = 0x200;
inline constexpr uint32_t CADEF_DEFAULT = CADEF_ZALLOWED | CADEF_HASZ;

// Line-style numbers and sizes with a meaning of their own.
inline constexpr uint32_t CAD_LNSTYLE_NAMED = 0x1;
inline constexpr uint32_t CAD_LNSTYLE_NUM_BYLAYER = 0xFFFE;
inline constexpr uint32_t CAD_LNSTYLE_NUM_BYBLOCK = 0xFFFF;
inline constexpr uint16_t CAD_WIDTH_BYLAYER = 0x8000;
inline constexpr uint16_t CAD_WIDTH_ONE = 0x8001;
inline constexpr uint16_t CAD_PTSYMSZ_BYLAYER = 0xFFFE;
inline constexpr uint16_t CAD_PTSYMSZ_2000 = 0x8001;
inline constexpr int16_t CAD_PTSYMBOL_BYLAYER = -2;
inline constexpr int16_t CAD_PTSYMBOL_NONE = -1;

inline constexpr size_t CAD_LNSTYLE_NAME_LEN = 256;

#pragma pack(push, 1)
// A line style given by name (flag bit 0) or by number (the field's first
// 32 bits).
struct CADLineStyle {
  uint32_t Flags;
  char16_t Name[CAD_LNSTYLE_NAME_LEN];
};
#pragma pack(pop)
static_assert(sizeof(CADLineStyle) == 516 && offsetof(CADLineStyle, Name) == 4);

// The style number of an unnamed style.
uint32_t CADLineStyleNumber(const CADLineStyle& style);
void CADLineStyleSetNumber(CADLineStyle& style, uint32_t number);
// Stores a name, cut at the field width and always terminated.
void CADLineStyleSetName(CADLineStyle& style, std::u16string_view name);
// Named styles compare by name without regard to case; numbered ones by number.
bool CADLineStyleEqual(const CADLineStyle& a, const CADLineStyle& b);
// True for a named style whose name matches `name` without regard to case.
bool CADLineStyleIsNamed(const CADLineStyle& style, std::u16string_view name);

// A record's line style: one shared, never freed copy per distinct style
// instead of the style's 516 bytes in every record. A zeroed field reads as
// numbered style 0.
struct CADLineStyleRef {
  const CADLineStyle* Shared;  // null: numbered style 0

  const CADLineStyle& Get() const;
  // Points at the shared copy holding the same bytes as `style`.
  void Set(const CADLineStyle& style);
};

struct CADEntityDataHdr {
  uint16_t IntfID;
  uint32_t AppID;
  uint32_t Flags;
  uintptr_t AppData[4];
  CADEntityRuntimeID_Dummy* ID;
  ICADEntity* Entity;
  CADEntityDataHdr* PrevSelected;
  CADEntityDataHdr* NextSelected;
  uint32_t LayerIndex;
  GfxColor Color;
  CADLineStyleRef LineStyle;
  int16_t LineStyleSz;
  int16_t LineWidth;
  int16_t PtSymbolSz;
  double Z;
  double ZElevation;
  T_BBOX3D BBox;
  T_IRECT2D BBox2DPix;
  std::u16string* Code;  // owned by the record; null when none
  std::u16string* Remark;
  uint16_t LabelDef;
};

// The point record of the fixed-point kinds and of vertex lists.
struct CADEntityVertex {
  double x;
  double y;
  double z;
  uintptr_t link;  // the application's value, never read by the library
  uint32_t flags;  // bit 0: the point has its own Z
  uint32_t reserved;
};
inline constexpr uint32_t CADVF_HASZ = 0x1;

// Handle kinds.
inline constexpr uint32_t CAD_HANDLE_POINT = 0;
inline constexpr uint32_t CAD_HANDLE_MIDDLE = 1;
inline constexpr uint32_t CAD_HANDLE_CENTRE = 2;

// Handle-info flags.
inline constexpr uint8_t CADHF_NEXT1 = 0x01;
inline constexpr uint8_t CADHF_NEXT2 = 0x02;
inline constexpr uint8_t CADHF_SET = 0x04;
inline constexpr uint8_t CADHF_ZVALID = 0x20;
inline constexpr uint8_t CADHF_ELEVVALID = 0x40;

// Self-sized description of one grip handle.
struct CADEntityHandleInfo {
  uint32_t Size;
  CADEntityRuntimeID_Dummy* EntityID;
  uint32_t Index;
  T_POINT2D Pos;
  double Z;
  double Elevation;
  uint32_t Kind;
  uint8_t Flags;
  uint32_t Next1Index;
  T_POINT2D Next1Pos;
  uint32_t Next1Kind;
  uint32_t Next2Index;
  T_POINT2D Next2Pos;
  uint32_t Next2Kind;
};

// Payloads of the kinds built here. The other kinds declare theirs beside
// their classes.
struct CADEntityData_Point : CADEntityDataHdr {
  T_POINT2D Pt;
  int16_t PtSymbolID;  // -2 by layer, -1 none
};

struct CADEntityData_Line : CADEntityDataHdr {
  CADEntityVertex Pt[2];
};

struct CADEntityData_XLine : CADEntityDataHdr {
  CADEntityVertex Pt[2];
};

// Rectangle and square: corners in order around the figure.
struct CADEntityData_Rect : CADEntityDataHdr {
  CADEntityVertex Pt[4];
};

struct CADEntityData_Triangle : CADEntityDataHdr {
  CADEntityVertex Pt[3];
};

struct CADEntityData_Block : CADEntityDataHdr {};

}  // namespace Dravio
