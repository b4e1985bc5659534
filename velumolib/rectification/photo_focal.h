#pragma once
// The focal distance as a user reads and types it, whatever the file's
// resolution: the 35 mm equivalent, the focal length that gives a 36 x 24 mm
// frame the photograph's angle of view across its diagonal, as cameras
// write it. And the focal distance the EXIF data of a photograph give,
// checked against the file they sit in.
#include <cstdint>

namespace VelumoLib {

// The diagonal of a 36 x 24 mm frame, metres.
inline constexpr double kFullFrameDiagonal = 0.043266615305567875;
// 35 mm equivalents beyond any lens, metres.
inline constexpr double kLeastEquivalent = 0.005;
inline constexpr double kGreatestEquivalent = 5.0;

// A photograph's pixels and their photo resolution (photo_resolution.h).
struct TPhotoFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  double dpiX = 0.0;
  double dpiY = 0.0;
};

// The frame of a file of the given size and named resolution (0: none).
TPhotoFrame PhotoFrameOf(uint32_t width, uint32_t height, uint32_t fileDpiX, uint32_t fileDpiY);
// The frame's diagonal on the image plane, metres; 0 for an empty frame.
double FrameDiagonal(const TPhotoFrame& frame);
// A focal distance in photo units (metres at the frame's resolution) as the
// 35 mm equivalent, metres, and back; 0 for an empty frame or a value not
// above zero.
double EquivalentFocal(double focalDist, const TPhotoFrame& frame);
double FocalFromEquivalent(double equivalent, const TPhotoFrame& frame);

// What the EXIF data say of the focal distance; 0 where a tag is missing.
struct TExifFocalTags {
  double focalLength = 0.0;  // FocalLength, mm
  double planeX = 0.0;       // FocalPlaneXResolution, pixels per unit
  double planeUnitMm = 0.0;  // millimetres of its FocalPlaneResolutionUnit
  uint32_t pixelX = 0;       // PixelXDimension (else ImageWidth): the shot's pixels
  uint32_t pixelY = 0;       // PixelYDimension (else ImageLength)
  double equivalent = 0.0;   // FocalLengthIn35mmFilm, mm
};

enum class TExifFocalFault {
  kNone,          // the focal distance is known
  kNoData,        // nothing on the focal distance
  kLensOnly,      // a focal length without the sensor it is for
  kAbsurd,        // a sensor or a lens no camera has
  kDisagree,      // the lens on the sensor and the 35 mm equivalent differ
  kNotThePixels,  // the pixels are not the shot's, nor a scaled copy of them
};

struct TExifFocal {
  double pixels = 0.0;  // the focal distance in pixels of the file; 0 unless kNone
  TExifFocalFault fault = TExifFocalFault::kNoData;
  // The two readings, as 35 mm equivalents in mm (0: not given), for a
  // message: the lens on the sensor's pixel pitch, and the equivalent tag.
  double bySensor = 0.0;
  double byEquivalent = 0.0;
};

// The focal distance the tags give a file of width x height pixels, shown
// upright: the lens over the sensor's pixel pitch, scaled to the file when
// its pixels are a resized copy of the shot's (PixelXDimension, the width
// of the shot as shown where it comes alone), else the 35 mm equivalent
// over the frame's diagonal. Either holds only for the shot's frame or a
// scaled copy of it; both given must agree.
TExifFocal EvaluateExifFocal(const TExifFocalTags& tags, uint32_t width, uint32_t height);

}  // namespace VelumoLib
