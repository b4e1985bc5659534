#pragma once
// The memory record of one vector, owned by its vector set. Callers never
// see it: they reach it through the vector object (IVelumoVector).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/pixara/text_font_settings.h"
#include "platform/tabrex/recycler.h"
#include "velumolib/project/vector_types.h"

namespace VelumoLib {

class IVelumoVectorImp;

#pragma pack(push, 1)

// One stored vertex.
struct VLS_VELUMOVECTORVERTEX {
  T_POINT2D ImagePt;
  T_POINT2D WorldPt;
  double Z;
  // Hatch path vertex: its PathIndex; complex polyline: VertexType in the low byte.
  uint32_t KindWord;
  uint16_t HatchAttrA;  // ElementKind of a hatch path vertex
  uint16_t HatchAttrB;  // ElementFlags of a hatch path vertex
};

#pragma pack(pop)

static_assert(sizeof(VLS_VELUMOVECTORVERTEX) == 48);

// Kind data of the kinds that carry more than the common fields.
struct VectorSplineData {
  uint8_t Bits = 4 << 1;  // bit 0 closed, bits 1-5 the degree
};
struct VectorComplexPlineData {
  uint8_t Bits = 0;  // bit 0 closed
};
struct VectorHatchData {
  std::u16string PatternName;  // empty: solid fill; at most 63 units
  double Angle = 0.0;          // radians
  double ScaleFactor = 1.0;
  uint32_t FillMode = 0;
  std::vector<VelumoVectorUniqueID> PathVectors;  // boundary vectors
  uint8_t Flags = 0;                              // bit 0 associative
};
using VectorKindData =
    std::variant<std::monostate, VectorSplineData, VectorComplexPlineData, VectorHatchData>;

// A record's line style name: one shared, never freed copy per distinct
// name instead of a string of its own in every record. A new one is
// CONTINUOUS.
class TSharedName {
 public:
  TSharedName();
  const std::u16string& Get() const { return *shared_; }
  operator const std::u16string&() const { return *shared_; }
  void Set(std::u16string_view name);
  TSharedName& operator=(std::u16string_view name) {
    Set(name);
    return *this;
  }
  // Equal names share their copy.
  bool operator==(const TSharedName& other) const { return shared_ == other.shared_; }
  friend bool operator==(const TSharedName& a, std::u16string_view b) { return a.Get() == b; }

 private:
  const std::u16string* shared_;
};

// The drawing library's 528-byte text font record, kept whole.
using FontSettings = Pixara::GfxDrawTargetText2PFontSettings;

// Sets of hundreds of thousands of vectors make and free them in bulk.
struct VLS_VELUMOVECTOR : Tabrex::TRecycled {
  explicit VLS_VELUMOVECTOR(const VelumoVectorKind& kind);
  VLS_VELUMOVECTOR(const VLS_VELUMOVECTOR&) = delete;
  VLS_VELUMOVECTOR& operator=(const VLS_VELUMOVECTOR&) = delete;

  VelumoVectorRuntimeID RuntimeID = kNoVectorRuntimeID;
  VelumoVectorKind Kind;
  VelumoVectorUniqueID UniqueID = kNoVectorUniqueID;
  uintptr_t AppRef = 0;  // the caller's, never saved
  VelumoVectorUniqueID ParentUniqueID = kNoVectorUniqueID;
  uint32_t LayerIndex = 0;
  std::u16string Code;  // at most kVectorCodeChars - 1 units
  uint32_t CodeKey = 0;
  std::vector<VLS_VELUMOVECTORVERTEX> Vertices;
  uint32_t Color = 0;
  int32_t LineWidth = -1;
  TSharedName LineStyleName;
  double LineStyleScaleFactor = 1.0;
  std::optional<std::u16string> Text;
  std::unique_ptr<VelumoLib::FontSettings> Font;  // null: the default font
  uint32_t Flags = 0;
  double Z = 0.0;
  double Elevation = 0.0;
  VectorKindData KindData;
  // The wrapper attached to this record, if any; not a counted reference.
  IVelumoVectorImp* Wrapper = nullptr;
};

// The kind data a new record of the kind starts with.
VectorKindData InitialKindData(uint32_t kind);

// Copies everything of src into dst (a record made for src's kind) except
// the run-time ID and the wrapper; a copied hatch is never associative.
void CloneVectorData(const VLS_VELUMOVECTOR& src, VLS_VELUMOVECTOR& dst);

// Key of a code: over its units c from h = 0, h = (h == 0 ? 1 : 0) ^ (c | c << 8).
// Computed on the case-folded code, so codes equal but for case share a key.
uint32_t CalcVectorCodeKeyW(const char16_t* code);
uint32_t CalcVectorCodeKey(std::u16string_view code);

}  // namespace VelumoLib
