#pragma once
// Quarter turns and crops of a rectified image's raster. The control
// points, measures, vectors, trapezium, optical axis and roto-translation
// follow the pixels; the user keeps the result (the file is rewritten and
// the project saved) or drops it (pixels, objects and view come back, the
// file was never touched).
#include <cstdint>

#include "velumo/imagewin/image_geometry_change.h"

namespace velumo {

class TFenzoCmdSet;
class TRectifiedImageForm;

namespace rctcmd {
inline constexpr std::uint16_t kImageRotate90CCW = 413, kImageRotate90CW = 414;
inline constexpr std::uint16_t kImageCrop = 415;
}  // namespace rctcmd

// 413, 414 or 415; false for any other command.
bool DoCmd_RctfdImageGeometry(TRectifiedImageForm& form, std::uint16_t id);
void UpdateRctfdImageGeometrySets(TRectifiedImageForm& form, TFenzoCmdSet& enabled);
// hundredths of a degree: -9000 or +9000.
TGeometryOutcome DoCmd_RctfdTransformImage(TRectifiedImageForm& form, std::int32_t hundredths);
// Raster pixels, corners in any order, right and bottom exclusive; cut to
// the raster.
TGeometryOutcome RctfdCropImageToRect(TRectifiedImageForm& form, const Imarex::TPixelRect& rect);
// The crop tool's rectangle goes to the crop.
void InstallRctfdCropHandler(TRectifiedImageForm& form);

}  // namespace velumo
