#pragma once
// The image-information record: what is known of an image file before it is
// opened as a raster. A self-sized record of our own layout; the first three
// fields are what the project reads of it.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct RXL_IMGINFO {
  uint32_t Size;           // 540
  char16_t FileName[256];  // 0-terminated path
  uint32_t Width;          // pixels
  uint32_t Height;
  uint32_t BitsPerPixel;  // 1, 4, 8, 24 or 32
  uint32_t ResolutionX;   // dots per inch, 0 when the file holds none
  uint32_t ResolutionY;
  uint32_t FileFormat;  // format code of the file
};
#pragma pack(pop)

static_assert(sizeof(RXL_IMGINFO) == 540);
static_assert(offsetof(RXL_IMGINFO, FileName) == 4);
static_assert(offsetof(RXL_IMGINFO, Width) == 516);
static_assert(offsetof(RXL_IMGINFO, Height) == 520);
static_assert(offsetof(RXL_IMGINFO, BitsPerPixel) == 524);
static_assert(offsetof(RXL_IMGINFO, ResolutionX) == 528);
static_assert(offsetof(RXL_IMGINFO, ResolutionY) == 532);
static_assert(offsetof(RXL_IMGINFO, FileFormat) == 536);
