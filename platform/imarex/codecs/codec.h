#pragma once
// Image file codecs on neutral raster types, so that they stand apart from
// the raster image class: a decoder fills a DecodedRaster, an encoder reads
// a RasterView.
//
// Pixel layout shared with the raster image: rows top-down, `stride` bytes
// apart; 24 bits R,G,B; 32 bits R,G,B,A; 1, 4 and 8 bits indexed into the
// palette, 1 and 4 bits packed most significant bits first. 16 bits would be
// one grey sample (uint16_t, host byte order): the raster image accepts it,
// but these decoders narrow 16-bit samples to 8 bits and the encoders refuse
// it (kCodecUnsupported).
#include <cstdint>
#include <span>
#include <vector>

namespace Flumex {
class IFlxOStream;
}

namespace Imarex {

// Format codes of the image files.
inline constexpr int kImgFormatBmp = 2;
inline constexpr int kImgFormatJpeg = 5;
inline constexpr int kImgFormatTiff = 7;
inline constexpr int kImgFormatPng = 13;

// Answers of the codecs.
inline constexpr int kCodecOk = 0;
inline constexpr int kCodecUnknownFormat = 2;  // no codec for the format code
inline constexpr int kCodecBadArgument = 10;   // view or buffer inconsistent
inline constexpr int kCodecTruncated = 21;     // the data ends too early
inline constexpr int kCodecCorrupt = 22;       // header or data inconsistent
inline constexpr int kCodecUnsupported = 23;   // valid, but a variant we do not read/write
inline constexpr int kCodecTooLarge = 24;      // dimensions past the cap or the input
inline constexpr int kCodecOutOfMemory = 30;
inline constexpr int kCodecWriteFailed = 31;

struct PaletteEntry {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const PaletteEntry&) const = default;
};

// Limits every decoder checks before it allocates.
struct DecodeLimits {
  uint64_t maxDimension = 1u << 20;             // pixels per side
  uint64_t maxPixelBytes = uint64_t{16} << 30;  // decoded size
  // Size, depth, palette and resolution only: the pixels stay empty.
  bool headerOnly = false;
  // The picture as its EXIF orientation shows it (sides and resolutions
  // swapped for a quarter turn); false: the rows as the file stores them.
  bool upright = true;
  // With headerOnly, the size of the whole input when the data is only its
  // start (0: the data is whole); formats that check that the pixels fit
  // check against it.
  uint64_t wholeBytes = 0;
};

struct DecodedRaster {
  uint64_t width = 0;
  uint64_t height = 0;
  int bitsPerPixel = 0;               // 1, 4, 8, 16, 24, 32
  std::vector<PaletteEntry> palette;  // 1 << bits entries for 8 bits or fewer
  double dpiX = 0;                    // 0: the file holds none
  double dpiY = 0;
  uint64_t stride = 0;
  std::vector<uint8_t> pixels;  // height * stride bytes, rows top-down
  int orientation = 1;          // the file's EXIF orientation, 1-8

  uint8_t* Row(uint64_t y) { return pixels.data() + y * stride; }
  const uint8_t* Row(uint64_t y) const { return pixels.data() + y * stride; }
};

// A read-only raster to encode. Rows come from `pixels` + y * stride, or,
// when `pixels` is null, from rowProc (images not stored in one block).
struct RasterView {
  uint64_t width = 0;
  uint64_t height = 0;
  int bitsPerPixel = 0;
  std::span<const PaletteEntry> palette;
  double dpiX = 0;
  double dpiY = 0;
  uint64_t stride = 0;
  const uint8_t* pixels = nullptr;
  const uint8_t* (*rowProc)(const void* user, uint64_t y) = nullptr;
  const void* rowUser = nullptr;

  const uint8_t* Row(uint64_t y) const {
    return pixels ? pixels + y * stride : rowProc(rowUser, y);
  }
};

// Bytes of one packed row.
uint64_t RowBytes(uint64_t width, int bitsPerPixel);
bool IsValidBitsPerPixel(int bitsPerPixel);
// A view over a decoded raster.
RasterView ViewOf(const DecodedRaster& raster);

// Decodes a whole file image held in memory. On failure `out` is left empty.
int Decode(int format, std::span<const uint8_t> data, DecodedRaster& out,
           const DecodeLimits& limits = {});

// Encodes into bytes appended to `out`, or written at the stream's position
// (`written` receives the byte count).
int Encode(int format, const RasterView& view, std::vector<uint8_t>& out);
int Encode(int format, const RasterView& view, Flumex::IFlxOStream* stream, uint64_t* written);
// The same, a JPEG coded as the JPEG `like` was (its components' sampling,
// quantisation tables and restart interval) where it has as many
// components: a picture coded again keeps the detail it had.
int EncodeLike(int format, const RasterView& view, std::span<const uint8_t> like,
               std::vector<uint8_t>& out);

}  // namespace Imarex
