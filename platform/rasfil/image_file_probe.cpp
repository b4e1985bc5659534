/*
 * Makes 24-bit thumbnails of image files and of images in memory, and reads a file's image
 * information. LoadThumbnail looks at the first bytes: a JPEG is decoded at reduced size, shrunk
 * row by row and turned upright, while other formats are decoded in full and go through
 * RasterThumbnail, which MakeThumbnail uses too. Both routes take their target size from
 * FitThumbnailSize and average through CBoxShrinker. Internal steps pass images as StdRef, and the
 * public functions detach the result for the caller only on success.
 */
#include "platform/rasfil/image_file_probe.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/exif_orientation.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/imarex/raster_orient.h"
#include "platform/imarex/raster_resample.h"
#include "platform/imarex/row_bands.h"
#include "platform/rasfil/img_io_expert.h"

namespace Rasfil {

using Fondix::StdRef;
using namespace Imarex;

namespace {

// Thumbnails come from files of at most this size; larger ones are refused
// before they are read into memory.
constexpr uint64_t kMaxThumbnailFileBytes = uint64_t{2} << 30;

// Gives an empty reference if either object cannot be made. The expert is released on return and
// only the reader is handed on.
StdRef<IImageFileReader> NewReader() {
  auto expert = StdRef<IImgIOExpert>::Adopt(CreateImgIOExpert());
  IImageFileReader* reader = nullptr;
  if (!expert || expert->CreateImageReader(&reader) != 0) return {};
  return StdRef<IImageFileReader>::Adopt(reader);
}

// Averages the source pixels under each destination pixel. `sourceRow`
// gives the R,G,B bytes of one source row; rows are asked for in order.
class CBoxShrinker {
 public:
  CBoxShrinker(uint32_t srcW, uint32_t srcH, uint32_t dstW, uint32_t dstH)
      : srcH_(srcH),
        dstW_(dstW),
        dstH_(dstH),
        sums_(size_t{dstW} * 3),
        counts_(dstW),
        runEnds_(dstW, 0) {
    // Source column x falls into destination column x * dstW / srcW: each
    // destination column averages one run of source columns.
    for (uint32_t x = 0; x < srcW; ++x) runEnds_[uint64_t{x} * dstW / srcW] = x + 1;
    // Makes the ends non-decreasing, so a column that received no source pixel has an empty run
    // and the subtraction in AddRow cannot wrap. Five source columns onto two fall as 0 0 0 1 1,
    // giving ends 3 and 5.
    for (uint32_t d = 1; d < dstW; ++d) runEnds_[d] = std::max(runEnds_[d], runEnds_[d - 1]);
  }

  // Adds source row y; full destination rows are written through `image`.
  void AddRow(uint32_t y, const uint8_t* rgb, IRasterImage* image) {
    // x runs on across the destination columns, so each source pixel is added exactly once.
    uint32_t x = 0;
    for (uint32_t d = 0; d < dstW_; ++d) {
      const uint32_t end = runEnds_[d];
      uint64_t r = 0, g = 0, b = 0;
      for (const uint8_t* p = rgb + size_t{x} * 3; x < end; ++x, p += 3) {
        r += p[0];
        g += p[1];
        b += p[2];
      }
      sums_[d * 3] += r;
      sums_[d * 3 + 1] += g;
      sums_[d * 3 + 2] += b;
      // Counts pixels, not rows: the divisor grows by the run's width with every source row.
      counts_[d] += end - (d ? runEnds_[d - 1] : 0);
    }
    const uint32_t dstY = static_cast<uint32_t>(uint64_t{y} * dstH_ / srcH_);
    // A destination row is complete when the next source row falls into another one. With 5 rows
    // onto 2, rows 0 to 2 make row 0 and rows 3 and 4 make row 1, so writing happens at y = 2 and
    // y = 4.
    const bool last = y + 1 == srcH_ || uint64_t{y + 1} * dstH_ / srcH_ != dstY;
    if (!last) return;
    auto row = image->Row(dstY);
    for (uint32_t x = 0; x < dstW_; ++x) {
      // At least 1, so an empty run yields black instead of a division by zero. Adding n / 2 below
      // rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
      const uint64_t n = std::max<uint64_t>(counts_[x], 1);
      for (int c = 0; c < 3; ++c)
        row[x * 3 + c] = static_cast<uint8_t>((sums_[x * 3 + c] + n / 2) / n);
    }
    // The next destination row must start from zero; this is why rows have to arrive in order.
    std::fill(sums_.begin(), sums_.end(), 0);
    std::fill(counts_.begin(), counts_.end(), 0);
  }

 private:
  uint32_t srcH_, dstW_, dstH_;
  std::vector<uint64_t> sums_;
  std::vector<uint64_t> counts_;
  std::vector<uint32_t> runEnds_;  // past the last source column of each
};

// Gives an empty reference when Create fails.
StdRef<IRasterImage> NewRgbImage(uint32_t width, uint32_t height) {
  auto image = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  if (image->Create(width, height, 24, nullptr) != kRasterOk) return {};
  return image;
}

struct JpegErrors {
  // Must stay the first member: libjpeg keeps only a pointer to pub, and JpegErrorExit casts it
  // back to the whole struct.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  // libjpeg requires error_exit not to return, so control goes back to the setjmp in
  // JpegThumbnailSteps.
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Replaces libjpeg's default, which prints messages to stderr.
void JpegSilent(j_common_ptr) {}

// The decoder and everything it fills live in the caller's frame: the
// function that calls setjmp keeps only plain values, so a longjmp out of
// libjpeg leaves every owner intact for its destructor.
struct JpegThumbState {
  jpeg_decompress_struct info{};
  JpegErrors err{};
  // Set only after jpeg_create_decompress has returned, so the destructor does not pass libjpeg a
  // struct it never set up.
  bool created = false;
  std::vector<uint8_t> row;
  StdRef<IRasterImage> image;
  std::unique_ptr<CBoxShrinker> shrinker;
  ~JpegThumbState() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// Decodes at the largest DCT reduction (1/8 at most) that still covers the
// thumbnail, then averages down.
int JpegThumbnailSteps(JpegThumbState& s, const std::vector<uint8_t>& bytes, uint32_t maxW,
                       uint32_t maxH) {
  // The error manager has to be in place before the decompressor is created, since creation itself
  // can report an error.
  s.info.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = JpegErrorExit;
  s.err.pub.output_message = JpegSilent;
  // Must come before the first libjpeg call that can fail; later errors from the library come back
  // here as a non-zero result.
  if (setjmp(s.err.jump)) return kCodecCorrupt;
  jpeg_create_decompress(&s.info);
  s.created = true;
  // libjpeg reads straight from this buffer without copying it, so bytes must outlive the
  // decoding.
  jpeg_mem_src(&s.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) return kCodecCorrupt;
  const uint32_t w = s.info.image_width, h = s.info.image_height;
  if (w == 0 || h == 0 || w > kMaxRasterDimension || h > kMaxRasterDimension) return kCodecTooLarge;
  // libjpeg offers no conversion from these colour spaces to the RGB output requested below.
  if (s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK)
    return kCodecUnsupported;
  uint32_t tw = 0, th = 0;
  FitThumbnailSize(w, h, maxW, maxH, &tw, &th);
  // Starts at the strongest reduction and backs off. For 1000 x 800 into 200 x 200 the thumbnail
  // is 200 x 160: an eighth gives only 125 columns, a quarter gives 250 x 200 and is taken.
  unsigned denom = 8;
  while (denom > 1 && (w / denom < tw || h / denom < th)) denom /= 2;
  s.info.scale_num = 1;
  s.info.scale_denom = denom;
  s.info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&s.info);
  const uint32_t sw = s.info.output_width, sh = s.info.output_height;
  // Fitted again because libjpeg rounds the reduced sides up, which can shift the proportion
  // slightly. The shrinker must be given the real decoded size.
  FitThumbnailSize(sw, sh, maxW, maxH, &tw, &th);
  s.image = NewRgbImage(tw, th);
  if (!s.image) return kCodecOutOfMemory;
  s.shrinker = std::make_unique<CBoxShrinker>(sw, sh, tw, th);
  s.row.resize(size_t{sw} * 3);
  for (uint32_t y = 0; y < sh; ++y) {
    JSAMPROW p = s.row.data();
    if (jpeg_read_scanlines(&s.info, &p, 1) != 1) return kCodecCorrupt;
    s.shrinker->AddRow(y, s.row.data(), s.image.get());
  }
  jpeg_finish_decompress(&s.info);
  return kCodecOk;
}

// Fitted to the upright picture, then turned as the file's EXIF says.
int JpegThumbnail(const std::vector<uint8_t>& bytes, uint32_t maxW, uint32_t maxH,
                  StdRef<IRasterImage>& out) {
  const int orientation = JpegOrientation(bytes);
  const bool swap = OrientationSwapsSides(orientation);
  JpegThumbState s;
  // The limits apply to the upright picture, so they are exchanged when turning swaps the sides. A
  // stored 4000 x 3000 picture with limits 100 x 200 is fitted into 200 x 100, becoming 133 x 100,
  // and ends as 100 x 133.
  const int rc = JpegThumbnailSteps(s, bytes, swap ? maxH : maxW, swap ? maxW : maxH);
  if (rc != kCodecOk) return rc;
  if (orientation == 1) {
    out = std::move(s.image);
    return kCodecOk;
  }
  TRasterRows stored;
  if (s.image->GetRows(&stored) != kRasterOk || !stored.data) return kCodecCorrupt;
  auto upright =
      NewRgbImage(swap ? stored.height : stored.width, swap ? stored.width : stored.height);
  TRasterRows rows;
  if (!upright || upright->GetRows(&rows) != kRasterOk) return kCodecOutOfMemory;
  // Turning after shrinking means only the thumbnail's pixels have to be moved.
  OrientRows(stored.data, stored.stride, stored.width, stored.height, 24, orientation, rows.data,
             rows.stride);
  out = std::move(upright);
  return kCodecOk;
}

// The first source row of destination row d: rows y with y * dstH / srcH
// == d make it.
uint32_t FirstSourceRow(uint32_t d, uint32_t srcH, uint32_t dstH) {
  // Division rounded up, the counterpart of the rounding down in AddRow. For 5 rows onto 2, row 1
  // starts at (1 * 5 + 1) / 2 = 3.
  return static_cast<uint32_t>((uint64_t{d} * srcH + dstH - 1) / dstH);
}

// The box averages of an image's pixels, bands of thumbnail rows on all
// cores; 24-bit rows are read in place.
int RasterThumbnail(IRasterImage* full, uint32_t maxW, uint32_t maxH, StdRef<IRasterImage>& out) {
  TRasterRows rows;
  if (full->GetRows(&rows) != kRasterOk || !rows.data) return kCodecCorrupt;
  uint32_t tw = 0, th = 0;
  FitThumbnailSize(rows.width, rows.height, maxW, maxH, &tw, &th);
  auto image = NewRgbImage(tw, th);
  if (!image) return kCodecOutOfMemory;
  const CRasterSampler sampler(rows);
  // Bands are cut at destination rows, so no two of them add to or write the same row.
  ForRowBands(th, rows.stride * rows.height, [&](uint32_t d0, uint32_t d1) {
    // Each band has its own sums, because a shrinker shared between threads would mix their rows.
    CBoxShrinker shrinker(rows.width, rows.height, tw, th);
    // Left empty for 24-bit images, whose rows go to the shrinker directly; other depths are
    // converted to R,G,B here first.
    std::vector<uint8_t> rgb(rows.bitsPerPixel == 24 ? 0 : size_t{rows.width} * 3);
    const uint32_t end = d1 == th ? rows.height : FirstSourceRow(d1, rows.height, th);
    for (uint32_t y = FirstSourceRow(d0, rows.height, th); y < end; ++y) {
      if (rows.bitsPerPixel == 24) {
        shrinker.AddRow(y, rows.Row(y).data(), image.get());
        continue;
      }
      for (uint32_t x = 0; x < rows.width; ++x) sampler.Pixel(x, y, &rgb[size_t{x} * 3]);
      shrinker.AddRow(y, rgb.data(), image.get());
    }
  });
  out = std::move(image);
  return kCodecOk;
}

int DecodedThumbnail(IImageFileReader* reader, const char16_t* fileName, uint32_t maxW,
                     uint32_t maxH, StdRef<IRasterImage>& out) {
  auto full = StdRef<IRasterImage>::Adopt(new IRfRasterImageImp());
  // The reader's error code is passed on unchanged.
  if (int rc = reader->ReadFromFile(fileName, full.get())) return rc;
  return RasterThumbnail(full.get(), maxW, maxH, out);
}

}  // namespace

// Never enlarges: each side starts at the smaller of picture and limit. For 300 x 200 into 100 x
// 100, 300 * 100 exceeds 200 * 100, so the width limits and the height becomes (200 * 100 + 150) /
// 300 = 67. Very long pictures could round to 0, so both sides are raised to at least 1.
void FitThumbnailSize(uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight,
                      uint32_t* outWidth, uint32_t* outHeight) {
  uint64_t w = std::min(width, maxWidth), h = std::min(height, maxHeight);
  // Keep the proportion: the limiting side decides the other one.
  if (uint64_t{width} * h > uint64_t{height} * w)
    h = (uint64_t{height} * w + width / 2) / std::max<uint32_t>(width, 1);
  else
    w = (uint64_t{width} * h + height / 2) / std::max<uint32_t>(height, 1);
  *outWidth = static_cast<uint32_t>(std::max<uint64_t>(w, 1));
  *outHeight = static_cast<uint32_t>(std::max<uint64_t>(h, 1));
}

int GetImageFileInfo(const char16_t* fileName, RXL_IMGINFO* info, bool upright) {
  auto reader = NewReader();
  if (!reader) return kCodecOutOfMemory;
  return reader->ReadInfo(fileName, info, upright);
}

int LoadThumbnail(const char16_t* fileName, uint32_t maxWidth, uint32_t maxHeight,
                  uint32_t bitsPerPixel, IRasterImage** thumbnail) {
  if (!thumbnail) return kCodecBadArgument;
  *thumbnail = nullptr;
  // Runs after the output was set to null, so the caller finds null on every later failure.
  if (!fileName || !*fileName || maxWidth == 0 || maxHeight == 0 || bitsPerPixel != 24)
    return kCodecBadArgument;
  const std::filesystem::path path{std::u16string(fileName)};
  std::error_code ec;
  // The size is asked for before anything is read, so a file above the limit costs no memory.
  const uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return kImgIOReadFailed;
  if (size > kMaxThumbnailFileBytes) return kCodecTooLarge;
  std::vector<uint8_t> head(64);
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return kImgIOReadFailed;
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
  }
  StdRef<IRasterImage> image;
  int rc = 0;
  if (RecogniseFormat(head) == kImgFormatJpeg) {
    std::vector<uint8_t> bytes(size);
    std::ifstream in(path, std::ios::binary);
    // A short read fails too, for instance when the file has shrunk since its size was taken.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
      return kImgIOReadFailed;
    rc = JpegThumbnail(bytes, maxWidth, maxHeight, image);
  } else {
    auto reader = NewReader();
    if (!reader) return kCodecOutOfMemory;
    rc = DecodedThumbnail(reader.get(), fileName, maxWidth, maxHeight, image);
  }
  // The image goes to the caller only past this point; detach then hands over the reference, which
  // the caller must release.
  if (rc) return rc;
  *thumbnail = image.detach();
  return kCodecOk;
}

// Works on the pixels as they stand and applies no orientation.
int MakeThumbnail(IRasterImage* image, uint32_t maxWidth, uint32_t maxHeight, uint32_t bitsPerPixel,
                  IRasterImage** thumbnail) {
  if (!thumbnail) return kCodecBadArgument;
  *thumbnail = nullptr;
  if (!image || maxWidth == 0 || maxHeight == 0 || bitsPerPixel != 24) return kCodecBadArgument;
  StdRef<IRasterImage> made;
  if (int rc = RasterThumbnail(image, maxWidth, maxHeight, made)) return rc;
  *thumbnail = made.detach();
  return kCodecOk;
}

}  // namespace Rasfil
