#pragma once
// Quarter turns and crops of an image window's raster, shared by the source
// and rectified windows. Raster and objects change together and are shown;
// the user then keeps the change, which writes the raster over the image
// file and saves the project, or drops it, which puts the old raster, the
// objects and the view back. The file is untouched until kept. Neither can
// be undone afterwards: the window gives up its history first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_geometry.h"
#include "platform/kartex/types.h"
#include "velumolib/project/vector_gfx.h"

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoImage;
}

namespace velumo {

class TBaseImageForm;

enum class TGeometryOutcome {
  kKept,      // file written and project saved
  kReverted,  // the user dropped it, or the write or save failed
  kRefused,   // nothing changed (question cancelled, bad rectangle, raster failure)
};

// One rigid motion of the model: a rotation about the origin, then a shift.
struct TModelMotion {
  double angle = 0.0;  // radians, counter-clockwise, y up
  Kartex::T_POINT2D shift{0.0, 0.0};
  Kartex::T_POINT2D Apply(const Kartex::T_POINT2D& p) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s + shift.x, p.x * s + p.y * c + shift.y};
  }
};

// The image's objects (drawing points only) moved by the motion through
// the image's own request.
template <class Image>
void ApplyModelMotion(Image* image, const TModelMotion& m) {
  if (!image) return;
  if (m.angle != 0.0) {
    VelumoLib::VelumoVectorGFx fx{};
    fx.Size = VelumoLib::kVectorGFxSize;
    fx.Operation = VelumoLib::VGFX_ROTATE;
    fx.Flags = VelumoLib::VGFX_IMAGEPTS;
    fx.Rotate.ImageCentre = {0.0, 0.0};
    fx.Rotate.Angle = m.angle;
    image->ApplyGeometricFx(&fx);
  }
  VelumoLib::VelumoVectorGFx move{};
  move.Size = VelumoLib::kVectorGFxSize;
  move.Operation = VelumoLib::VGFX_MOVE;
  move.Flags = VelumoLib::VGFX_IMAGEPTS;
  move.Move.ImageDelta = m.shift;
  image->ApplyGeometricFx(&move);
}

// What the change needs of its window.
struct TImageGeometrySite {
  TBaseImageForm* form = nullptr;
  // The image whose file is rewritten.
  VelumoLib::IVelumoImage* image = nullptr;
  // Moves the window's objects with the pixels.
  std::function<void(const TModelMotion&)> moveModel;
  // True when the change may go ahead (the history given up).
  std::function<bool()> confirmIrreversible;
  // True when the project was written.
  std::function<bool()> saveProject;
  // The image's thumbnail follows a kept change; the project window shows
  // it again.
  std::function<void(VelumoLib::IVelumoImage*)> thumbnailChanged;
};

// The image whose change is being kept, from its file's write to the
// project's save; null otherwise. Meanwhile its file is the change's own.
VelumoLib::IVelumoImage* ImageBeingKept();

// hundredths of a degree: -9000 or +9000.
TGeometryOutcome TurnImage(const TImageGeometrySite& site, std::int32_t hundredths);
// A pixel rectangle of the raster, corners in any order, right and bottom
// exclusive; cut to the raster.
TGeometryOutcome CropImage(const TImageGeometrySite& site, const Imarex::TPixelRect& rect);

}  // namespace velumo
