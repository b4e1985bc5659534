#pragma once
// The complex polyline: a polyline whose vertices carry a type byte. A
// vertex of type 1 is the middle of a three-point arc from the previous
// vertex through it to the next; the model stores and edits the vertices
// as the polyline does and leaves the types to the renderer, selector and
// snapper.
#include "dravio/model/entity_polyline.h"
#include "dravio/render/entity_shape.h"

namespace Dravio {

inline constexpr unsigned char CAD_VTX_LINE = 0;
inline constexpr unsigned char CAD_VTX_ARC_MIDDLE = 1;

// A polyline vertex record followed by its type; the polyline code reads
// the leading vertex.
struct CADComplexVertex {
  CADEntityVertex Vertex;
  uint8_t Type;
};

// The polyline's layout; its list holds CADComplexVertex records.
struct CADEntityData_ComplexPline : CADEntityData_Polyline {};

class ICADEntityComplexPolyline : public virtual ICADEntity {
 public:
  virtual unsigned GetMaxPtCount() = 0;
  virtual int SetMaxPtCount(unsigned n) = 0;
  virtual int AddPoint(const T_POINT2D* pt, unsigned* index) = 0;
  virtual int DeletePoints(unsigned first, unsigned count) = 0;
  virtual int GetVtxType(unsigned index, unsigned char* type) = 0;
  virtual int SetVtxType(unsigned index, unsigned char type) = 0;
  virtual int CheckClosed() = 0;
  virtual int SetClosed(int closed) = 0;
};

class ICADEntityComplexPolylineImp : public ICADEntityPolylineImp,
                                     public virtual ICADEntityComplexPolyline,
                                     public ICADEntityVertexTypes {
 public:
  ICADEntityComplexPolylineImp(ICADDrawing* drawing, CADEntityData_ComplexPline* record)
      : ICADEntityPolylineImp(drawing, record) {}

  IStdInterface* CastToTopInterface() override {
    return static_cast<ICADEntityComplexPolyline*>(this);
  }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityComplexPolyline*>(this); }

  unsigned GetMaxPtCount() override { return ICADEntityPolylineImp::GetMaxPtCount(); }
  int SetMaxPtCount(unsigned n) override { return ICADEntityPolylineImp::SetMaxPtCount(n); }
  int AddPoint(const T_POINT2D* pt, unsigned* index) override {
    return ICADEntityPolylineImp::AddPoint(pt, index);
  }
  int DeletePoints(unsigned first, unsigned count) override {
    return ICADEntityPolylineImp::DeletePoints(first, count);
  }
  int CheckClosed() override { return ICADEntityPolylineImp::CheckClosed(); }
  int SetClosed(int closed) override { return ICADEntityPolylineImp::SetClosed(closed); }
  int GetVtxType(unsigned index, unsigned char* type) override;
  int SetVtxType(unsigned index, unsigned char type) override;
  // The polyline's grip, with Z and elevation given but never marked valid.
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;

  // Joining, cutting, extending and measuring would treat arcs as chords.
  int UnionWith(ICADEntity*, unsigned) override { return 21; }
  int Extend(CADExtendOneEntityParms*) override { return 0; }
  int ApplyShissor(CADShissorParms*) override { return 0; }
  int CalcValue(unsigned code, double* out) override { return ICADEntityImp::CalcValue(code, out); }
  int SetPtCount(unsigned) override { return 21; }
  int MakePointFirst(unsigned) override { return 21; }
  int MakePointLast(unsigned) override { return 21; }

 private:
  CADComplexVertex* Cpx(unsigned index, int* rc) const {
    return reinterpret_cast<CADComplexVertex*>(Vtx(index, rc));
  }
};

// An empty list of typed vertices and no limit.
void InitComplexPlinePayload(CADEntityDataHdr* hdr);

}  // namespace Dravio
