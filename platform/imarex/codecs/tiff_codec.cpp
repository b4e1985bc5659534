// TIFF through libtiff on memory, by client procedures. Strips of 1, 4 and 8
// bits (palette or grey), 8- and 16-bit RGB(A) are read directly; other
// layouts (tiles, YCbCr, CMYK, separate planes) through libtiff's RGBA
// reader. Written files are deflate-compressed strips; BigTIFF when the
// file could pass 4 GB.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "platform/imarex/codecs/codec_internal.h"
#include "platform/imarex/codecs/tiff_memory.h"

namespace Imarex::CodecDetail {

namespace {

// Decoded bytes per input byte we accept; fax and LZW compress very well.
constexpr uint64_t kMaxDecodeRatio = 4096;
// About 256 MiB short of the 4 GiB that classic TIFF's 32-bit offsets can reach.
constexpr uint64_t kBigTiffThreshold = 0xF0000000;  // leaves room for tags and strip tables
constexpr uint64_t kStripBytes = 256 * 1024;

// Leaves the raster's resolution alone unless both values are present, finite and above zero. A
// file whose unit is neither inch nor centimetre gets 0, while 118.11 per centimetre becomes 300
// dpi.
void ReadDpi(TIFF* tif, DecodedRaster& out) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
    return;
  double scale = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
  if (!std::isfinite(x) || !std::isfinite(y) || x <= 0 || y <= 0) return;
  out.dpiX = x * scale;
  out.dpiY = y * scale;
}

// Through libtiff's RGBA reader: any layout it knows, as 32 or 24 bits.
int DecodeRgba(TIFF* tif, uint32_t width, uint32_t height, DecodedRaster& out,
               const DecodeLimits& limits, uint64_t maxBytes) {
  char message[1024];
  if (!TIFFRGBAImageOK(tif, message)) return kCodecUnsupported;
  // The reader fills width * height words without gaps, so this relies on the stride of a 32-bit
  // raster being width * 4.
  if (int rc = AllocateRaster(out, width, height, 32, limits, maxBytes)) return rc;
  // Whether the picture is opaque is known only from its pixels, so a header-only call reports 32
  // bits even where a full decode would end with 24.
  if (limits.headerOnly) return kCodecOk;
  // Asks for the top row first, as libtiff's plain call would put the bottom row first. The final
  // 0 lets it carry on past read errors where it can.
  if (!TIFFReadRGBAImageOriented(tif, width, height, reinterpret_cast<uint32_t*>(out.pixels.data()),
                                 ORIENTATION_TOPLEFT, 0))
    return kCodecCorrupt;
  // Packed ABGR words are R,G,B,A bytes in memory on a little-endian machine.
  bool opaque = true;
  // Looks at each fourth byte, the alpha, and stops at the first that is not 255. Such a picture
  // stays at 32 bits; a fully opaque one is repacked to 24 below.
  for (uint64_t i = 3; i < out.pixels.size() && opaque; i += 4) opaque = out.pixels[i] == 255;
  if (!opaque) return kCodecOk;
  DecodedRaster rgb;
  if (int rc = AllocateRaster(rgb, width, height, 24, limits, maxBytes)) return rc;
  for (uint64_t y = 0; y < height; ++y) {
    const uint8_t* src = out.Row(y);
    uint8_t* dst = rgb.Row(y);
    for (uint64_t x = 0; x < width; ++x) std::memcpy(dst + x * 3, src + x * 4, 3);
  }
  // The move below replaces the whole raster, so what was set on the old one, such as the
  // orientation from DecodeTiff, has to be carried over first.
  rgb.dpiX = out.dpiX;
  rgb.dpiY = out.dpiY;
  rgb.orientation = out.orientation;
  out = std::move(rgb);
  return kCodecOk;
}

}  // namespace

bool TiffHolds(std::span<const uint8_t> data, FileHolds* holds) {
  if (data.size() < 8) return false;
  // Declared before the TIFF handle so that it is destroyed after it: closing the handle may still
  // call back into this object.
  MemoryFile file;
  file.in = data.data();
  file.inSize = data.size();
  TiffPtr tif(OpenMemory(file, "rm"));
  if (!tif) return false;
  // Read before the pages are walked, because each TIFFReadDirectory replaces the current
  // directory. The depth is therefore the first page's.
  uint16_t bps = 1;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
  holds->bitsPerSample = bps;
  // Counted as libtiff reads them, a loop of directories ending the count.
  constexpr uint32_t kMaxPages = 65535;
  // Starts at 1 because opening the file has already read the first directory.
  uint32_t pages = 1;
  while (pages < kMaxPages && TIFFReadDirectory(tif.get())) ++pages;
  holds->pages = pages;
  return true;
}

int DecodeTiff(std::span<const uint8_t> data, DecodedRaster& out, const DecodeLimits& limits) {
  if (data.size() < 8) return kCodecTruncated;
  MemoryFile file;
  file.in = data.data();
  file.inSize = data.size();
  TiffPtr tif(OpenMemory(file, "rm"));
  if (!tif) return kCodecCorrupt;
  TIFF* t = tif.get();
  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
           sampleFormat = SAMPLEFORMAT_UINT;
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height))
    return kCodecCorrupt;
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  // Photometric has no default in libtiff, so a file without it is refused, whereas the tags above
  // fall back to values such as 1 bit and 1 sample.
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) return kCodecCorrupt;
  // The RGBA reader would mirror by the tag itself: the rows are taken as
  // stored, and the orientation is applied with the other formats'.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  out.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  if (orientation != ORIENTATION_TOPLEFT) TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  const uint64_t maxBytes = MaxDecodedBytes(data.size(), kMaxDecodeRatio);
  if (width == 0 || height == 0) return kCodecCorrupt;
  if (width > limits.maxDimension || height > limits.maxDimension) return kCodecTooLarge;

  // 2-bit samples are not among these, so they go through the RGBA reader.
  const bool indexed =
      spp == 1 && (bps == 1 || bps == 4 || bps == 8) &&
      (photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_MINISBLACK ||
       photometric == PHOTOMETRIC_MINISWHITE);
  const bool rgb =
      photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4) && (bps == 8 || bps == 16);
  // With one sample per pixel, separate and contiguous planes are the same layout, so the planar
  // tag matters only for RGB.
  const bool direct = !TIFFIsTiled(t) && sampleFormat == SAMPLEFORMAT_UINT &&
                      (planar == PLANARCONFIG_CONTIG || spp == 1) && (indexed || rgb);
  int rc = kCodecOk;
  if (!direct) {
    rc = DecodeRgba(t, width, height, out, limits, maxBytes);
  } else {
    // 16-bit RGB also gets 24 or 32 bits here, since its samples are narrowed while the rows are
    // copied.
    const int bits = indexed ? bps : spp == 4 ? 32 : 24;
    if ((rc = AllocateRaster(out, width, height, bits, limits, maxBytes))) return rc;
    // Returns before the colour map is read, and so has to fetch the resolution itself rather than
    // reach the call at the end.
    if (limits.headerOnly) {
      ReadDpi(t, out);
      return kCodecOk;
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return kCodecCorrupt;
      // Maps hold 16-bit values; some old writers put 8-bit values there.
      const size_t n = size_t{1} << bps;
      bool eightBit = true;
      // One value of 256 or more marks the whole map as 16-bit: 0xFF00 is then shifted to 255. If
      // all are below 256 they are taken unshifted, where a shift would turn every colour black.
      for (size_t i = 0; i < n && eightBit; ++i) eightBit = r[i] < 256 && g[i] < 256 && b[i] < 256;
      const int shift = eightBit ? 0 : 8;
      for (size_t i = 0; i < n; ++i)
        out.palette[i] = {static_cast<uint8_t>(r[i] >> shift), static_cast<uint8_t>(g[i] >> shift),
                          static_cast<uint8_t>(b[i] >> shift), 255};
    } else if (indexed) {
      // The rows are copied as stored for both kinds of grey, so whether 0 means black or white is
      // settled by the palette alone.
      out.palette = GreyPalette(bps, photometric == PHOTOMETRIC_MINISWHITE);
    }
    const tmsize_t lineBytes = TIFFScanlineSize(t);
    if (lineBytes <= 0) return kCodecCorrupt;
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    const uint64_t need = RowBytes(width, static_cast<int>(bps) * spp);
    // Compares the line libtiff will deliver with what the width and samples call for, so that the
    // loops below do not read past the buffer.
    if (static_cast<uint64_t>(lineBytes) < need) return kCodecCorrupt;
    for (uint32_t y = 0; y < height; ++y) {
      // Rows are asked for in order from the top, since a compressed strip can only be decoded
      // forwards.
      if (TIFFReadScanline(t, line.data(), y, 0) < 0) return kCodecCorrupt;
      uint8_t* dst = out.Row(y);
      if (bps == 16) {
        // 16-bit samples narrow to their high byte.
        const auto* src = reinterpret_cast<const uint16_t*>(line.data());
        for (uint64_t i = 0; i < uint64_t{width} * spp; ++i)
          dst[i] = static_cast<uint8_t>(src[i] >> 8);
      } else {
        // Here the file's bits per pixel equal the raster's, so a row is copied unchanged. The
        // stride must not exceed the line's size.
        std::memcpy(dst, line.data(), out.stride);
      }
    }
  }
  if (rc == kCodecOk) ReadDpi(t, out);
  return rc;
}

int EncodeTiff(const RasterView& view, std::vector<uint8_t>& out, bool forceBigTiff) {
  if (view.width > UINT32_MAX || view.height > UINT32_MAX) return kCodecTooLarge;
  const int bits = view.bitsPerPixel;
  const uint64_t rowBytes = RowBytes(view.width, bits);
  // Judged by the uncompressed size, since the compressed size is not known until the rows are
  // written.
  const bool big = forceBigTiff || rowBytes * view.height >= kBigTiffThreshold;
  // The file is built here and added to the caller's vector only at the end, so a failure on the
  // way leaves that vector as it was.
  std::vector<uint8_t> bytes;
  MemoryFile file;
  file.out = &bytes;
  TiffPtr tif(OpenMemory(file, big ? "w8" : "w"));
  if (!tif) return kCodecOutOfMemory;
  TIFF* t = tif.get();
  const uint16_t spp = bits == 32 ? 4 : bits == 24 ? 3 : 1;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(view.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(view.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits <= 8 ? bits : 8));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // Rows of 3000 bytes go 87 to a strip (262144 / 3000). A row larger than a strip would give 0
  // and is raised to 1. Width and height must not be 0 here.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP,
               static_cast<uint32_t>(std::clamp<uint64_t>(kStripBytes / rowBytes, 1, view.height)));
  std::vector<uint16_t> r, g, b;
  if (bits <= 8) {
    std::vector<PaletteEntry> palette = FullPalette(view);
    if (IsGreyRamp(palette)) {
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    } else {
      // Multiplying by 257 spreads 0-255 over the full 16 bits: 255 becomes 65535, and a shift by
      // 8 gives the old value back. Any value but 0 becomes at least 257, so DecodeTiff does not
      // mistake the map for an 8-bit one. The entries' alpha is not written.
      for (const PaletteEntry& e : palette) {
        r.push_back(static_cast<uint16_t>(e.r * 257));
        g.push_back(static_cast<uint16_t>(e.g * 257));
        b.push_back(static_cast<uint16_t>(e.b * 257));
      }
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
      // libtiff takes 1 << bits values from each array, so the depth has to be set before this and
      // the palette must be full length.
      TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
  } else {
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    if (spp == 4) {
      // Declares the fourth sample as alpha not multiplied into the colours. It must follow the
      // samples-per-pixel tag, against which libtiff checks the count of extra samples.
      const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
  }
  if (view.dpiX > 0 && view.dpiY > 0) {
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(view.dpiX));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(view.dpiY));
  }
  std::vector<uint8_t> line(static_cast<size_t>(rowBytes));
  for (uint64_t y = 0; y < view.height; ++y) {
    std::memcpy(line.data(), view.Row(y), line.size());  // libtiff may change the buffer
    if (TIFFWriteScanline(t, line.data(), static_cast<uint32_t>(y), 0) < 0)
      return kCodecWriteFailed;
  }
  if (!TIFFWriteDirectory(t)) return kCodecWriteFailed;
  // Closes the file before its bytes are copied, so that anything libtiff writes on closing is
  // included.
  tif.reset();
  out.insert(out.end(), bytes.begin(), bytes.end());
  return kCodecOk;
}

}  // namespace Imarex::CodecDetail
