#pragma once
// The source-image wrapper: optical axis, plumb lines, control points,
// distortion markers, the image's computed images and the transforms of its
// own points. It holds a reference on the project for its whole life.
#include "velumolib/project/image_wrapper.h"

namespace VelumoLib {

class IVelumoProjectImp;

class IVelumoSrcImageImp : public virtual IVelumoSrcImage, public IVelumoImageImp {
 public:
  IVelumoSrcImageImp(IVelumoProjectImp* project, VLS_SRCIMAGE* record);
  ~IVelumoSrcImageImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoSrcImage*>(this);
  }

  unsigned GetOpticalAxis(T_POINT2D* p) override;
  unsigned SetOpticalAxis(const T_POINT2D* p) override;
  unsigned IsUpright() override;
  unsigned SetUpright(uint32_t upright) override;
  VELUMO_CADENTI_OPS(VELUMO_ITEM_LIST_DECL, override)
  VELUMO_SRC_GCP_OPS(VELUMO_ITEM_LIST_DECL, override)
  VELUMO_MARKER_OPS(VELUMO_ITEM_LIST_DECL, override)
  unsigned GetComputedImageCount(uint32_t* count) override;
  unsigned GetComputedImageID(uint32_t index, uint32_t* cmpID) override;
  unsigned GetComputedImageIndex(uint32_t cmpID, uint32_t* index) override;
  unsigned GetComputedImage(uint32_t index, IVelumoCmpImage** image) override;
  unsigned GetComputedImageByID(uint32_t cmpID, IVelumoCmpImage** image) override;
  unsigned AddComputedImage(uint32_t compKind, const RXL_IMGINFO* info, uint32_t* cmpID) override;
  unsigned RemoveComputedImage(uint32_t index, uint32_t deleteFile) override;
  unsigned RemoveComputedImageByID(uint32_t cmpID, uint32_t deleteFile) override;
  unsigned ApplyGeometricFx(const VelumoVectorGFx* fx) override;

  // Move the optical axis, plumb lines and control points (not the
  // markers); either argument may be null, not both (10).
  unsigned ApplyDelta(const T_POINT2D* imageDelta, const T_POINT2D* worldDelta) override;
  unsigned ApplyRotation(const T_POINT2D* imageCentre, const T_POINT2D* worldCentre,
                         double angle) override;

  // The project is going: drop the pointer without releasing it.
  void ForgetProject() { project_ = nullptr; }

  // The ID the control-point list gives next: kept before a point that may
  // be taken back (a cancelled dialog) and restored then, never below an
  // ID a point holds.
  uint32_t NextGCPointID() const { return GCPointList() ? GCPointList()->NextID() : 1; }
  void RestoreNextGCPointID(uint32_t next) {
    if (ItemList<VelumoSrcGCPoint>* list = GCPointList()) list->RestoreNextID(next);
  }

 private:
  VLS_SRCIMAGE* Rec() const { return static_cast<VLS_SRCIMAGE*>(Base()); }
  ItemList<VelumoSrcCadente>* CadentiList() const { return Rec() ? &Rec()->Cadenti : nullptr; }
  ItemList<VelumoSrcGCPoint>* GCPointList() const { return Rec() ? &Rec()->GCPoints : nullptr; }
  ItemList<VelumoSrcDistortionMarker>* MarkerList() const {
    return Rec() ? &Rec()->Markers : nullptr;
  }
  // The project while the record lives, else null.
  IVelumoProjectImp* Project() const { return Rec() ? project_ : nullptr; }

  IVelumoProjectImp* project_;
};

// Rotation of p about c by the angle whose cosine and sine are given.
inline void RotatePoint(T_POINT2D& p, const T_POINT2D& c, double cs, double sn) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  p.x = c.x + dx * cs - dy * sn;
  p.y = c.y + dx * sn + dy * cs;
}

}  // namespace VelumoLib
