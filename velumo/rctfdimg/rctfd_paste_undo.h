#pragma once
// The undo records of the rectified window's pastes and raster edits,
// written through the window kind's undo handler.
#include <cstdint>

#include "platform/imarex/raster_geometry.h"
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
// The record of a pasted object at its index, with its entity's index.
void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdGCPoint* point, std::uint32_t entityIndex);
void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdKnownMeasure* measure, std::uint32_t entityIndex);
void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      const VelumoLib::VelumoRctfdComputedMeasure* measure,
                      std::uint32_t entityIndex);
void StoreRctfdPasted(TRectifiedImageForm& form, std::uint32_t index,
                      VelumoLib::IVelumoVector* vector, std::uint32_t entityIndex);

// The pixels of `before` (the rectangle, or the whole image with its
// depth) as a step of their own; false when nothing could be recorded, and
// the change must then not be made.
bool StoreRctfdRasterUndo(TRectifiedImageForm& form, Imarex::IRasterImage* before,
                          const Imarex::TPixelRect* rect);

}  // namespace velumo
