#pragma once
// Quarter turns and crops of a source photograph. The raster and the image's
// objects (optical axis, plumb lines, control points, markers, vectors)
// change together and are shown; the user then keeps the change, which
// replaces the image file safely and saves the project, or drops it, which
// puts pixels, objects and view back. Neither can be undone afterwards: the
// image's undo history is given up first.
#include <cstdint>

#include "platform/imarex/raster_geometry.h"
#include "platform/utensa/tool_records.h"
#include "velumo/imagewin/image_geometry_change.h"

namespace velumo {

class TSourceImageForm;

inline constexpr std::uint16_t kCmdRotate90CCW = 413;
inline constexpr std::uint16_t kCmdRotate90CW = 414;
inline constexpr std::uint16_t kCmdCrop = 415;

// 413, 414 or 415.
void DoCmd_ImageGeometry(TSourceImageForm& form, std::uint16_t command);
// hundredths of a degree: -9000 or +9000.
TGeometryOutcome DoCmd_TransformImage(TSourceImageForm& form, std::int32_t hundredths);
// A pixel rectangle of the raster, corners in any order, right and bottom
// exclusive; cut to the raster.
TGeometryOutcome CropImageToRect(TSourceImageForm& form, const Imarex::TPixelRect& rect);
// The crop tool's rectangle, in drawing points, to pixels and the crop.
int OnCropToolDone(TSourceImageForm& form, const Utensa::ToolNotification& record);

}  // namespace velumo
