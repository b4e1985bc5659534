#include "velumolib/rectification/photo_focal.h"

#include <algorithm>
#include <cmath>

#include "velumolib/rectification/photo_resolution.h"

namespace VelumoLib {

namespace {

constexpr double kMetresPerInch = 0.0254;
// Sensors' diagonals, mm: from the smallest phone's to a scanning back's.
constexpr double kLeastSensorDiagonal = 1.0;
constexpr double kGreatestSensorDiagonal = 200.0;
// A resized copy keeps the shot's proportions within rounding to pixels.
constexpr double kAspectTolerance = 0.01;

bool Near(double a, double b, double tolerance) {
  return std::abs(a - b) <= tolerance * std::max(std::abs(a), std::abs(b));
}

bool PlausibleEquivalent(double mm) {
  return mm >= kLeastEquivalent * 1000.0 && mm <= kGreatestEquivalent * 1000.0;
}

// The file's pixels per pixel of the shot: 1 when the EXIF data name no
// pixel count or the file's own, 0 when the file is not the shot's frame
// nor a scaled copy of it (cropped). With the shot's width only, the width
// of the picture as shown; `alternative` then receives the scale of a copy
// turned a quarter, which the tags alone cannot tell apart.
double FileScale(const TExifFocalTags& tags, uint32_t width, uint32_t height, double* alternative) {
  *alternative = 0.0;
  if (tags.pixelX == 0) return 1.0;
  if (tags.pixelY == 0) {
    if (tags.pixelX == width || tags.pixelX == height) return 1.0;
    *alternative = double(height) / tags.pixelX;
    return double(width) / tags.pixelX;
  }
  const double shot = double(tags.pixelX) / tags.pixelY;
  if (Near(double(width) / height, shot, kAspectTolerance)) return double(width) / tags.pixelX;
  if (Near(double(height) / width, shot, kAspectTolerance)) return double(height) / tags.pixelX;
  return 0.0;
}

// The equivalent is written to the millimetre, and some makers take it
// over the frame's width.
bool ReadingsAgree(double bySensor, double byEquivalent) {
  return Near(bySensor, byEquivalent, 0.05 + 0.5 / byEquivalent);
}

}  // namespace

TPhotoFrame PhotoFrameOf(uint32_t width, uint32_t height, uint32_t fileDpiX, uint32_t fileDpiY) {
  const TPhotoResolution r = VelumoPhotoResolution(width, height, fileDpiX, fileDpiY);
  return {width, height, double(r.x), double(r.y)};
}

double FrameDiagonal(const TPhotoFrame& frame) {
  if (frame.width == 0 || frame.height == 0 || !(frame.dpiX > 0.0) || !(frame.dpiY > 0.0))
    return 0.0;
  return std::hypot(frame.width / frame.dpiX, frame.height / frame.dpiY) * kMetresPerInch;
}

double EquivalentFocal(double focalDist, const TPhotoFrame& frame) {
  const double diagonal = FrameDiagonal(frame);
  if (diagonal == 0.0 || !(focalDist > 0.0)) return 0.0;
  return focalDist * kFullFrameDiagonal / diagonal;
}

double FocalFromEquivalent(double equivalent, const TPhotoFrame& frame) {
  const double diagonal = FrameDiagonal(frame);
  if (diagonal == 0.0 || !(equivalent > 0.0)) return 0.0;
  return equivalent * diagonal / kFullFrameDiagonal;
}

TExifFocal EvaluateExifFocal(const TExifFocalTags& tags, uint32_t width, uint32_t height) {
  TExifFocal out;
  if (width == 0 || height == 0) return out;
  const double diagonal = std::hypot(double(width), double(height));  // pixels
  const double fullFrameMm = kFullFrameDiagonal * 1000.0;
  const bool bySensor = tags.focalLength > 0.0 && tags.planeX > 0.0 && tags.planeUnitMm > 0.0;
  const bool byEquivalent = tags.equivalent > 0.0;
  if (!bySensor && !byEquivalent) {
    out.fault = tags.focalLength > 0.0 ? TExifFocalFault::kLensOnly : TExifFocalFault::kNoData;
    return out;
  }
  double alternative = 0.0;
  double scale = FileScale(tags, width, height, &alternative);
  // The 35 mm equivalent holds for the shot's frame and its scaled copies
  // only, as the sensor's pitch does.
  if (scale == 0.0) {
    out.fault = TExifFocalFault::kNotThePixels;
    return out;
  }
  // The shot's pixels per mm of sensor.
  const double perMm = bySensor ? tags.planeX / tags.planeUnitMm : 0.0;
  const auto equivalentAt = [&](double s) {
    return tags.focalLength * perMm * s * fullFrameMm / diagonal;
  };
  // Of a copy that may be turned, the reading the equivalent confirms.
  if (bySensor && byEquivalent && alternative > 0.0 &&
      !ReadingsAgree(equivalentAt(scale), tags.equivalent) &&
      ReadingsAgree(equivalentAt(alternative), tags.equivalent))
    scale = alternative;
  double sensorPixels = 0.0;
  bool absurd = false;
  if (bySensor) {
    sensorPixels = tags.focalLength * perMm * scale;
    out.bySensor = sensorPixels * fullFrameMm / diagonal;
    const double sensorDiagonal = diagonal / scale / perMm;
    absurd =
        !(sensorDiagonal >= kLeastSensorDiagonal && sensorDiagonal <= kGreatestSensorDiagonal) ||
        !PlausibleEquivalent(out.bySensor);
  }
  if (byEquivalent) {
    out.byEquivalent = tags.equivalent;
    absurd = absurd || !PlausibleEquivalent(tags.equivalent);
  }
  if (absurd) {
    out.fault = TExifFocalFault::kAbsurd;
    return out;
  }
  if (bySensor && byEquivalent && !ReadingsAgree(out.bySensor, out.byEquivalent)) {
    out.fault = TExifFocalFault::kDisagree;
    return out;
  }
  out.pixels = bySensor ? sensorPixels : tags.equivalent * diagonal / fullFrameMm;
  out.fault = TExifFocalFault::kNone;
  return out;
}

}  // namespace VelumoLib
