#pragma once
// The entity creator: the one place where entity records are allocated,
// initialised, copied and freed, and where their interface objects are
// built. A derived creator adds the program's own kinds; the standard
// creator calls its own operations through the interface, so the derived
// versions are used inside the standard ones too.
#include <atomic>

#include "dravio/model/entity.h"

namespace Dravio {

class ICADDrawingImp;

class ICADEntityCreator : public virtual Fondix::IStdInterface {
 public:
  virtual int InitEntityDataHdr(CADEntityDataHdr* hdr) = 0;
  virtual int AllocEntityData(unsigned type, unsigned appId, CADEntityDataHdr** out) = 0;
  virtual int CloneEntityData(const CADEntityDataHdr* src, CADEntityDataHdr** out) = 0;
  virtual int FreeEntityData(CADEntityDataHdr* hdr) = 0;
  virtual int AllocEntityIntf(CADEntityDataHdr* hdr) = 0;
  virtual int NewEntity(unsigned type, unsigned appId, CADEntityDataHdr** out) = 0;
};

class ICADStdEntityCreatorImp : public virtual ICADEntityCreator,
                                public virtual Fondix::IStdInterfaceImp {
 public:
  explicit ICADStdEntityCreatorImp(ICADDrawing* drawing) : drawing_(drawing) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityCreator*>(this); }

  int InitEntityDataHdr(CADEntityDataHdr* hdr) override;
  int AllocEntityData(unsigned type, unsigned appId, CADEntityDataHdr** out) override;
  int CloneEntityData(const CADEntityDataHdr* src, CADEntityDataHdr** out) override;
  int FreeEntityData(CADEntityDataHdr* hdr) override;
  int AllocEntityIntf(CADEntityDataHdr* hdr) override;
  int NewEntity(unsigned type, unsigned appId, CADEntityDataHdr** out) override;

 protected:
  ICADDrawing* Drawing() const { return drawing_; }

 private:
  // The drawing as the standard implementation, found once (entities are
  // made on several threads at once for the drawing's PrepareEntity).
  ICADDrawingImp* DrawingImp();

  ICADDrawing* drawing_;  // not referenced: the drawing owns its creator
  std::atomic<ICADDrawingImp*> drawingImp_{nullptr};
  std::atomic<bool> drawingImpKnown_{false};
};

}  // namespace Dravio
