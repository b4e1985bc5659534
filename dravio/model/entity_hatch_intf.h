#pragma once
// The hatch kind's interface, as the entities that give hatch boundaries
// call it.
#include <cstddef>
#include <cstdint>

#include "dravio/model/entity.h"

namespace Dravio {

#pragma pack(push, 1)
// Self-sized path vertex of a hatch boundary; fields keep the 4-byte
// alignment of the original layout.
struct CADEntityHatchPathVertex {
  uint32_t Size;
  uint16_t Kind;  // 0 polygon corner, 1 circle centre or rim point
  uint16_t Reserved;
  uint32_t PathIndex;
  T_POINT2D Pt;
};
#pragma pack(pop)
static_assert(sizeof(CADEntityHatchPathVertex) == 28);
static_assert(offsetof(CADEntityHatchPathVertex, PathIndex) == 8 &&
              offsetof(CADEntityHatchPathVertex, Pt) == 12);

class ICADEntityHatch : public virtual ICADEntity {
 public:
  virtual int Clear() = 0;
  virtual int IsAssociative() = 0;
  virtual int SetIsAssociative(int on) = 0;
  virtual int IsSolidFill() = 0;
  virtual int SetSolidFill() = 0;
  virtual int GetHatchName(char16_t* dst, unsigned* length) = 0;
  virtual int SetHatchName(const char16_t* name) = 0;
  virtual int GetHatchAngle(double* out) = 0;
  virtual int SetHatchAngle(double angle) = 0;
  virtual int GetHatchScaleFactor(double* out) = 0;
  virtual int SetHatchScaleFactor(double scale) = 0;
  virtual int GetHatchFillMode(unsigned* out) = 0;
  virtual int SetHatchFillMode(unsigned mode) = 0;
  virtual int GetPathCount(unsigned* out) = 0;
  virtual int GetPathVertexCount(unsigned* out) = 0;
  virtual int GetPathVertex(unsigned index, CADEntityHatchPathVertex* v) = 0;
  virtual int AddPathVertex(const CADEntityHatchPathVertex* v, unsigned* index) = 0;
  virtual int GetPathEntityCount(unsigned* out) = 0;
  virtual int GetPathEntity(unsigned index, ICADEntity** out) = 0;
  virtual int AddPathEntity(ICADEntity* entity, int reserved, unsigned* index) = 0;
  virtual int MakeNonAssociative() = 0;
};

// Adds the points as one new polygonal path of the hatch; the first failing
// add gives its code.
int AddPolygonPathToHatch(ICADEntityHatch* hatch, const T_POINT2D* points, unsigned count);

}  // namespace Dravio
