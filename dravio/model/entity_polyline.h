#pragma once
// The polyline: an open or closed chain of straight segments through an
// ordered list of vertices. Flag CADEF_CLOSED joins the last vertex to the
// first; with CADEF_ZALLOWED the polyline has one Z (the header's), else
// each vertex keeps its own.
#include <cstdint>

#include "dravio/model/entity_base.h"
#include "dravio/model/entity_edit_parms.h"
#include "platform/tabrex/rec_list.h"

namespace Dravio {

inline constexpr uint32_t CAD_NO_PT_LIMIT = 0xFFFFFFFFu;

struct CADEntityData_Polyline : CADEntityDataHdr {
  uint32_t MaxPtCount;           // CAD_NO_PT_LIMIT: no limit
  Tabrex::IRecList* VertexList;  // CADEntityVertex records, owned by the record
};

class ICADEntityPolyline : public virtual ICADEntity {
 public:
  virtual unsigned GetMaxPtCount() = 0;
  // 10 below 2; vertices beyond a smaller limit stay.
  virtual int SetMaxPtCount(unsigned n) = 0;
  // Appends; index gets the new vertex's index, all bits set on failure.
  virtual int AddPoint(const T_POINT2D* pt, unsigned* index) = 0;
  // A count of all bits set deletes to the end. Two or fewer vertices left
  // open the polyline.
  virtual int DeletePoints(unsigned first, unsigned count) = 0;
  // 1 closed, 0 open (unlike the 0-means-yes queries).
  virtual int CheckClosed() = 0;
  virtual int SetClosed(int closed) = 0;
};

class ICADEntityPolylineImp : public ICADEntityImp, public virtual ICADEntityPolyline {
 public:
  ICADEntityPolylineImp(ICADDrawing* drawing, CADEntityData_Polyline* record)
      : ICADEntityImp(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityPolyline*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityPolyline*>(this); }

  unsigned GetMaxPtCount() override;
  int SetMaxPtCount(unsigned n) override;
  int AddPoint(const T_POINT2D* pt, unsigned* index) override;
  int DeletePoints(unsigned first, unsigned count) override;
  int CheckClosed() override;
  int SetClosed(int closed) override;

  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  unsigned GetPtCount() override;
  int SetPtCount(unsigned n) override;
  int GetPoint(unsigned index, T_POINT2D* out) override;
  int SetPoint(unsigned index, const T_POINT2D* pt) override;
  int GetPointZ(unsigned index, double* out) override;
  int SetPointZ(unsigned index, double z) override;
  int SetPointNoZ(unsigned index) override;
  int PointHasZ(unsigned index) override;
  int InsertPoint(unsigned index, const T_POINT2D* pt) override;
  int CalcBBox() override;
  int AddBoundaryToHatch(ICADEntityHatch* hatch) override;
  int ApplyDelta(const T_POINT2D* d) override;
  int ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) override;
  int ApplyRotation(const T_POINT2D* centre, double angle) override;
  int ApplyMirror(const T_POINT2D* axis) override;
  int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) override;
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) override;
  int UnionWith(ICADEntity* other, unsigned option) override;
  int GetPointVtxLink(unsigned index, void** out) override;
  int SetPointVtxLink(unsigned index, void* link) override;
  int Extend(CADExtendOneEntityParms* p) override;
  int CalcValue(unsigned code, double* out) override;
  int ApplyShissor(CADShissorParms* p) override;
  int MakePointFirst(unsigned index) override;
  int MakePointLast(unsigned index) override;

 protected:
  CADEntityData_Polyline* Data() const { return static_cast<CADEntityData_Polyline*>(Record()); }
  Tabrex::IRecList* List() const { return Data() ? Data()->VertexList : nullptr; }
  // The vertex record, or null with the list's code (2 when detached).
  CADEntityVertex* Vtx(unsigned index, int* rc = nullptr) const;
  // The two 3D points a vertex adds to the box.
  void AddVertexToBox(const CADEntityVertex& v, T_BBOX3D& box) const;
  // Applies f to every vertex (x and y); the change notification follows.
  template <class F>
  int ForEachVertex(F f);

 private:
  int RotateTo(unsigned first);
  int CutAt(CADShissorParms* p);
  int ExtendByLength(CADExtendOneEntityParms* p);
  int ExtendToBoundary(CADExtendOneEntityParms* p);
  int MoveEnd(CADExtendOneEntityParms* p, unsigned index, const T_POINT2D& to, bool boundary);
};

// Payload of the standard creator: an empty vertex list and no limit.
void InitPolylinePayload(CADEntityDataHdr* hdr);
// 30 when memory runs out.
int ClonePolylinePayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst);
void FreePolylinePayload(CADEntityDataHdr* hdr);

}  // namespace Dravio
