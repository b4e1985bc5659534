#pragma once
// The undo records of the rectified window's pastes and raster edits,
// written through the window kind's undo handler.
#include <cstdint>
#include <functional>
#include <span>

#include "platform/imarex/raster_geometry.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/image_records.h"

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

class TRectifiedImageForm;

// One step around a paste's records; false when no step could be opened.
bool BeginRctfdPasteUndo(TRectifiedImageForm& form);
void EndRctfdPasteUndo(TRectifiedImageForm& form);
// The redo side of the window's document dropped before a paste that is
// sure to record writes its records.
void DropRctfdRedo(TRectifiedImageForm& form);
// The record of a pasted object at its index, with its entity's index.
void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdGCPoint* point, std::uint32_t entityIndex);
void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdKnownMeasure* measure, std::uint32_t entityIndex);
void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdComputedMeasure* measure,
                      std::uint32_t entityIndex);
// The records of pasted vectors in their order, written on all cores;
// `done(n)` as each batch of n is stored.
void StoreRctfdPasted(TRectifiedImageForm& form,
                      std::span<const IRctfdImg_UndoRedo_Handler::TAddedVector> vectors,
                      const std::function<void(std::size_t)>& done);

// The pixels of `before` (the rectangle, or the whole image with its
// depth) as a step of their own; false when nothing could be recorded, and
// the change must then not be made.
bool StoreRctfdRasterUndo(TRectifiedImageForm& form, Imarex::IRasterImage* before,
                          const Imarex::TPixelRect* rect);

}  // namespace velumo
