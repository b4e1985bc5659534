#pragma once
// The common entity implementation: everything that depends only on the
// record header. Kinds override the geometry operations, which answer 21
// (not implemented) here.
//
// The object is built over a record that the drawing's list owns. When the
// drawing deletes the entity while callers still hold references, the
// object is detached from its record and its operations answer 2; the last
// Release frees it.
#include "dravio/model/entity.h"
#include "dravio/model/layers.h"
#include "platform/tabrex/recycler.h"

namespace Dravio {

class ICADDrawingImp;

// Drawings of hundreds of thousands of entities make and free them in bulk.
class ICADEntityImp : public virtual ICADEntity,
                      public virtual Fondix::IStdDataInterfaceImp,
                      public Tabrex::TRecycled {
 public:
  ICADEntityImp(ICADDrawing* drawing, CADEntityDataHdr* record);
  ~ICADEntityImp() override;

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntity*>(this); }
  // Answers IID_ICADEntityImp too, so the drawing finds its own objects
  // without a cast.
  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  // Tells the drawing which entity is reporting before the owner chain runs.
  void SetModified(int flag) override;

  int GetDrawing(ICADDrawing** out) override;
  int GetEntityData(CADEntityDataHdr** out) override;
  int GetID(CADEntityRuntimeID_Dummy** out) override;
  int GetIntfID(unsigned short* out) override;
  int GetAppID(unsigned* out) override;
  int SetAppID(unsigned id) override;
  int GetAppData(unsigned index, void** out) override;
  int SetAppData(unsigned index, void* value, int notify) override;
  const char16_t* GetCode() override;
  int SetCode(const char16_t* code) override;
  const char16_t* GetRemark() override;
  int SetRemark(const char16_t* remark) override;
  int CheckFlag(unsigned mask) override;
  int ChangeFlag(unsigned mask, int set, int keepSelected) override;
  int CheckSelected() override { return CheckFlag(CADEF_SELECTED); }
  int Select(int exclusive, int force) override;
  int Unselect() override;
  int GetLayerIndex(unsigned* out) override;
  int SetLayerIndex(unsigned index) override;
  int GetColor(GfxColor* out) override;
  int SetColor(const GfxColor* color) override;
  int ResolveColorValue(GfxColor* out) override;
  int GetLineStyle(CADLineStyle* out) override;
  int SetLineStyle(const CADLineStyle* style) override;
  int ResolveLineStyle(CADLineStyle* out) override;
  int GetLineStyleSz(int* unused) override;
  int SetLineStyleSz(int size) override;
  int ResolveLineStyleSz(int* out) override;
  int GetLineWidth(int* out) override;
  int SetLineWidth(int width) override;
  int ResolveLineWidth(int* out) override;
  int GetPtSymbolID(short* out) override;
  int SetPtSymbolID(short id) override;
  int ResolvePtSymbolID(short* out) override;
  int GetPtSymbolSz(unsigned short* unused) override;
  int SetPtSymbolSz(unsigned short size) override;
  int ResolvePtSymbolSz(unsigned short* out) override;
  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  int ReleaseHandleInfo(CADEntityHandleInfo* info) override;
  int GetZ(double* out) override;
  int SetZ(double z) override;
  int SetNoZ() override;
  int HasZ() override;
  int GetZElevation(double* out) override;
  int SetZElevation(double elevation) override;
  int SetPtCount(unsigned) override { return 21; }
  int GetPoint(unsigned, T_POINT2D*) override { return 21; }
  int SetPoint(unsigned, const T_POINT2D*) override { return 21; }
  int GetPointZ(unsigned index, double* out) override;
  int SetPointZ(unsigned index, double z) override;
  int SetPointNoZ(unsigned index) override;
  int PointHasZ(unsigned index) override;
  int InsertPoint(unsigned, const T_POINT2D*) override { return 21; }
  int DisplayTo(ICADDrawTarget* target) override;
  int GetBBox3D(T_POINT3D* min, T_POINT3D* max) override;
  int GetBBox2D(T_POINT2D* min, T_POINT2D* max) override;
  int CalcBBox() override { return 21; }
  int NotifyBBoxModified() override;
  int GetBBox2DPix(T_IRECT2D* out) override;
  int SetBBox2DPix(const T_IRECT2D* box) override;
  int AddBoundaryToHatch(ICADEntityHatch*) override { return 1; }
  int ApplyDelta(const T_POINT2D*) override { return 21; }
  int ApplyScaling(const T_POINT2D*, const T_POINT2D*) override { return 21; }
  int ApplyRotation(const T_POINT2D*, double) override { return 21; }
  int ApplyMirror(const T_POINT2D*) override { return 21; }
  int ApplyStretch(const T_POINT2D*, const T_POINT2D*, const T_POINT2D*) override { return 21; }
  int ApplyOffset(const T_POINT2D*, const T_POINT2D*, int) override { return 21; }
  int UnionWith(ICADEntity*, unsigned) override { return 2; }
  int GetPointVtxLink(unsigned, void** out) override;
  int SetPointVtxLink(unsigned, void*) override { return 21; }
  // Kinds that cannot be cut or extended answer 0: nothing was cut or moved.
  // Callers test for 1.
  int Extend(CADExtendOneEntityParms*) override { return 0; }
  int CalcValue(unsigned code, double* out) override;
  int ApplyShissor(CADShissorParms*) override { return 0; }
  unsigned short GetLabelDef() override;
  int SetLabelDef(unsigned short def) override;
  unsigned short ResolveLblDef() override;
  int MakePointFirst(unsigned) override { return 21; }
  int MakePointLast(unsigned) override { return 21; }

  // Mirrors p in place across the line through a and b; 2 when a and b do
  // not make a line.
  int DoMirrorPt(const T_POINT2D* a, const T_POINT2D* b, T_POINT2D* p);

  // Cuts the object loose from its record and drawing; used by the drawing
  // when it deletes the record.
  void Detach();
  bool IsDetached() const { return record_ == nullptr; }
  // Keeps the object from its drawing while its record is not in it: no
  // change is reported and the drawing is not read. Rejoin ends it.
  void KeepApart();
  void Rejoin(ICADDrawing* drawing, ICADDrawingImp* imp);
  // The creator that built the object over its drawing's record knows the
  // drawing's implementation already.
  void KnowDrawingImp(ICADDrawingImp* imp) {
    drawingImp_ = imp;
    drawingImpKnown_ = true;
  }

 protected:
  CADEntityDataHdr* Record() const { return record_; }
  ICADDrawing* Drawing() const { return drawing_; }
  // The drawing as the standard implementation; null when it is another.
  ICADDrawingImp* DrawingImp() const;

  // Marks modified, marks the cached box stale and reports the box change.
  int SendChange();
  // Marks the cached box stale and reports the box change.
  int SendBoxChange();

  // The record of the entity's layer: the stored one where the table allows
  // it, else a copy in scratch. A missing layer gives a zeroed record; null
  // when the drawing gives no layer table.
  const CADLayerSettings* LayerOf(CADLayerSettings& scratch) const;

  // Starts a handle record: checks it, clears it, writes id, index, kind,
  // position and the header's Z and elevation. 10 for a bad record or an
  // index not below count, 2 when detached.
  int BeginHandleInfo(unsigned index, unsigned count, CADEntityHandleInfo* info,
                      const T_POINT2D& pos, uint32_t kind) const;

 private:
  // Copies a header field out: 10 without a place, 2 when detached.
  template <class T>
  int ReadField(T CADEntityDataHdr::*field, T* out) const {
    if (!out) return 10;
    if (!record_) return 2;
    *out = record_->*field;
    return 0;
  }
  // Stores a header field and marks the entity modified, unless it is the
  // same already.
  template <class T, class Same>
  int WriteField(T CADEntityDataHdr::*field, const T& value, Same same) {
    if (!record_) return 2;
    if (same(record_->*field, value)) return 0;
    record_->*field = value;
    SetModified(1);
    return 0;
  }
  template <class T>
  int WriteField(T CADEntityDataHdr::*field, const T& value) {
    return WriteField(field, value, [](const T& a, const T& b) { return a == b; });
  }

  ICADDrawing* drawing_;  // not referenced: the drawing outlives its attached entities
  CADEntityDataHdr* record_;
  mutable ICADDrawingImp* drawingImp_ = nullptr;
  mutable bool drawingImpKnown_ = false;
};

// The entity object behind an interface pointer, when it is one of the
// common implementation (null otherwise).
inline constexpr Fondix::Guid IID_ICADEntityImp{"{3F0B6C2A-91D4-4E7B-A8C5-5D1E2B7F9A10}"};
ICADEntityImp* EntityImpOf(ICADEntity* entity);

// True for a self-sized handle record of this build's size.
inline bool IsHandleInfo(const CADEntityHandleInfo* info) {
  return info && info->Size == sizeof(CADEntityHandleInfo);
}

// Fills one neighbour of a handle record.
void SetHandleNeighbour(CADEntityHandleInfo* info, int which, unsigned index, const T_POINT2D& pos,
                        uint32_t kind);

}  // namespace Dravio
