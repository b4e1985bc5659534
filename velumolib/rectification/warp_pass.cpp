/*
 * Prepares a resampling pass and does its upkeep. The free functions read the source's properties,
 * create or keep the destination and size the rectification grid. CWarpPass::Open then begins
 * access to both images, picks the kernel and fills the row description it reads from, and Close
 * ends that access. The remaining methods serve a pass that advances by destination columns:
 * fetching source lines ahead, clearing what a stopped pass left, and finding the next column to
 * report. Functions that can fail return 0 on success and otherwise an error code, mostly passed
 * on unchanged from the image or grid.
 */
#include "velumolib/rectification/warp_pass.h"

#include <cstring>

#include "velumolib/rectification/photo_resolution.h"

namespace VelumoLib {

namespace {

// Shrinking is tried only from this width upwards: 320 may still become 304, but 304 is not
// reduced further.
constexpr uint32_t kShrinkFloor = 320;

}  // namespace

// Fills info step by step and stops at the first failing query, so after an error its contents are
// only partly set.
unsigned ReadWarpSource(Imarex::IRasterImage* src, TWarpSourceInfo* info) {
  if (int r = src->GetSize(&info->width, &info->height)) return static_cast<unsigned>(r);
  if (int r = src->GetBitsPerPixel(&info->bitsPerPixel)) return static_cast<unsigned>(r);
  if (int r = src->GetResolutionX(&info->dpiX)) return static_cast<unsigned>(r);
  if (int r = src->GetResolutionY(&info->dpiY)) return static_cast<unsigned>(r);
  info->dpiX = std::max(info->dpiX, kLeastNamedResolution);
  info->dpiY = std::max(info->dpiY, kLeastNamedResolution);
  info->palette.clear();
  info->createFormat = info->bitsPerPixel;
  if (info->bitsPerPixel <= 8) {
    // One entry per possible index: 2 for 1 bit, 16 for 4 bits, 256 for 8 bits.
    info->palette.resize(size_t{1} << info->bitsPerPixel);
    for (uint32_t i = 0; i < info->palette.size(); ++i)
      if (int r = src->GetPaletteEntry(i, &info->palette[i])) return static_cast<unsigned>(r);
    info->createFormat = Imarex::kFormatResampled;
  }
  return 0;
}

// A failing query counts as a mismatch, which makes CreateWarpDestination create the image anew
// rather than report the error.
bool HasSizeAndDepth(Imarex::IRasterImage* image, uint32_t width, uint32_t height,
                     uint32_t bitsPerPixel) {
  uint32_t w = 0, h = 0, bits = 0;
  return image->GetSize(&w, &h) == 0 && w == width && h == height &&
         image->GetBitsPerPixel(&bits) == 0 && bits == bitsPerPixel;
}

// Width and height are both input and output; they are written back only when a creation succeeds,
// so the caller must use the returned size.
unsigned CreateWarpDestination(Imarex::IRasterImage* dst, const TWarpSourceInfo& info,
                               uint32_t* width, uint32_t* height, bool shrink, bool* kept) {
  uint32_t w = *width, h = *height;
  // Such a destination is kept as it is, not cleared: the pass writes every
  // pixel, and a stopped pass clears the ones it did not reach.
  *kept = (info.createFormat == 24 || info.createFormat == 32) &&
          HasSizeAndDepth(dst, w, h, info.createFormat);
  if (*kept) return 0;
  int r = dst->Create(w, h, info.createFormat, info.palette);
  // Each failure takes 5 percent off the width and derives the height from the previous aspect:
  // 1000 x 500 becomes 950 x 475, then 903 x 452. The test on h keeps the division defined.
  while (r != 0 && shrink && w >= kShrinkFloor && h > 0) {
    const double aspect = static_cast<double>(w) / h;
    w = static_cast<uint32_t>(std::floor(w * 0.95 + 0.5));
    h = static_cast<uint32_t>(std::floor(w / aspect + 0.5));
    // A very flat image can round to no rows. r still holds the last failure, which is then
    // returned.
    if (h == 0) break;
    r = dst->Create(w, h, info.createFormat, info.palette);
  }
  if (r != 0) return static_cast<unsigned>(r);
  *width = w;
  *height = h;
  return 0;
}

unsigned SetupRectificationGrid(Imarex::IRasterImage* src, IVelumoRectificationGridFrame* grid,
                                T_POINT2D centre, double scaleX, double scaleY,
                                int32_t maxEnlargement) {
  uint32_t width = 0, height = 0, bits = 0, dpiX = 0, dpiY = 0;
  if (int r = src->GetSize(&width, &height)) return static_cast<unsigned>(r);
  if (int r = src->GetBitsPerPixel(&bits)) return static_cast<unsigned>(r);
  if (int r = src->GetResolutionX(&dpiX)) return static_cast<unsigned>(r);
  if (int r = src->GetResolutionY(&dpiY)) return static_cast<unsigned>(r);
  // The photograph's pixel size on the image plane, also where the file
  // names no resolution; the destination keeps the file's.
  const TPhotoResolution photo = VelumoPhotoResolution(width, height, dpiX, dpiY);
  // Raised only after VelumoPhotoResolution has seen the file's own values.
  dpiX = std::max(dpiX, kLeastNamedResolution);
  dpiY = std::max(dpiY, kLeastNamedResolution);
  grid->SetSourceImageDims(width, height);
  grid->SetSourceImageDPI(photo.x, photo.y);
  grid->SetSourceImageCenter(&centre);
  // The first Prepare works out the destination size itself; it is read back below to test the
  // enlargement.
  grid->SetDestinationImageDims(kGridAutomaticSize, kGridAutomaticSize);
  grid->SetDestinationImageDPI(dpiX, dpiY);
  grid->SetDestinationImageCenter(&centre);
  grid->SetScaleCorrections(scaleX, scaleY);
  if (unsigned r = grid->Prepare()) return r;
  uint32_t dstWidth = 0, dstHeight = 0;
  grid->GetDestinationImageDims(&dstWidth, &dstHeight);
  // One side over the limit is enough. The quotient is taken in doubles: 3500 over 1000 is 3.5 and
  // exceeds a limit of 3, where integer division would give 3 and pass.
  if (maxEnlargement < static_cast<double>(dstWidth) / width ||
      maxEnlargement < static_cast<double>(dstHeight) / height) {
    grid->SetDestinationImageDims(width, height);
    // The grid was prepared for the automatic size, so it has to be prepared again for the new
    // one.
    if (unsigned r = grid->Prepare()) return r;
  }
  return 0;
}

// Copies the pointer, not the pixels, so the rows must stay accessible while the kernel runs. The
// background is left for the caller to set.
void SetWarpSource(const Imarex::TRasterRows& rows, TWarpSourceRows* source) {
  source->data = rows.data;
  source->stride = rows.stride;
  source->width = rows.width;
  source->height = rows.height;
  source->bitsPerPixel = rows.bitsPerPixel;
  // Cleared first, so that indices beyond a short palette read as black and not as entries of an
  // earlier source.
  source->palette = {};
  for (size_t i = 0; i < rows.palette.size() && i < source->palette.size(); ++i)
    source->palette[i] = {rows.palette[i].r, rows.palette[i].g, rows.palette[i].b, 0};
}

// An error return may leave one or both images in access; the flags record which, and Close ends
// exactly those.
unsigned CWarpPass::Open(Imarex::IRasterImage* src, Imarex::IRasterImage* dst,
                         const TWarpPassOptions& options) {
  options_ = options;
  Imarex::TRasterRows srcRows;
  if (int r = src->BeginAccess()) return static_cast<unsigned>(r);
  src_ = src;
  srcOpen_ = true;
  if (int r = dst->BeginAccess()) return static_cast<unsigned>(r);
  dst_image_ = dst;
  dstOpen_ = true;
  if (int r = src->GetRows(&srcRows)) return static_cast<unsigned>(r);
  if (int r = dst->GetRows(&dst_)) return static_cast<unsigned>(r);
  kernel_ =
      SelectWarpKernel(srcRows.bitsPerPixel, dst_.bitsPerPixel, options.method, options.flipped);
  // Code 2 stands for a pair of formats without a kernel or an empty source.
  if (!kernel_ || srcRows.width == 0 || srcRows.height == 0) return 2;
  SetWarpSource(srcRows, &source_);
  // The lowest byte is red: 0x112233 gives R 0x33, G 0x22, B 0x11.
  source_.background[0] = static_cast<uint8_t>(options.background);
  source_.background[1] = static_cast<uint8_t>(options.background >> 8);
  source_.background[2] = static_cast<uint8_t>(options.background >> 16);
  // A callback answering 0 at the start marks the pass as stopped, yet Open still returns 0.
  if (options_.callback && options_.callback(0, 0, options_.user) == 0) stopped_ = true;
  return 0;
}

void CWarpPass::Close() {
  if (dstOpen_) dst_image_->EndAccess();
  if (srcOpen_) src_->EndAccess();
  // With the flags cleared, a second Close does nothing.
  dstOpen_ = srcOpen_ = false;
}

void CWarpPass::PrefetchSource(const double* sx, const double* sy, uint32_t n) const {
  // One position in sixteen: consecutive ones share their lines.
  constexpr uint32_t kStep = 16;
  // Rows needed around the one holding the position: for row 10, cubic reaches 9 to 12, bilinear
  // 10 and 11, nearest 10 alone.
  const int below = options_.method == 2 ? 2 : options_.method == 1 ? 1 : 0;
  const int above = options_.method == 2 ? 1 : 0;
  const double w = source_.width, h = source_.height;
  for (uint32_t i = 0; i < n; i += kStep) {
    const double x = sx[i], y = options_.flipped ? h - 1.0 - sy[i] : sy[i];
    // Written as a negated test so that NaN is skipped too; converting it to an integer below
    // would be undefined.
    if (!(x >= 0.0 && x < w && y >= 0.0 && y < h)) continue;
    const int64_t row = static_cast<int64_t>(y);
    // Multiplying before dividing finds the right byte for packed pixels as well: column 20 is
    // byte 2 at 1 bit and byte 60 at 24 bits.
    const uint8_t* p = source_.data + static_cast<uint64_t>(x) * source_.bitsPerPixel / 8;
    for (int64_t r = std::max<int64_t>(row - above, 0);
         r <= std::min<int64_t>(row + below, source_.height - 1); ++r)
      __builtin_prefetch(p + r * source_.stride);
  }
}

// Zeroes the columns from x to the right edge in all rows of a kept destination, which still holds
// its former pixels. In row 0 pixel x itself is spared if it was already written.
void CWarpPass::ClearUnreached(uint32_t x, bool firstPixelWritten) const {
  if (!options_.keptDestination) return;
  const uint32_t bytes = dst_.bitsPerPixel / 8;
  for (uint32_t y = 0; y < dst_.height; ++y) {
    const uint32_t from = y == 0 && firstPixelWritten ? x + 1 : x;
    // The test keeps the unsigned difference from wrapping: at the last column with its first
    // pixel written, from equals the width and row 0 has nothing to clear.
    if (from < dst_.width) std::memset(DstPixel(from, y), 0, size_t{dst_.width - from} * bytes);
  }
}

// Finds the first column from which progress exceeds the last reported value by more than the
// step, or the width if there is none. With last_ at 10 and a step of 5, that is the first column
// above 15 percent.
uint32_t CWarpPass::NextReport(uint32_t from) const {
  for (uint32_t x = from; x < dst_.width; ++x)
    if (Percent(x) - last_ > options_.progressStep) return x;
  return dst_.width;
}

}  // namespace VelumoLib
