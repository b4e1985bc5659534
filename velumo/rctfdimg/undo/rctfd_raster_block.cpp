/*
 * Keeps full-width rows of a raster, with its palette and dimensions, as a block that can be
 * turned into bytes and back. Take fills the block from an image and Encode writes it out. Decode
 * rebuilds it from those bytes, after which PasteInto overwrites the same rows of a matching
 * raster, or MakeImage makes a new one. These share the block's fields, so Take or Decode must
 * have succeeded first.
 */
#include "velumo/rctfdimg/undo/rctfd_raster_block.h"

#include <algorithm>
#include <cstring>

#include "platform/imarex/raster_image_imp.h"

namespace velumo {

namespace {

constexpr std::size_t kHeadWords = 9;  // info (5), first row, rows, palette count, reserved

// Lowest byte first whatever the machine's byte order, as Get expects: 0x01020304 goes out as 04
// 03 02 01.
void Put(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t Get(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

}  // namespace

bool TRctfdRasterBlock::Take(Imarex::IRasterImage* image, const Kartex::T_IRECT2D* rect) {
  Imarex::TRasterRows r;
  if (!image || image->GetInfo(&info) != 0 || image->GetRows(&r) != 0 || r.height == 0)
    return false;
  std::int64_t top = 0, bottom = std::int64_t(r.height) - 1;
  if (rect) {
    // Only the vertical extent counts; the edges may come in either order and the bottom row is
    // included. With 100 rows, edges 120 and 90 give rows 90 to 99, so 10 rows.
    top = std::max<std::int64_t>(0, std::min(rect->top, rect->bottom));
    bottom = std::min<std::int64_t>(bottom, std::max(rect->top, rect->bottom));
    if (top > bottom) return false;
  }
  firstRow = std::uint32_t(top);
  rows = std::uint32_t(bottom - top + 1);
  palette.clear();
  for (const Imarex::PaletteEntry& e : r.palette) palette.push_back(Imarex::PaletteEntryToColor(e));
  pixels.assign(r.data + firstRow * r.stride, r.data + (firstRow + rows) * r.stride);
  return true;
}

std::vector<std::uint8_t> TRctfdRasterBlock::Encode() const {
  std::vector<std::uint8_t> out;
  out.reserve(kHeadWords * 4 + palette.size() * 4 + pixels.size());
  for (std::uint32_t v : {info.width, info.height, info.bitsPerPixel, info.resolutionX,
                          info.resolutionY, firstRow, rows, std::uint32_t(palette.size()), 0u})
    Put(out, v);
  for (std::uint32_t c : palette) Put(out, c);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

bool TRctfdRasterBlock::Decode(const std::uint8_t* data, std::size_t size) {
  if (size < kHeadWords * 4) return false;
  std::uint32_t w[kHeadWords];
  for (std::size_t i = 0; i < kHeadWords; ++i) w[i] = Get(data + 4 * i);
  info = {w[0], w[1], w[2], w[3], w[4]};
  firstRow = w[5];
  rows = w[6];
  const std::uint64_t colours = w[7];
  std::uint64_t stride = 0, bytes = 0;
  // The sum is taken in 64 bits so that a huge firstRow cannot wrap past the height check. The
  // layout is computed for the stored rows, not the full height.
  if (colours > 256 || rows == 0 || std::uint64_t(firstRow) + rows > info.height ||
      !Imarex::ComputeRasterLayout(info.width, rows, info.bitsPerPixel, &stride, &bytes))
    return false;
  const std::uint64_t head = kHeadWords * 4 + colours * 4;
  // The size must match exactly: with 256 colours the pixels start at byte 36 + 1024 = 1060. On
  // failure the header fields are already overwritten.
  if (head + bytes != size) return false;
  palette.resize(colours);
  for (std::size_t i = 0; i < colours; ++i) palette[i] = Get(data + kHeadWords * 4 + 4 * i);
  pixels.assign(data + head, data + size);
  return true;
}

Fondix::StdRef<Imarex::IRasterImage> TRctfdRasterBlock::MakeImage() const {
  // A block of only some rows cannot fill a new image, so the answer is then empty.
  if (firstRow != 0 || rows != info.height) return {};
  auto image = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  if (image->Create(info.width, info.height, info.bitsPerPixel,
                    std::span<const std::uint32_t>(palette)) != 0 ||
      !PasteInto(image.get()))
    return {};
  image->SetResolutionX(info.resolutionX);
  image->SetResolutionY(info.resolutionY);
  return image;
}

bool TRctfdRasterBlock::PasteInto(Imarex::IRasterImage* image) const {
  Imarex::TRasterRows r;
  // Equal strides are needed because the rows are copied in one piece. Only pixels are written;
  // the target keeps its palette and resolution.
  if (!image || image->GetRows(&r) != 0 || r.width != info.width || r.height != info.height ||
      r.bitsPerPixel != info.bitsPerPixel || pixels.size() != r.stride * rows)
    return false;
  std::memcpy(r.data + firstRow * r.stride, pixels.data(), pixels.size());
  return true;
}

}  // namespace velumo
