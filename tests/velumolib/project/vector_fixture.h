#pragma once
// Small builders for the vector-set tests.
#include <initializer_list>
#include <string>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib::testing {

using VectorRef = Fondix::StdRef<IVelumoVector>;
using VectorsRef = Fondix::StdRef<IVelumoVectorsImp>;

inline VectorsRef MakeSet() {
  return VectorsRef::Adopt(new IVelumoVectorsImp());
}

// A vertex whose world point is the image point moved by (1000, 2000), so
// that a test sees which set an operation touched.
inline VelumoVectorVertex Vtx(double x, double y, double z = 0.0) {
  return VelumoVectorVertex{sizeof(VelumoVectorVertex), {x, y}, {x + 1000, y + 2000}, z};
}

// A vertex with the same image and world point.
inline VelumoVectorVertex SameVtx(double x, double y) {
  return VelumoVectorVertex{sizeof(VelumoVectorVertex), {x, y}, {x, y}, 0.0};
}

struct XY {
  double x, y;
};

// A new vector of the kind with the points as both image and world points.
inline VectorRef AddVector(IVelumoVectorsImp* set, uint32_t kind, std::initializer_list<XY> pts,
                           uint32_t subType = 0, uint32_t layer = 0) {
  const VelumoVectorKind k{kind, subType};
  IVelumoVector* v = nullptr;
  set->NewVector(&k, &v, nullptr, nullptr);
  for (const XY& p : pts) {
    const VelumoVectorVertex vv = SameVtx(p.x, p.y);
    v->AddVtx(&vv, nullptr);
  }
  v->SetLayerIndex(layer);
  return VectorRef::Adopt(v);
}

inline std::u16string CodeOf(IVelumoVector* v) {
  char16_t code[kVectorCodeChars] = {};
  v->GetCode(code, nullptr);
  return code;
}

inline VelumoLayerSettings Layer(const char16_t* name, uint32_t flags = VLF_VISIBLE) {
  VelumoLayerSettings s = IVelumoLayersImp::DefaultLayer();
  Lintra::CopyToField(s.Name, std::size(s.Name), name);
  s.Flags = flags;
  return s;
}

inline std::u16string LayerName(IVelumoLayers* layers, uint32_t index) {
  VelumoLayerSettings s{};
  s.Size = kLayerSettingsSize;
  if (layers->GetLayer(index, &s) != 0) return u"<none>";
  return std::u16string(Lintra::FieldText(s.Name, std::size(s.Name)));
}

// An owner that records the modified mark coming up from its child.
class TestOwner : public Fondix::IStdDataInterfaceImp {};

}  // namespace VelumoLib::testing
