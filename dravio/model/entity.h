/*
 * Declares the contract through which callers read, edit, measure, draw and cut one drawing entity
 * without knowing its kind. Getters fill an out parameter and return a result code; in
 * ICADEntityImp 0 is success, 10 a bad argument, 2 a missing record or a state that does not allow
 * the call, and 21 an operation the base does not offer. Several yes-or-no questions use the same
 * codes, so their answers must not be read as booleans.
 */
#pragma once
// The entity interface: the object through which callers read and change
// one entity of a drawing. Operations answer the library's result codes.
#include "dravio/model/entity_data.h"
#include "platform/fondix/std_interface.h"

namespace Dravio {

class ICADDrawing;
class ICADDrawTarget;
class ICADEntityHatch;
struct CADExtendOneEntityParms;
struct CADShissorParms;

// The base is virtual, and kind interfaces such as ICADEntityArc inherit this class virtually too,
// so an interface and its implementation share one entity base object.
class ICADEntity : public virtual Fondix::IStdDataInterface {
 public:
  // The object's kind interface.
  virtual ICADEntity* CastToRealEntity() = 0;
  // ICADEntityImp adds a reference for the caller, who must release the drawing.
  virtual int GetDrawing(ICADDrawing** out) = 0;
  // ICADEntityImp hands out the record itself, not a copy, so writes through it bypass the change
  // reports.
  virtual int GetEntityData(CADEntityDataHdr** out) = 0;
  virtual int GetID(CADEntityRuntimeID_Dummy** out) = 0;
  virtual int GetIntfID(unsigned short* out) = 0;
  virtual int GetAppID(unsigned* out) = 0;
  virtual int SetAppID(unsigned id) = 0;
  virtual int GetAppData(unsigned index, void** out) = 0;
  // In ICADEntityImp a notify of 0 stores the value without marking the entity modified.
  virtual int SetAppData(unsigned index, void* value, int notify) = 0;
  virtual const char16_t* GetCode() = 0;
  virtual int SetCode(const char16_t* code) = 0;
  virtual const char16_t* GetRemark() = 0;
  virtual int SetRemark(const char16_t* remark) = 0;
  // ICADEntityImp answers 0 when every bit of the mask is set and 1 when one is missing.
  virtual int CheckFlag(unsigned mask) = 0;
  virtual int ChangeFlag(unsigned mask, int set, int keepSelected) = 0;
  virtual int CheckSelected() = 0;
  virtual int Select(int exclusive, int force) = 0;
  virtual int Unselect() = 0;
  virtual int GetLayerIndex(unsigned* out) = 0;
  virtual int SetLayerIndex(unsigned index) = 0;
  virtual int GetColor(GfxColor* out) = 0;
  virtual int SetColor(const GfxColor* color) = 0;
  // The Resolve calls follow by-layer settings to the layer, while the plain getters give the
  // stored value.
  virtual int ResolveColorValue(GfxColor* out) = 0;
  virtual int GetLineStyle(CADLineStyle* out) = 0;
  virtual int SetLineStyle(const CADLineStyle* style) = 0;
  virtual int ResolveLineStyle(CADLineStyle* out) = 0;
  // Answers the stored size itself.
  virtual int GetLineStyleSz(int* unused) = 0;
  virtual int SetLineStyleSz(int size) = 0;
  virtual int ResolveLineStyleSz(int* out) = 0;
  virtual int GetLineWidth(int* out) = 0;
  virtual int SetLineWidth(int width) = 0;
  virtual int ResolveLineWidth(int* out) = 0;
  virtual int GetPtSymbolID(short* out) = 0;
  virtual int SetPtSymbolID(short id) = 0;
  virtual int ResolvePtSymbolID(short* out) = 0;
  // Answers the stored size itself.
  virtual int GetPtSymbolSz(unsigned short* unused) = 0;
  virtual int SetPtSymbolSz(unsigned short size) = 0;
  virtual int ResolvePtSymbolSz(unsigned short* out) = 0;
  virtual int GetNumHandles(unsigned* out) = 0;
  // A successful call is paired with ReleaseHandleInfo, as the snap search does; info->Size must
  // be set beforehand.
  virtual int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) = 0;
  virtual int HandleMoved(const CADEntityHandleInfo* info) = 0;
  virtual int ReleaseHandleInfo(CADEntityHandleInfo* info) = 0;
  virtual int GetZ(double* out) = 0;
  virtual int SetZ(double z) = 0;
  virtual int SetNoZ() = 0;
  // In ICADEntityImp 0 means there is a Z, 1 that there is none, and 2 that the entity has no Z of
  // its own to ask about.
  virtual int HasZ() = 0;
  virtual int GetZElevation(double* out) = 0;
  virtual int SetZElevation(double elevation) = 0;
  // Answers the count itself, not a result code.
  virtual unsigned GetPtCount() = 0;
  virtual int SetPtCount(unsigned count) = 0;
  virtual int GetPoint(unsigned index, T_POINT2D* out) = 0;
  virtual int SetPoint(unsigned index, const T_POINT2D* p) = 0;
  virtual int GetPointZ(unsigned index, double* out) = 0;
  virtual int SetPointZ(unsigned index, double z) = 0;
  virtual int SetPointNoZ(unsigned index) = 0;
  virtual int PointHasZ(unsigned index) = 0;
  virtual int InsertPoint(unsigned index, const T_POINT2D* p) = 0;
  virtual int DisplayTo(ICADDrawTarget* target) = 0;
  virtual int GetBBox3D(T_POINT3D* min, T_POINT3D* max) = 0;
  virtual int GetBBox2D(T_POINT2D* min, T_POINT2D* max) = 0;
  virtual int CalcBBox() = 0;
  virtual int NotifyBBoxModified() = 0;
  virtual int GetBBox2DPix(T_IRECT2D* out) = 0;
  virtual int SetBBox2DPix(const T_IRECT2D* box) = 0;
  virtual int AddBoundaryToHatch(ICADEntityHatch* hatch) = 0;
  virtual int ApplyDelta(const T_POINT2D* delta) = 0;
  virtual int ApplyScaling(const T_POINT2D* base, const T_POINT2D* factors) = 0;
  virtual int ApplyRotation(const T_POINT2D* centre, double angle) = 0;
  // `axis` points to two consecutive points of the mirror line.
  virtual int ApplyMirror(const T_POINT2D* axis) = 0;
  virtual int ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* delta) = 0;
  // For an arc, bySide 0 takes the new radius from point a; otherwise a->x is the distance and b
  // picks the side.
  virtual int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) = 0;
  virtual int UnionWith(ICADEntity* other, unsigned option) = 0;
  virtual int GetPointVtxLink(unsigned index, void** out) = 0;
  virtual int SetPointVtxLink(unsigned index, void* link) = 0;
  virtual int Extend(CADExtendOneEntityParms* params) = 0;
  virtual int CalcValue(unsigned code, double* out) = 0;
  // The arc's cut may rewrite Mode and Pt1 in params, so a caller should not reuse them unset.
  virtual int ApplyShissor(CADShissorParms* params) = 0;
  virtual unsigned short GetLabelDef() = 0;
  virtual int SetLabelDef(unsigned short def) = 0;
  virtual unsigned short ResolveLblDef() = 0;
  virtual int MakePointFirst(unsigned index) = 0;
  virtual int MakePointLast(unsigned index) = 0;
};

}  // namespace Dravio
