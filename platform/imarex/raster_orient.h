#pragma once
// Stored rows turned and mirrored into the upright picture an EXIF
// orientation (1-8) describes. Orientations 5-8 swap the two sides.
#include <cstdint>

#include "platform/imarex/codecs/codec.h"

namespace Imarex {

inline bool OrientationSwapsSides(int orientation) {
  return orientation >= 5 && orientation <= 8;
}

// Writes the upright picture of the w x h stored rows into `dst`, whose
// rows are `dstStride` bytes apart and (for 5-8) h pixels wide. Any pixel
// depth of the raster layout; square tiles, bands of rows on all cores.
void OrientRows(const uint8_t* src, uint64_t srcStride, uint32_t w, uint32_t h, int bitsPerPixel,
                int orientation, uint8_t* dst, uint64_t dstStride);

// The decoded raster (or its header) made upright as the orientation says;
// the resolutions swap with the sides. kCodecOutOfMemory leaves it as it was.
int MakeUpright(DecodedRaster& raster, int orientation);

}  // namespace Imarex
