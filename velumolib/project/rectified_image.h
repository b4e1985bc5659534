#pragma once
// The rectified-image wrapper: orientation, control points, known and
// computed measures, trapezium, georeferencing and tracing settings. A
// record without rectified parts (made as another kind) gets no such
// wrapper; should one meet such a record, its operations answer 2.
#include "velumolib/project/cmp_image.h"

namespace VelumoLib {

class IVelumoRectifiedImageImp : public virtual IVelumoRectifiedImage, public IVelumoCmpImageImp {
 public:
  explicit IVelumoRectifiedImageImp(VLS_CMPIMAGE* record) : IVelumoCmpImageImp(record) {}

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoRectifiedImage*>(this);
  }

  unsigned GetOmega(double* v) override { return GetValue(v, &VLS_CMPIMAGE::Omega); }
  unsigned SetOmega(double v) override { return SetValue(v, &VLS_CMPIMAGE::Omega); }
  unsigned GetFi(double* v) override { return GetValue(v, &VLS_CMPIMAGE::Fi); }
  unsigned SetFi(double v) override { return SetValue(v, &VLS_CMPIMAGE::Fi); }
  unsigned GetKappa(double* v) override { return GetValue(v, &VLS_CMPIMAGE::Kappa); }
  unsigned SetKappa(double v) override { return SetValue(v, &VLS_CMPIMAGE::Kappa); }
  unsigned GetFocalDist(double* v) override { return GetValue(v, &VLS_CMPIMAGE::FocalDist); }
  unsigned SetFocalDist(double v) override { return SetValue(v, &VLS_CMPIMAGE::FocalDist); }
  unsigned GetOpticalAxis(T_POINT2D* p) override;
  unsigned SetOpticalAxis(const T_POINT2D* p) override;
  VELUMO_RCTFD_GCP_OPS(VELUMO_ITEM_LIST_DECL, override)
  VELUMO_KMEASURE_OPS(VELUMO_ITEM_LIST_DECL, override)
  VELUMO_CMEASURE_OPS(VELUMO_ITEM_LIST_DECL, override)
  unsigned CalcRotoTrans(uint32_t method, Pixara::IGfxRotoTrans** out) override;
  unsigned CalcRotoTransByDFocDObj(double focalDist, double objectDist, uint32_t dpiX,
                                   uint32_t dpiY, Pixara::IGfxRotoTrans** out) override;
  unsigned GetRotoTrans(Pixara::IGfxRotoTrans** out) override;
  unsigned SetRotoTrans(Pixara::IGfxRotoTrans* rt) override;
  unsigned CalcRotoTrans3D(Pixara::IGfxRotoTrans3D** out) override;
  unsigned GetTrapezium(T_POINT2D* points) override;
  unsigned SetTrapezium(const T_POINT2D* points) override;
  unsigned PyruxGetNumBkColors(uint32_t* count) override;
  unsigned PyruxClrAllBkColors() override;
  unsigned PyruxAddBkColor(uint32_t colour, uint32_t* index) override;
  unsigned PyruxGetBkColor(uint32_t index, uint32_t* colour) override;
  unsigned PyruxSetBkColor(uint32_t index, uint32_t colour) override;
  unsigned PyruxDelBkColor(uint32_t index) override;
  unsigned PyruxGetAcqSettings(VelumoPyruxAcqSettings* settings) override;
  unsigned PyruxSetAcqSettings(const VelumoPyruxAcqSettings* settings) override;
  unsigned ApplyGeometricFx(const VelumoVectorGFx* fx) override;

  // The IDs the control-point and measure lists give next: kept before
  // additions that may be taken back (a cancelled paste) and restored then,
  // never below an ID an item holds.
  struct TNextIDs {
    uint32_t gcPoint = 1, knownMeasure = 1, computedMeasure = 1;
  };
  TNextIDs NextIDs() const;
  void RestoreNextIDs(const TNextIDs& ids);

  // Fits into rt from the usable control points (method 0: kind 1, else
  // kind 3) or the usable known measures (kind 2).
  unsigned CalcRotoTrans_GeoRefByPt(uint32_t method, Pixara::IGfxRotoTrans* rt);
  unsigned CalcRotoTrans_ScaleByPt(Pixara::IGfxRotoTrans* rt);
  unsigned CalcRotoTrans_ScaleByMs(Pixara::IGfxRotoTrans* rt);
  // Move or turn the optical axis, trapezium, control points, measures and
  // georeferencing; either argument may be null, not both (10).
  unsigned ApplyDelta(const T_POINT2D* imageDelta, const T_POINT2D* worldDelta) override;
  unsigned ApplyRotation(const T_POINT2D* imageCentre, const T_POINT2D* worldCentre,
                         double angle) override;

 private:
  VLS_RCTFDPARTS* RectifiedData() const { return Rec() ? Rec()->Rctfd.get() : nullptr; }
  ItemList<VelumoRctfdGCPoint>* GCPointList() const {
    return RectifiedData() ? &RectifiedData()->GCPoints : nullptr;
  }
  ItemList<VelumoRctfdKnownMeasure>* KnownMeasureList() const {
    return RectifiedData() ? &RectifiedData()->KnownMeasures : nullptr;
  }
  ItemList<VelumoRctfdComputedMeasure>* ComputedMeasureList() const {
    return RectifiedData() ? &RectifiedData()->ComputedMeasures : nullptr;
  }
  unsigned GetValue(double* out, double VLS_CMPIMAGE::*field) const;
  unsigned SetValue(double value, double VLS_CMPIMAGE::*field);
  // Installs a computed georeferencing and hands it out.
  unsigned Install(Fondix::StdRef<Pixara::IGfxRotoTrans> rt, Pixara::IGfxRotoTrans** out);
};

}  // namespace VelumoLib
