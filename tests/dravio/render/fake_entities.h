#pragma once
// Stand-ins for kinds whose classes are built elsewhere: a record of the
// kind's type code and its points, read through GetPtCount and GetPoint,
// with vertex types and a sampled curve where the kind has them.
#include <vector>

#include "dravio/model/entity_base.h"
#include "dravio/render/entity_shape.h"

namespace Dravio::testing {

struct CFakeRecordHolder {
  CADEntityDataHdr record{};
};

class CFakeShapeEntity : private CFakeRecordHolder,
                         public ICADEntityImp,
                         public ICADEntityVertexTypes,
                         public ICADEntityCurveSampler {
 public:
  CFakeShapeEntity(unsigned short type, std::vector<T_POINT2D> pts,
                   std::vector<unsigned char> types = {}, uint32_t flags = 0)
      : ICADEntityImp(nullptr, &record), pts_(std::move(pts)), types_(std::move(types)) {
    record.IntfID = type;
    record.Flags = flags;
    record.Entity = this;
    GfxColor::SetRGB(&record.Color, 0x112233);
    record.LineWidth = 1;
  }

  ICADEntity* CastToRealEntity() override { return this; }
  CADEntityDataHdr* Rec() { return &record; }
  unsigned GetPtCount() override { return static_cast<unsigned>(pts_.size()); }
  int GetPoint(unsigned i, T_POINT2D* out) override {
    if (!out || i >= pts_.size()) return 10;
    *out = pts_[i];
    return 0;
  }
  int GetVtxType(unsigned i, unsigned char* t) override {
    if (!t) return 10;
    *t = i < types_.size() ? types_[i] : 0;
    return 0;
  }
  // The control polygon itself stands for the curve; a set answer fails it.
  int SampleCurve(unsigned count, std::vector<T_POINT2D>* out) override {
    lastSampleCount = count;
    if (sampleAnswer != 0) return sampleAnswer;
    *out = pts_;
    return 0;
  }

  int sampleAnswer = 0;
  unsigned lastSampleCount = 0;

 private:
  std::vector<T_POINT2D> pts_;
  std::vector<unsigned char> types_;
};

}  // namespace Dravio::testing
