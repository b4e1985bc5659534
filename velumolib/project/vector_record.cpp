#include "velumolib/project/vector_record.h"

#include "velumolib/project/vector_text.h"

namespace VelumoLib {

VectorKindData InitialKindData(uint32_t kind) {
  switch (kind) {
    case VVK_SPLINE:
      return VectorSplineData{};
    case VVK_COMPLEXPLINE:
      return VectorComplexPlineData{};
    case VVK_HATCH:
      return VectorHatchData{};
    default:
      return std::monostate{};
  }
}

VLS_VELUMOVECTOR::VLS_VELUMOVECTOR(const VelumoVectorKind& kind)
    : Kind(kind), KindData(InitialKindData(kind.Kind)) {}

void CloneVectorData(const VLS_VELUMOVECTOR& src, VLS_VELUMOVECTOR& dst) {
  dst.Kind = src.Kind;
  dst.UniqueID = src.UniqueID;
  dst.AppRef = src.AppRef;
  dst.ParentUniqueID = src.ParentUniqueID;
  dst.LayerIndex = src.LayerIndex;
  dst.Code = src.Code;
  dst.CodeKey = src.CodeKey;
  dst.Color = src.Color;
  dst.LineWidth = src.LineWidth;
  dst.LineStyleName = src.LineStyleName;
  dst.LineStyleScaleFactor = src.LineStyleScaleFactor;
  dst.Flags = src.Flags;
  dst.Z = src.Z;
  dst.Elevation = src.Elevation;
  dst.Text = src.Text;
  dst.Font = src.Font ? std::make_unique<FontSettings>(*src.Font) : nullptr;
  dst.Vertices = src.Vertices;
  dst.KindData = src.KindData;
  if (auto* hatch = std::get_if<VectorHatchData>(&dst.KindData)) hatch->Flags &= ~uint8_t{1};
}

uint32_t CalcVectorCodeKey(std::u16string_view code) {
  uint32_t h = 0;
  Lintra::ForEachFoldedUnit(code, [&h](char16_t c) {
    const uint32_t u = c;
    h = (h == 0 ? 1u : 0u) ^ (u | (u << 8));
  });
  return h;
}

uint32_t CalcVectorCodeKeyW(const char16_t* code) {
  return code ? CalcVectorCodeKey(std::u16string_view(code)) : 0;
}

}  // namespace VelumoLib
