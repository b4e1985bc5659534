#pragma once
// The raster image: pixels in memory with per-pixel calls, resampling and a
// direct row access for pixel loops.
//
// Pixel layout (shared with the codecs): rows top-down, `stride` bytes apart
// (no padding); 24 bits R,G,B; 32 bits R,G,B,A; 1, 4 and 8 bits are indexes
// into the palette, 1 and 4 bits packed most significant bits first.
//
// Colours (`FillColor`, `SetPixelColor`, palette entries as u32) are
// 0x00BBGGRR: red in the lowest byte. A sample is always three bytes
// R,G,B whatever the pixel form: indexed pixels give their palette colour,
// and a sample written to an indexed image takes the nearest palette entry.
// Alpha is not part of a sample; writing a 32-bit pixel sets A to 255.
//
// Format value 16 (`kFormatResampled`), accepted by `Create` and
// `ConvertBitsPerPixel`: the form of an image that receives resampled
// pixels. Interpolated samples of an indexed source are colours that its
// palette need not hold, so the pixels are stored as 24-bit R,G,B and
// `GetBitsPerPixel` answers 24. A palette given with it is kept as the
// reference palette: `GetPaletteEntry` reads it, and a later conversion to
// that many bits or fewer maps onto it.
//
// Pixel (x, y) is column x of row y. Pixel calls need no open access: the
// pixels are always in memory; `BeginAccess`/`EndAccess` only count.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/imarex/codecs/codec.h"

namespace Flumex {
class IFlxOStream;
}

namespace Imarex {

class IImgIOExpert;

inline constexpr Fondix::Guid IID_IRasterImage{"{3F8E2C41-9B7A-4D2E-8C15-6A0B4E7D2F93}"};

// Answers.
inline constexpr int kRasterOk = 0;
inline constexpr int kRasterNoData = 2;  // no pixels yet, access not open
inline constexpr int kRasterBadArgument = 10;
inline constexpr int kRasterNotImplemented = 21;
inline constexpr int kRasterNoMemory = 30;  // too large, or memory could not be had

// Resampling methods.
inline constexpr int kResampleNearest = 0;
inline constexpr int kResampleBilinear = 1;
inline constexpr int kResampleCubic = 2;

inline constexpr uint32_t kFormatResampled = 16;

// Largest width or height `Create` accepts.
inline constexpr uint32_t kMaxRasterDimension = 1u << 20;

// The five numbers that describe a picture, in the order records keep them.
#pragma pack(push, 1)
struct TRasterImageInfo {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
  uint32_t resolutionX;
  uint32_t resolutionY;
};
#pragma pack(pop)
static_assert(sizeof(TRasterImageInfo) == 20);

// Direct access to the pixels, valid until the image is created again,
// converted, given other pixels or freed.
struct TRasterRows {
  uint8_t* data = nullptr;
  uint64_t stride = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  std::span<const PaletteEntry> palette;

  std::span<uint8_t> Row(uint32_t y) const { return {data + y * stride, stride}; }
};

// Stride (bytes of one row) and byte size of an image; false when the
// format is unknown or the size does not fit 64 bits.
bool ComputeRasterLayout(uint64_t width, uint64_t height, uint32_t bitsPerPixel, uint64_t* stride,
                         uint64_t* bytes);

// Palette entry <-> 0x00BBGGRR.
inline uint32_t PaletteEntryToColor(const PaletteEntry& e) {
  return uint32_t{e.r} | uint32_t{e.g} << 8 | uint32_t{e.b} << 16;
}
inline PaletteEntry ColorToPaletteEntry(uint32_t c) {
  return {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
          255};
}

class IRasterImage : public virtual Fondix::IStdInterface {
 public:
  // Either pointer may be null; both null: 10. No pixels: 0 and 0 x 0.
  virtual int GetSize(uint32_t* width, uint32_t* height) = 0;
  // Dots per inch; 0 when unknown.
  virtual int GetResolutionX(uint32_t* dpi) = 0;
  virtual int GetResolutionY(uint32_t* dpi) = 0;
  virtual int SetResolutionX(uint32_t dpi) = 0;
  virtual int SetResolutionY(uint32_t dpi) = 0;
  // Encodes the image in file format `format` at the stream's position;
  // `written` (may be null) receives the byte count.
  virtual int SaveToStream(int format, Flumex::IFlxOStream* stream, uint64_t* written) = 0;
  virtual int GetBitsPerPixel(uint32_t* bits) = 0;
  // Gives the image new pixels, all zero (black, or palette entry 0).
  // Formats 1, 4, 8 (palette: up to 1 << bits entries, missing ones black;
  // none gives a grey ramp), 24, 32 and 16 (see above). On failure the
  // image keeps what it had: 10 for a format or size of 0, 30 when the
  // image is too large or memory cannot be had.
  virtual int Create(uint32_t width, uint32_t height, uint32_t format,
                     std::span<const uint32_t> palette = {}) = 0;
  virtual int Create(uint32_t width, uint32_t height, uint32_t format,
                     std::span<const PaletteEntry> palette) = 0;
  // No palette, written as a null pointer.
  int Create(uint32_t width, uint32_t height, uint32_t format, std::nullptr_t) {
    return Create(width, height, format, std::span<const uint32_t>{});
  }
  // 0x00BBGGRR of entry `index`; 10 past the palette.
  virtual int GetPaletteEntry(uint32_t index, uint32_t* color) = 0;
  virtual int FillColor(uint32_t color) = 0;
  virtual int BeginAccess() = 0;
  // 2 when no access is open.
  virtual int EndAccess() = 0;
  // Pixel calls answer 10 outside the image and 2 without pixels.
  virtual int SetPixelColor(uint32_t x, uint32_t y, uint32_t color) = 0;
  virtual int GetPixelSample(uint32_t x, uint32_t y, uint8_t sample[3]) = 0;
  virtual int SetPixelSample(uint32_t x, uint32_t y, const uint8_t sample[3]) = 0;
  // The colour at the real position (x, y), pixel centres being at whole
  // numbers. floor(x), floor(y) must lie inside the image (else 10);
  // neighbours past the last row or column repeat the edge. Methods: 1
  // bilinear, 2 cubic convolution (a = -0.5), 0 and any other nearest.
  virtual int GetResampledPixel(int method, double x, double y, uint32_t reserved,
                                uint8_t sample[3]) = 0;
  // Converts to 1, 4, 8, 24, 32 or 16 bits (the last as Create's 16).
  // To 8 bits or fewer: onto the reference palette when one of that size
  // is kept, onto the exact colours when they fit, else onto a palette
  // chosen for the image (median cut). Mode 0 or 1 (no dithering); other
  // modes: 10.
  virtual int ConvertBitsPerPixel(uint32_t bits, uint32_t mode) = 0;
  virtual int GetInfo(TRasterImageInfo* info) = 0;

  // Direct access. 2 without pixels.
  virtual int GetRows(TRasterRows* rows) = 0;
  // The bytes of row y; empty outside the image.
  virtual std::span<uint8_t> Row(uint32_t y) = 0;
  // A view for the encoders; empty (width 0) without pixels.
  virtual RasterView View() = 0;
  // Takes decoded pixels over, without copying (16-bit grey becomes
  // 8-bit grey; indexed pixels without a palette read as greys). 10 for an
  // inconsistent raster; `raster` is then untouched.
  virtual int AdoptPixels(DecodedRaster&& raster) = 0;
};

}  // namespace Imarex
