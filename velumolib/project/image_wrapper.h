#pragma once
// The operations every image wrapper shares, over the record's common part.
// A wrapper is a view: the project owns the record. When the record goes
// while callers still hold the wrapper, the project detaches it and its
// operations answer 2 from then on; the last Release frees it.
#include "velumolib/project/image_store.h"
#include "velumolib/project/images.h"

namespace VelumoLib {

class IVelumoImageImp : public virtual IVelumoImage, public virtual Fondix::IStdDataInterfaceImp {
 public:
  unsigned GetThumbnail(Imarex::IRasterImage** image) override;
  unsigned SetThumbnail(Imarex::IRasterImage* image) override;
  unsigned GetID(uint32_t* id) override;
  unsigned GetFileName(char16_t* name, uint32_t* length) override;
  unsigned SetFileName(const char16_t* name) override;
  unsigned GetImageInfo(VelumoImageInfo* info) override;
  unsigned SetImageInfo(const VelumoImageInfo* info) override;
  unsigned GetAppRuntimeOnlyInfo(VelumoImageAppRuntimeInfo* info) override;
  unsigned SetAppRuntimeOnlyInfo(const VelumoImageAppRuntimeInfo* info) override;
  unsigned GetVectors(IVelumoVectors** vectors) override;

  // Called by the project as the record goes; also leaves the owner.
  virtual void Detach();
  bool IsAttached() const { return base_ != nullptr; }

 protected:
  // Enters the wrapper in the record's wrapper field.
  explicit IVelumoImageImp(VLS_IMAGEBASE* record);
  ~IVelumoImageImp() override;
  VLS_IMAGEBASE* Base() const { return base_; }
  void MarkModified() { SetModified(1); }
  // A geometric request: moves and turns go to the image's own points
  // (ApplyDelta, ApplyRotation), the other kinds leave them; then, when
  // that succeeded, the request goes on to the vector set.
  unsigned ApplyFx(const VelumoVectorGFx* fx);
  virtual unsigned ApplyDelta(const T_POINT2D* imageDelta, const T_POINT2D* worldDelta);
  virtual unsigned ApplyRotation(const T_POINT2D* imageCentre, const T_POINT2D* worldCentre,
                                 double angle);

 private:
  VLS_IMAGEBASE* base_;
};

// Copies a fixed file-name field out: name (256 units) and/or its length.
unsigned CopyFileNameOut(const char16_t* field, char16_t* name, uint32_t* length);

}  // namespace VelumoLib
