#pragma once
// The EXIF Orientation tag of a picture file: how its stored rows are to be
// turned or mirrored to be seen upright (1 as stored, 2-8 as the tag's
// values say). Absent, damaged or unknown values read as 1.
#include <cstdint>
#include <span>

namespace Imarex {

// From an EXIF block in TIFF layout (its byte-order mark first).
int ExifBlockOrientation(std::span<const uint8_t> block);
// From the APP1 EXIF segment of a JPEG file image, before its scan data.
int JpegOrientation(std::span<const uint8_t> file);
// From the eXIf chunk of a PNG file image.
int PngOrientation(std::span<const uint8_t> file);

}  // namespace Imarex
