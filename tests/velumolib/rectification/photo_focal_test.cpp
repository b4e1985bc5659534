#include "velumolib/rectification/photo_focal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VelumoLib::EquivalentFocal;
using VelumoLib::EvaluateExifFocal;
using VelumoLib::FocalFromEquivalent;
using VelumoLib::PhotoFrameOf;
using VelumoLib::TExifFocalFault;
using VelumoLib::TExifFocalTags;

// The equivalent is the camera's angle of view across the diagonal, the
// same whatever resolution the file names: a 28 mm equivalent on a
// 6000 x 4000 frame is 4,667 pixels at 72 dpi, at 96 dpi and without one.
TEST(PhotoFocal, TheEquivalentIsTheAngleOfViewWhateverTheResolution) {
  const double pixels = 28.0 * std::hypot(6000.0, 4000.0) / 43.2666153;
  for (uint32_t dpi : {72u, 96u, 300u, 0u}) {
    SCOPED_TRACE(dpi);
    const auto frame = PhotoFrameOf(6000, 4000, dpi, dpi);
    const double focal = FocalFromEquivalent(0.028, frame);
    EXPECT_NEAR(focal / 0.0254 * frame.dpiX, pixels, 1e-6);
    EXPECT_NEAR(EquivalentFocal(focal, frame), 0.028, 1e-12);
  }
  // A 4:3 phone: 25 mm equivalent on 4000 x 3000 pixels is 2,889 pixels,
  // not the 2,778 of a 36 mm width.
  const auto phone = PhotoFrameOf(4000, 3000, 0, 0);
  EXPECT_NEAR(FocalFromEquivalent(0.025, phone) / 0.0254 * phone.dpiX, 2889.0, 0.5);
  // Nothing to convert.
  EXPECT_EQ(EquivalentFocal(0.05, PhotoFrameOf(0, 0, 0, 0)), 0.0);
  EXPECT_EQ(EquivalentFocal(-1.0, phone), 0.0);
  EXPECT_EQ(FocalFromEquivalent(0.0, phone), 0.0);
}

// The EXIF data of cameras and of copies made after the shot: the focal
// distance in pixels of the file, or why there is none.
TEST(PhotoFocal, TheExifFocalDistanceIsCheckedAgainstTheFile) {
  // 18 mm on a 24 mm wide sensor of 12000 pixels: 500 pixels per mm,
  // written per inch as cameras do.
  TExifFocalTags shot;
  shot.focalLength = 18.0;
  shot.planeX = 12000 / 24.0 * 25.4;
  shot.planeUnitMm = 25.4;
  TExifFocalTags resized = shot;  // the 12000 x 8000 shot's pixel count kept
  resized.pixelX = 12000;
  resized.pixelY = 8000;
  TExifFocalTags resizedWidthOnly = shot;
  resizedWidthOnly.pixelX = 12000;
  TExifFocalTags withEquivalent = shot;  // no pixel count: taken as the file's
  withEquivalent.equivalent = 27;
  TExifFocalTags damaged = shot;
  damaged.planeX = 1;
  damaged.equivalent = 27;
  TExifFocalTags phone;
  phone.focalLength = 4.3;
  phone.equivalent = 25;
  TExifFocalTags apsc;  // 18.28 mm on 6000 pixels over 23.5 mm, 28 mm equivalent
  apsc.focalLength = 18.28;
  apsc.planeX = 6000 / 23.5 * 10.0;
  apsc.planeUnitMm = 10.0;
  apsc.pixelX = 6000;
  apsc.pixelY = 4000;
  apsc.equivalent = 28;
  TExifFocalTags cropped = resized;
  cropped.pixelY = 12000;
  TExifFocalTags lensOnly;
  lensOnly.focalLength = 35;
  TExifFocalTags absurdEquivalent;
  absurdEquivalent.equivalent = 1;
  TExifFocalTags equivalentOnly;  // a 6000 x 4000 shot, no resolution
  equivalentOnly.equivalent = 50;
  equivalentOnly.pixelX = 6000;
  equivalentOnly.pixelY = 4000;
  // 35 mm on 6000 pixels over 24 mm: 8,750 pixels, 52.5 mm equivalent.
  TExifFocalTags portraitWidthOnly;  // shot 4000 wide and 6000 high as shown
  portraitWidthOnly.focalLength = 35.0;
  portraitWidthOnly.planeX = 250.0 * 25.4;
  portraitWidthOnly.planeUnitMm = 25.4;
  portraitWidthOnly.pixelX = 4000;
  TExifFocalTags landscapeWidthOnly = portraitWidthOnly;  // shot 6000 x 4000
  landscapeWidthOnly.pixelX = 6000;
  landscapeWidthOnly.equivalent = 52;
  const struct {
    const char* name;
    TExifFocalTags tags;
    uint32_t width, height;
    TExifFocalFault fault;
    double pixels;
  } rows[] = {
      {"the shot itself", shot, 12000, 8000, TExifFocalFault::kNone, 9000},
      {"halved, the shot's pixel count", resized, 6000, 4000, TExifFocalFault::kNone, 4500},
      {"halved, turned a quarter", resized, 4000, 6000, TExifFocalFault::kNone, 4500},
      {"halved, its width only", resizedWidthOnly, 6000, 4000, TExifFocalFault::kNone, 4500},
      {"halved, no pixel count", withEquivalent, 6000, 4000, TExifFocalFault::kDisagree, 0},
      {"not resized, with its equivalent", withEquivalent, 12000, 8000, TExifFocalFault::kNone,
       9000},
      {"damaged pixel pitch", damaged, 6000, 4000, TExifFocalFault::kAbsurd, 0},
      {"phone", phone, 4000, 3000, TExifFocalFault::kNone, 25 * 5000 / 43.2666153},
      {"APS-C", apsc, 6000, 4000, TExifFocalFault::kNone, 18.28 * 6000 / 23.5},
      {"APS-C, a quarter copy", apsc, 3000, 2000, TExifFocalFault::kNone, 18.28 * 3000 / 23.5},
      {"cropped after the shot", cropped, 6000, 4000, TExifFocalFault::kNotThePixels, 0},
      {"a focal length alone", lensOnly, 6000, 4000, TExifFocalFault::kLensOnly, 0},
      {"nothing", TExifFocalTags{}, 6000, 4000, TExifFocalFault::kNoData, 0},
      {"an equivalent of 1 mm", absurdEquivalent, 6000, 4000, TExifFocalFault::kAbsurd, 0},
      // The equivalent holds for the shot's frame and its scaled copies:
      // cut outside to 3000 x 3000, the shot's 50 mm would be 85 mm.
      {"equivalent only, cut to a square", equivalentOnly, 3000, 3000,
       TExifFocalFault::kNotThePixels, 0},
      {"equivalent only, halved", equivalentOnly, 3000, 2000, TExifFocalFault::kNone,
       50 * std::hypot(3000.0, 2000.0) / 43.2666153},
      {"equivalent only, the shot itself", equivalentOnly, 6000, 4000, TExifFocalFault::kNone,
       50 * std::hypot(6000.0, 4000.0) / 43.2666153},
      // The shot's width alone is the width of the picture as shown, not
      // its longer side.
      {"portrait halved, its width only", portraitWidthOnly, 2000, 3000, TExifFocalFault::kNone,
       4375},
      {"landscape halved, its width only", landscapeWidthOnly, 3000, 2000, TExifFocalFault::kNone,
       4375},
      // A copy turned upright by another program: the equivalent tells.
      {"landscape halved and turned, its width only", landscapeWidthOnly, 2000, 3000,
       TExifFocalFault::kNone, 4375},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const auto got = EvaluateExifFocal(r.tags, r.width, r.height);
    EXPECT_EQ(got.fault, r.fault);
    EXPECT_NEAR(got.pixels, r.pixels, 1e-6 * r.pixels);
  }
  // The two readings, for the message that tells the user.
  const auto disagree = EvaluateExifFocal(withEquivalent, 6000, 4000);
  EXPECT_NEAR(disagree.bySensor, 54.0, 0.01);
  EXPECT_EQ(disagree.byEquivalent, 27.0);
}

}  // namespace
