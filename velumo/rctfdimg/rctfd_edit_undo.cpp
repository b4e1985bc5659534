#include "velumo/rctfdimg/rctfd_edit_undo.h"

#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {

bool BeginRctfdPasteUndo(TRectifiedImageForm&) {
  return false;
}
void EndRctfdPasteUndo(TRectifiedImageForm&) {}
void StoreRctfdPasted(TRectifiedImageForm&, std::uint32_t, const VelumoLib::VelumoRctfdGCPoint*,
                      std::uint32_t) {}
void StoreRctfdPasted(TRectifiedImageForm&, std::uint32_t,
                      const VelumoLib::VelumoRctfdKnownMeasure*, std::uint32_t) {}
void StoreRctfdPasted(TRectifiedImageForm&, std::uint32_t,
                      const VelumoLib::VelumoRctfdComputedMeasure*, std::uint32_t) {}
void StoreRctfdPasted(TRectifiedImageForm&, std::uint32_t, VelumoLib::IVelumoVector*,
                      std::uint32_t) {}
bool StoreRctfdRasterUndo(TRectifiedImageForm&, Imarex::IRasterImage*, const Imarex::TPixelRect*) {
  return false;
}

}  // namespace velumo
