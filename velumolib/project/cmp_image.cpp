/*
 * Answers interface queries for computed and mosaic images and reads or sets their comp kind. A
 * query a class does not know passes down, from mosaic to computed image to IStdDataInterfaceImp.
 * Without a record the comp kind calls return kNoData.
 */
#include "velumolib/project/cmp_image.h"

namespace VelumoLib {

namespace R = ProjectResult;

int IVelumoCmpImageImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  // Each interface may sit at its own address, so the cast comes before void*; the caller owns the
  // added reference.
  if (out && (iid == IID_IVelumoCmpImage || iid == IID_IVelumoImage)) {
    AddRef();
    *out = iid == IID_IVelumoCmpImage ? static_cast<void*>(static_cast<IVelumoCmpImage*>(this))
                                      : static_cast<void*>(static_cast<IVelumoImage*>(this));
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

unsigned IVelumoCmpImageImp::GetCompKindID(uint32_t* kind) {
  if (!kind) return R::kBadArg;
  if (!Rec()) return R::kNoData;
  *kind = Rec()->CompKind;
  return R::kOk;
}

unsigned IVelumoCmpImageImp::SetCompKindID(uint32_t kind) {
  if (!Rec()) return R::kNoData;
  Rec()->CompKind = kind;
  MarkModified();
  return R::kOk;
}

int IVelumoMosaicImageImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoMosaicImage) {
    AddRef();
    *out = static_cast<IVelumoMosaicImage*>(this);
    return Fondix::kQIOk;
  }
  return IVelumoCmpImageImp::QueryInterface(iid, out);
}

}  // namespace VelumoLib
