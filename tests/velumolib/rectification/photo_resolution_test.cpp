#include "velumolib/rectification/photo_resolution.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VelumoLib::VelumoPhotoResolution;

// A file's own resolutions are kept; one that names none (JPEG density unit
// 0, or a value below 10) is given a 36 mm wide frame over its longer side.
TEST(PhotoResolution, NamedResolutionsAreKeptAndAMissingOneIsA36MillimetreFrame) {
  const struct {
    const char* name;
    uint32_t width, height, fileX, fileY, x, y;
  } rows[] = {
      {"72 dpi", 5000, 3500, 72, 72, 72, 72},
      {"different axes", 5000, 3500, 300, 150, 300, 150},
      {"10 dpi is named", 640, 480, 10, 10, 10, 10},
      {"none, landscape", 5000, 3500, 0, 0, 3528, 3528},
      {"none, portrait", 3500, 5000, 0, 0, 3528, 3528},
      {"below 10 counts as none", 5000, 3500, 9, 1, 3528, 3528},
      {"x alone named", 5000, 3500, 96, 0, 96, 96},
      {"y alone named", 5000, 3500, 0, 240, 240, 240},
      {"a tiny picture", 1, 1, 0, 0, 1, 1},
  };
  for (const auto& r : rows) {
    const auto got = VelumoPhotoResolution(r.width, r.height, r.fileX, r.fileY);
    EXPECT_EQ(got.x, r.x) << r.name;
    EXPECT_EQ(got.y, r.y) << r.name;
  }
}

// A camera of 4000 pixels' focal length on a 5000 pixel wide frame without
// a resolution has the focal distance of its 35 mm equivalent, about 29 mm,
// well inside the search's default range of 1 mm to 1.5 m.
TEST(PhotoResolution, AFrameWithoutResolutionGivesThe35MillimetreEquivalentFocalDistance) {
  const auto dpi = VelumoPhotoResolution(5000, 3500, 0, 0);
  const double focal = 4000 * 0.0254 / dpi.x;
  EXPECT_NEAR(focal, 4000.0 / 5000.0 * 0.036, 1e-5);
  EXPECT_NEAR(5000 * 0.0254 / dpi.x, 0.036, 1e-5);
}

}  // namespace
