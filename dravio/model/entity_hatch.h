#pragma once
// The hatch: an area filled with a named pattern of the drawing's hatch
// registry, bounded by closed paths. Paths are polygons (vertex kind 0) or
// circles (kind 1: centre, then a rim point, in a path of their own). In
// associative mode the hatch remembers the entities that gave its paths,
// by id, so a deleted entity simply drops out.
#include <vector>

#include "dravio/model/entity_base.h"
#include "dravio/model/entity_hatch_intf.h"

namespace Dravio {

inline constexpr size_t CAD_HATCH_NAME_LEN = 64;
inline constexpr uint32_t CAD_HATCH_ASSOCIATIVE = 0x1;

struct CADHatchVertex {
  uint32_t PathIndex;
  uint16_t Kind;
  T_POINT2D Pt;
};

struct CADEntityData_Hatch : CADEntityDataHdr {
  uint32_t HatchFlags;
  char16_t Name[CAD_HATCH_NAME_LEN];
  double Angle;
  double Scale;
  uint32_t FillMode;
  // Owned by the record; ids of the entities that gave the paths.
  std::vector<CADEntityRuntimeID_Dummy*>* PathEntities;
  std::vector<CADHatchVertex>* Vertices;  // owned by the record
};

class ICADEntityHatchImp : public ICADEntityImp, public virtual ICADEntityHatch {
 public:
  ICADEntityHatchImp(ICADDrawing* drawing, CADEntityData_Hatch* record)
      : ICADEntityImp(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityHatch*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityHatch*>(this); }

  unsigned GetPtCount() override { return 0; }
  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  int CalcBBox() override;
  int ApplyDelta(const T_POINT2D* d) override;
  int ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) override;
  int ApplyRotation(const T_POINT2D* centre, double angle) override;
  int ApplyMirror(const T_POINT2D* axis) override;
  int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) override;

  int Clear() override;
  int IsAssociative() override;
  int SetIsAssociative(int on) override;
  int IsSolidFill() override;
  int SetSolidFill() override;
  int GetHatchName(char16_t* dst, unsigned* length) override;
  int SetHatchName(const char16_t* name) override;
  int GetHatchAngle(double* out) override;
  int SetHatchAngle(double angle) override;
  int GetHatchScaleFactor(double* out) override;
  int SetHatchScaleFactor(double scale) override;
  int GetHatchFillMode(unsigned* out) override;
  int SetHatchFillMode(unsigned mode) override;
  int GetPathCount(unsigned* out) override;
  int GetPathVertexCount(unsigned* out) override;
  int GetPathVertex(unsigned index, CADEntityHatchPathVertex* v) override;
  int AddPathVertex(const CADEntityHatchPathVertex* v, unsigned* index) override;
  int GetPathEntityCount(unsigned* out) override;
  int GetPathEntity(unsigned index, ICADEntity** out) override;
  int AddPathEntity(ICADEntity* entity, int reserved, unsigned* index) override;
  int MakeNonAssociative() override;

  // The first vertex of the run of vertices ending at index that share its
  // path and kind.
  int FindShapeFirstPt(unsigned index, unsigned* first);

 private:
  CADEntityData_Hatch* Data() const { return static_cast<CADEntityData_Hatch*>(Record()); }
  // Applies f to every vertex's point; the change notification follows.
  template <class F>
  int ForEachVertex(F f);
  // Drops the ids of entities the drawing no longer has.
  void DropDeletedPathEntities();
};

void InitHatchPayload(CADEntityDataHdr* hdr);
// 30 when memory runs out.
int CloneHatchPayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst);
void FreeHatchPayload(CADEntityDataHdr* hdr);

}  // namespace Dravio
