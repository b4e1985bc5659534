#pragma once
// Computed images: the wrapper every computed image shares (its comp kind
// and the image operations) and the mosaic wrapper. They hold no reference
// on the project.
#include "velumolib/project/image_wrapper.h"

namespace VelumoLib {

class IVelumoCmpImageImp : public virtual IVelumoCmpImage, public IVelumoImageImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoCmpImage*>(this);
  }

  unsigned GetCompKindID(uint32_t* kind) override;
  // Any value; the record keeps the parts it was made with.
  unsigned SetCompKindID(uint32_t kind) override;

 protected:
  explicit IVelumoCmpImageImp(VLS_CMPIMAGE* record) : IVelumoImageImp(record) {}
  VLS_CMPIMAGE* Rec() const { return static_cast<VLS_CMPIMAGE*>(Base()); }
};

class IVelumoMosaicImageImp : public virtual IVelumoMosaicImage, public IVelumoCmpImageImp {
 public:
  explicit IVelumoMosaicImageImp(VLS_CMPIMAGE* record) : IVelumoCmpImageImp(record) {}

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override {
    return static_cast<IVelumoMosaicImage*>(this);
  }
};

}  // namespace VelumoLib
