#include "platform/pixara/pixara_factory.h"

#include "platform/pixara/roto_trans.h"
#include "platform/pixara/spline_calc.h"
#include "platform/pixara/zoomer.h"

namespace Pixara {

// One row per creatable interface; the answer must be the pointer to the
// interface named by the id (casts matter under virtual inheritance).
void* pixaraAllocIntf(const Fondix::Guid& iid) {
  if (iid == IID_IGfxSplineCalc) return static_cast<IGfxSplineCalc*>(CreateSplineCalc());
  if (iid == IID_IGfxZoomer) return static_cast<IGfxZoomer*>(CreateZoomer());
  if (iid == IID_IGfxRotoTrans) return static_cast<IGfxRotoTrans*>(CreateGfxRotoTrans());
  if (iid == IID_IGfxRotoTrans3D) return static_cast<IGfxRotoTrans3D*>(CreateGfxRotoTrans3D());
  return nullptr;
}

}  // namespace Pixara
