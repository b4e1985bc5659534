#include "velumo/imagewin/focal_carry.h"

#include <cmath>

#include "platform/imarex/raster_image.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/photo_resolution.h"

namespace velumo {

namespace {

// Pixels per photo unit (metre) of the raster's frame, as the rectifier
// takes it; across and along the mean of the two.
double PixelsPerMetre(Imarex::IRasterImage* raster) {
  std::uint32_t w = 0, h = 0, x = 0, y = 0;
  raster->GetSize(&w, &h);
  raster->GetResolutionX(&x);
  raster->GetResolutionY(&y);
  const VelumoLib::TPhotoResolution r = VelumoLib::VelumoPhotoResolution(w, h, x, y);
  return std::sqrt(double(r.x) * double(r.y)) / 0.0254;
}

}  // namespace

TFocalCarry::TFocalCarry(VelumoLib::IVelumoImage* image, Imarex::IRasterImage* before,
                         Imarex::IRasterImage* after)
    : image_(image) {
  before_.Size = sizeof before_;
  // A rectified image's information holds its camera's focal distance on
  // the photograph, which its own pixels do not change.
  if (!dynamic_cast<VelumoLib::IVelumoSrcImage*>(image) || !before || !after ||
      image->GetImageInfo(&before_) != 0)
    return;
  const double f = before_.FocalDistance;
  if (!std::isfinite(f) || f <= 0.0) return;
  const double ratio = PixelsPerMetre(before) / PixelsPerMetre(after);
  if (!std::isfinite(ratio) || ratio <= 0.0 || ratio == 1.0) return;
  VelumoLib::VelumoImageInfo info = before_;
  info.FocalDistance = f * ratio;
  carried_ = image->SetImageInfo(&info) == 0;
}

void TFocalCarry::Restore() const {
  if (carried_) image_->SetImageInfo(&before_);
}

}  // namespace velumo
