#pragma once
// The resolution that gives the pixels of a source photograph their size on
// the image plane: photo coordinates are (pixel - axis) x 0.0254 / dpi, in
// metres, the unit of the focal distance.
#include <cstdint>

namespace VelumoLib {

// Resolutions below this many dots per inch count as not named by the file.
inline constexpr uint32_t kLeastNamedResolution = 10;
// A photograph whose file names no resolution is taken as a frame this wide
// over its longer side: its focal distance then is near the 35 mm
// equivalent (photo_focal.h), inside the search's range for any real
// camera.
inline constexpr double kUnnamedFrameWidth = 0.036;  // metres

struct TPhotoResolution {
  uint32_t x = 0;
  uint32_t y = 0;
};

// The file's resolutions when it names them (one named value serves both
// axes), else the resolution of a kUnnamedFrameWidth frame. Never 0.
TPhotoResolution VelumoPhotoResolution(uint32_t width, uint32_t height, uint32_t fileDpiX,
                                       uint32_t fileDpiY);

}  // namespace VelumoLib
