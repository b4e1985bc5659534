/*
 * Keeps one image in memory as a pixel block with its size, depth, stride, palette and resolution.
 * New pixels arrive by creating, converting or adopting; each way checks its input and prepares
 * the new block first, then commits through Install, so a refused call leaves the image as it was.
 * Install also renews the sampler, which the calls for single pixels go through. Row access and
 * the encoders' view point into the same block and become stale with the next Install.
 */
#include "platform/imarex/raster_image_imp.h"

#include <cmath>
#include <cstring>

#include "platform/imarex/raster_convert.h"

namespace Imarex {

namespace {

// 16 is no stored depth: Create and ConvertBitsPerPixel turn it into 24 before asking, and
// AdoptPixels reduces 16-bit greys to 8 bits.
bool IsStorageBits(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
}

void ColorToRgb(uint32_t color, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(color);
  rgb[1] = static_cast<uint8_t>(color >> 8);
  rgb[2] = static_cast<uint8_t>(color >> 16);
}

uint32_t DpiOf(double dpi) {
  // Written as a negated comparison so that NaN, too, gives 0 for unknown.
  if (!(dpi > 0.0)) return 0;
  return dpi >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(std::lround(dpi));
}

}  // namespace

bool ComputeRasterLayout(uint64_t width, uint64_t height, uint32_t bitsPerPixel, uint64_t* stride,
                         uint64_t* bytes) {
  if (!IsStorageBits(bitsPerPixel) || !stride || !bytes) return false;
  uint64_t bits = 0, total = 0;
  if (__builtin_mul_overflow(width, uint64_t{bitsPerPixel}, &bits)) return false;
  // Rounds up to whole bytes without adding to `bits`, which could overflow: 10 pixels of 1 bit
  // give 10 / 8 + 1 = 2 bytes.
  const uint64_t rowBytes = bits / 8 + (bits % 8 != 0);
  if (__builtin_mul_overflow(rowBytes, height, &total)) return false;
  *stride = rowBytes;
  *bytes = total;
  return true;
}

int IRfRasterImageImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IRasterImage) {
    // The caller receives a reference of its own and has to release it.
    AddRef();
    *out = static_cast<IRasterImage*>(this);
    return Fondix::kQIOk;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

int IRfRasterImageImp::GetSize(uint32_t* width, uint32_t* height) {
  if (!width && !height) return kRasterBadArgument;
  if (width) *width = width_;
  if (height) *height = height_;
  return kRasterOk;
}

int IRfRasterImageImp::GetResolutionX(uint32_t* dpi) {
  if (!dpi) return kRasterBadArgument;
  *dpi = dpiX_;
  return kRasterOk;
}

int IRfRasterImageImp::GetResolutionY(uint32_t* dpi) {
  if (!dpi) return kRasterBadArgument;
  *dpi = dpiY_;
  return kRasterOk;
}

int IRfRasterImageImp::SetResolutionX(uint32_t dpi) {
  dpiX_ = dpi;
  return kRasterOk;
}

int IRfRasterImageImp::SetResolutionY(uint32_t dpi) {
  dpiY_ = dpi;
  return kRasterOk;
}

int IRfRasterImageImp::SaveToStream(int format, Flumex::IFlxOStream* stream, uint64_t* written) {
  // Set before the checks, so that a refused call reports 0 bytes instead of leaving the caller's
  // old value.
  if (written) *written = 0;
  if (!stream) return kRasterBadArgument;
  if (!HasPixels()) return kRasterNoData;
  uint64_t n = 0;
  int rc = Encode(format, View(), stream, &n);
  if (written) *written = n;
  return rc;
}

int IRfRasterImageImp::GetBitsPerPixel(uint32_t* bits) {
  if (!bits) return kRasterBadArgument;
  *bits = bits_;
  return kRasterOk;
}

int IRfRasterImageImp::Create(uint32_t width, uint32_t height, uint32_t format,
                              std::span<const uint32_t> palette) {
  if (palette.size() > 256) return kRasterBadArgument;
  std::vector<PaletteEntry> entries;
  entries.reserve(palette.size());
  for (uint32_t c : palette) entries.push_back(ColorToPaletteEntry(c));
  return Create(width, height, format, std::span<const PaletteEntry>(entries));
}

int IRfRasterImageImp::Create(uint32_t width, uint32_t height, uint32_t format,
                              std::span<const PaletteEntry> palette) {
  const uint32_t bits = format == kFormatResampled ? 24 : format;
  if (width == 0 || height == 0 || !IsStorageBits(bits)) return kRasterBadArgument;
  // Indexed forms take no more entries than their indexes can name, for example 16 for 4 bits. For
  // 24 and 32 bits the palette is only a reference and may have up to 256.
  if (bits <= 8 ? palette.size() > (size_t{1} << bits) : palette.size() > 256)
    return kRasterBadArgument;
  if (width > kMaxRasterDimension || height > kMaxRasterDimension) return kRasterNoMemory;
  uint64_t stride = 0, bytes = 0;
  if (!ComputeRasterLayout(width, height, bits, &stride, &bytes)) return kRasterNoMemory;
  // Copied before anything changes, because the caller's span may look into this image's own
  // palette, which Install replaces.
  std::vector<PaletteEntry> pal(palette.begin(), palette.end());
  if (bits <= 8) {
    if (pal.empty())
      pal = GreyRamp(bits);
    else
      pal.resize(size_t{1} << bits, PaletteEntry{0, 0, 0, 255});
  }
  CPixelBlock pixels;
  // A block that already has the right size is cleared and used again, which saves an allocation.
  // Otherwise the new block is obtained while the old one is still in place, so a failure loses
  // nothing. The resolution is not touched.
  if (pixels_.ClearIfSize(bytes)) {
    pixels = std::move(pixels_);
  } else if (!pixels.AllocateZeros(bytes)) {
    return kRasterNoMemory;
  }
  Install(std::move(pixels), width, height, bits, stride, std::move(pal));
  return kRasterOk;
}

void IRfRasterImageImp::Install(CPixelBlock&& pixels, uint32_t width, uint32_t height,
                                uint32_t bits, uint64_t stride,
                                std::vector<PaletteEntry>&& palette) {
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  bits_ = bits;
  stride_ = stride;
  palette_ = std::move(palette);
  // Must come last: Rows() reads the fields set above, and the sampler has to see the new block
  // and palette. Code that replaced the pixels without this step would leave single-pixel calls
  // working on the old rows.
  sampler_ = CRasterSampler(Rows());
}

int IRfRasterImageImp::GetPaletteEntry(uint32_t index, uint32_t* color) {
  if (!color) return kRasterBadArgument;
  // Also reads the reference palette of a 24 or 32 bit image, which Rows() does not show.
  if (index >= palette_.size()) {
    *color = 0;
    return kRasterBadArgument;
  }
  *color = PaletteEntryToColor(palette_[index]);
  return kRasterOk;
}

int IRfRasterImageImp::FillColor(uint32_t color) {
  if (!HasPixels()) return kRasterNoData;
  uint8_t rgb[3];
  ColorToRgb(color, rgb);
  // Build the first row pixel by pixel, then copy it: packed forms repeat
  // every byte once the row is full.
  uint8_t* first = pixels_.data();
  const TRasterRows rows = Rows();
  // The colour is converted to the pixel form only along this row; the other rows are plain byte
  // copies.
  for (uint32_t x = 0; x < width_; ++x) WritePixel(rows, x, 0, rgb);
  for (uint32_t y = 1; y < height_; ++y) std::memcpy(first + y * stride_, first, stride_);
  return kRasterOk;
}

int IRfRasterImageImp::BeginAccess() {
  ++accessCount_;
  return kRasterOk;
}

int IRfRasterImageImp::EndAccess() {
  if (accessCount_ == 0) return kRasterNoData;
  --accessCount_;
  return kRasterOk;
}

int IRfRasterImageImp::SetPixelColor(uint32_t x, uint32_t y, uint32_t color) {
  uint8_t rgb[3];
  ColorToRgb(color, rgb);
  return SetPixelSample(x, y, rgb);
}

int IRfRasterImageImp::GetPixelSample(uint32_t x, uint32_t y, uint8_t sample[3]) {
  if (!sample) return kRasterBadArgument;
  // Tested before the bounds, since an empty image has no valid position and would otherwise
  // answer 10 instead of 2.
  if (!HasPixels()) return kRasterNoData;
  if (x >= width_ || y >= height_) return kRasterBadArgument;
  sampler_.Pixel(x, y, sample);
  return kRasterOk;
}

int IRfRasterImageImp::SetPixelSample(uint32_t x, uint32_t y, const uint8_t sample[3]) {
  if (!sample) return kRasterBadArgument;
  if (!HasPixels()) return kRasterNoData;
  if (x >= width_ || y >= height_) return kRasterBadArgument;
  WritePixel(sampler_.Rows(), x, y, sample);
  return kRasterOk;
}

int IRfRasterImageImp::GetResampledPixel(int method, double x, double y, uint32_t,
                                         uint8_t sample[3]) {
  if (!sample) return kRasterBadArgument;
  if (!HasPixels()) return kRasterNoData;
  return sampler_.Sample(method, x, y, sample) ? kRasterOk : kRasterBadArgument;
}

int IRfRasterImageImp::ConvertBitsPerPixel(uint32_t bits, uint32_t mode) {
  if (mode > 1) return kRasterBadArgument;
  const uint32_t target = bits == kFormatResampled ? 24 : bits;
  if (!IsStorageBits(target)) return kRasterBadArgument;
  if (!HasPixels()) return kRasterNoData;
  // Compared after the mapping of 16 to 24, so asking a 24-bit image for the resampled form
  // changes nothing.
  if (target == bits_) return kRasterOk;

  const TRasterRows rows = Rows();
  std::vector<PaletteEntry> palette;
  if (target <= 8) {
    // From 24 bits to 8, a kept palette of 16 entries is used as it is, while going to 1 bit it
    // exceeds the capacity of 2 and a palette is chosen from the pixels. From 8 bits to 4 one is
    // chosen as well.
    const size_t capacity = size_t{1} << target;
    if (bits_ > 8 && !palette_.empty() && palette_.size() <= capacity)
      palette = palette_;  // the reference palette of a resampled image
    else if (bits_ <= 8 && bits_ < target)
      palette = palette_;  // every index still fits
    else
      palette = ChoosePalette(rows, capacity);
  }
  std::vector<uint8_t> pixels;
  uint64_t stride = 0;
  // Writes into a separate buffer, so on an error the image still has its old pixels and palette.
  int rc = ConvertPixels(rows, target, palette, pixels, stride);
  if (rc != kRasterOk) return rc;
  // Going up from indexed pixels keeps their palette as the reference, so
  // that a way back lands on the same colours.
  if (target > 8) palette = bits_ <= 8 ? palette_ : std::move(palette_);
  Install(CPixelBlock(std::move(pixels)), width_, height_, target, stride, std::move(palette));
  return kRasterOk;
}

int IRfRasterImageImp::GetInfo(TRasterImageInfo* info) {
  if (!info) return kRasterBadArgument;
  *info = {width_, height_, bits_, dpiX_, dpiY_};
  return kRasterOk;
}

TRasterRows IRfRasterImageImp::Rows() {
  TRasterRows rows;
  if (!HasPixels()) return rows;
  rows.data = pixels_.data();
  rows.stride = stride_;
  rows.width = width_;
  rows.height = height_;
  rows.bitsPerPixel = bits_;
  // A reference palette is held back for 24 and 32 bits, so a palette in the rows means that the
  // pixels are indexes into it.
  if (bits_ <= 8) rows.palette = palette_;
  return rows;
}

int IRfRasterImageImp::GetRows(TRasterRows* rows) {
  if (!rows) return kRasterBadArgument;
  *rows = Rows();
  return HasPixels() ? kRasterOk : kRasterNoData;
}

std::span<uint8_t> IRfRasterImageImp::Row(uint32_t y) {
  if (y >= height_) return {};
  return {pixels_.data() + y * stride_, stride_};
}

RasterView IRfRasterImageImp::View() {
  RasterView view;
  if (!HasPixels()) return view;
  view.width = width_;
  view.height = height_;
  view.bitsPerPixel = static_cast<int>(bits_);
  if (bits_ <= 8) view.palette = palette_;
  view.dpiX = dpiX_;
  view.dpiY = dpiY_;
  view.stride = stride_;
  view.pixels = pixels_.data();
  return view;
}

int IRfRasterImageImp::AdoptPixels(DecodedRaster&& raster) {
  // A negative depth becomes a huge unsigned number and is refused by the check of depths below.
  const uint32_t bits = static_cast<uint32_t>(raster.bitsPerPixel);
  if (raster.width == 0 || raster.height == 0 || raster.width > kMaxRasterDimension ||
      raster.height > kMaxRasterDimension)
    return kRasterBadArgument;
  if (!IsStorageBits(bits) && bits != 16) return kRasterBadArgument;
  uint64_t rowBytes = 0, bytes = 0;
  if (!ComputeRasterLayout(raster.width, 1, bits == 16 ? 8 : bits, &rowBytes, &bytes))
    return kRasterBadArgument;
  if (bits == 16) rowBytes *= 2;
  uint64_t needed = 0;
  // The last row need not be padded to the full stride: two rows of 9 bytes at stride 12 need 12 +
  // 9 = 21 bytes. The overflow checks keep a huge stride from wrapping round to a small size that
  // would pass.
  if (raster.stride < rowBytes ||
      __builtin_mul_overflow(raster.stride, raster.height - 1, &needed) ||
      __builtin_add_overflow(needed, rowBytes, &needed) || raster.pixels.size() < needed)
    return kRasterBadArgument;
  if (bits <= 8 && raster.palette.size() > (size_t{1} << bits)) return kRasterBadArgument;

  const uint32_t width = static_cast<uint32_t>(raster.width);
  const uint32_t height = static_cast<uint32_t>(raster.height);
  if (bits == 16) {
    // Grey samples of 16 bits keep their high byte, in an 8-bit grey image.
    std::vector<uint8_t> grey;
    if (!AllocatePixels(uint64_t{width} * height, grey)) return kRasterNoMemory;
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* src = raster.Row(y);
      uint8_t* dst = grey.data() + uint64_t{y} * width;
      for (uint32_t x = 0; x < width; ++x) {
        uint16_t v;
        // Copying the two bytes avoids reading a 16-bit value from an address that may be odd.
        // 0xABCD becomes 0xAB.
        std::memcpy(&v, src + 2 * uint64_t{x}, 2);
        dst[x] = static_cast<uint8_t>(v >> 8);
      }
    }
    Install(CPixelBlock(std::move(grey)), width, height, 8, width, GreyRamp(8));
  } else {
    std::vector<PaletteEntry> palette = std::move(raster.palette);
    if (bits <= 8 && palette.empty()) palette = GreyRamp(bits);
    // Filled up with black so that every index the depth can hold has an entry.
    if (bits <= 8) palette.resize(size_t{1} << bits, PaletteEntry{0, 0, 0, 255});
    Install(CPixelBlock(std::move(raster.pixels)), width, height, bits, raster.stride,
            std::move(palette));
  }
  // Replaces the image's own resolution, so callers that want to keep it must save it first. The
  // moves above took only pixels and palette, and these two numbers are still there.
  dpiX_ = DpiOf(raster.dpiX);
  dpiY_ = DpiOf(raster.dpiY);
  // Leaves the caller an empty raster instead of one whose size no longer matches its pixels.
  raster = DecodedRaster{};
  return kRasterOk;
}

}  // namespace Imarex
