#pragma once
// Records and identities shared by the vector set, its layer table and the
// vector objects. Records without pointers keep their exact packed layout:
// callers, the project file and the clipboard rely on it.
#include <cstddef>
#include <cstdint>

#include "platform/kartex/types.h"

namespace VelumoLib {

using Kartex::T_POINT2D;

// Result codes of the vector interfaces.
namespace VectorResult {
inline constexpr unsigned kOk = 0;
inline constexpr unsigned kFalse = 1;   // also "not found", "no"
inline constexpr unsigned kNoData = 2;  // bad data, wrong state, dead id
inline constexpr unsigned kBadArg = 10;
inline constexpr unsigned kNotImplemented = 21;
inline constexpr unsigned kCreateFailed = 30;
}  // namespace VectorResult

// Vector kinds.
inline constexpr uint32_t VVK_OLDSQUARE = 2;
inline constexpr uint32_t VVK_OLDRECTANGLE = 3;
inline constexpr uint32_t VVK_POLYGON = 4;
inline constexpr uint32_t VVK_CIRCLE = 5;
inline constexpr uint32_t VVK_ARC3P = 6;
inline constexpr uint32_t VVK_POLYLINE = 7;
inline constexpr uint32_t VVK_TEXT = 8;
inline constexpr uint32_t VVK_IMGINFOS = 9;
inline constexpr uint32_t VVK_POINT = 10;
inline constexpr uint32_t VVK_LINE = 11;
inline constexpr uint32_t VVK_SPLINE = 12;
inline constexpr uint32_t VVK_HATCH = 13;
inline constexpr uint32_t VVK_XLINE = 16;
inline constexpr uint32_t VVK_COMPLEXPLINE = 20;

// Subtypes with a meaning.
inline constexpr uint32_t VVS_MAINPOLYGON = 1;     // of VVK_POLYGON
inline constexpr uint32_t VVS_IMGINFOS_BLOCK = 1;  // of VVK_IMGINFOS
inline constexpr uint32_t VVS_IMGINFOS_LEGEND = 2;

#pragma pack(push, 1)

struct VelumoVectorKind {
  uint32_t Kind;
  uint32_t SubType;
};

// The vertex as callers pass it.
struct VelumoVectorVertex {
  uint32_t Size;  // 44
  T_POINT2D ImagePt;
  T_POINT2D WorldPt;
  double Z;
};

#pragma pack(pop)

static_assert(sizeof(VelumoVectorKind) == 8);
static_assert(sizeof(VelumoVectorVertex) == 44 && offsetof(VelumoVectorVertex, ImagePt) == 4 &&
              offsetof(VelumoVectorVertex, WorldPt) == 20 && offsetof(VelumoVectorVertex, Z) == 36);

inline bool SameKind(const VelumoVectorKind& a, const VelumoVectorKind& b) {
  return a.Kind == b.Kind && a.SubType == b.SubType;
}
inline bool IsMainPolygon(const VelumoVectorKind& k) {
  return k.Kind == VVK_POLYGON && k.SubType == VVS_MAINPOLYGON;
}

// A vector's persistent identity: a 32-bit number, saved with the project.
using VelumoVectorUniqueID = uint32_t;
inline constexpr VelumoVectorUniqueID kNoVectorUniqueID = 0xFFFFFFFF;

// A vector's identity while it lives in memory: an opaque handle that is
// never reused for another vector, so a stale one is recognised and refused.
using VelumoVectorRuntimeID = uintptr_t;
inline constexpr VelumoVectorRuntimeID kNoVectorRuntimeID = 0;

inline constexpr uint32_t kNoIndex = 0xFFFFFFFF;

// Capacities of the fixed text fields, terminator included.
inline constexpr size_t kVectorCodeChars = 64;
inline constexpr size_t kLineStyleNameChars = 128;

// Vector colours and line widths with a reserved meaning.
inline constexpr uint32_t kVectorColorByLayer = 0xFFFFFFFF;
inline constexpr uint32_t kVectorColorByBlock = 0xFFFFFFFE;
inline constexpr int32_t kVectorWidthByLayer = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t kVectorWidthByBlock = static_cast<int32_t>(0x80000001u);
// Every vertex keeps its own Z; otherwise the vector's Z stands for all.
inline constexpr uint32_t VVF_OWNZ = 2;

}  // namespace VelumoLib
