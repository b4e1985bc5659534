/*
 * Converts raster rows of 1, 4, 8, 24 or 32 bits per pixel to RGB images and paints the part that
 * meets a target rectangle. SetRaster must come first; Draw then picks a level from the scale and
 * goes through DrawTiles or DrawLevel, which both end in Compose and differ only in where the
 * source pixels come from. TileAt and Level fill the shared caches on demand through
 * ConvertRasterRect. A change of image or version empties these caches, and Invalidate drops what
 * a changed region touches.
 */
#include "velumo/imagewin/raster_presenter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/imarex/raster_image.h"

namespace velumo {

namespace {

// Palette colours as 0xFFRRGGBB, missing entries black.
std::array<QRgb, 256> PaletteRgb(const Imarex::TRasterRows& rows) {
  std::array<QRgb, 256> lut;
  lut.fill(qRgb(0, 0, 0));
  for (std::size_t i = 0; i < rows.palette.size() && i < lut.size(); ++i)
    lut[i] = qRgb(rows.palette[i].r, rows.palette[i].g, rows.palette[i].b);
  // Without a palette the indices become an even grey ramp: with 4 bits n is 16, so index 5 gives
  // 5 * 255 / 15 = 85. Entries from n on stay black.
  if (rows.palette.empty() && rows.bitsPerPixel <= 8) {
    const int n = 1 << rows.bitsPerPixel;
    for (int i = 0; i < n; ++i) {
      const int v = i * 255 / (n - 1);
      lut[i] = qRgb(v, v, v);
    }
  }
  return lut;
}

// Expands w pixels of row y, from column x0 on, into out. Nothing is checked against the raster's
// size here: ConvertRasterRect clips the rectangle first, and out must hold w entries.
void ConvertRow(const Imarex::TRasterRows& rows, const std::array<QRgb, 256>& lut, int y, int x0,
                int w, QRgb* out) {
  // The product is taken in 64 bits, since the byte offset of a row in a large raster can pass 32
  // bits.
  const std::uint8_t* src = rows.data + std::uint64_t(y) * rows.stride;
  switch (rows.bitsPerPixel) {
    case 24:
      src += std::size_t(x0) * 3;
      for (int i = 0; i < w; ++i, src += 3) out[i] = qRgb(src[0], src[1], src[2]);
      break;
    case 32:
      src += std::size_t(x0) * 4;
      for (int i = 0; i < w; ++i, src += 4) out[i] = qRgb(src[0], src[1], src[2]);
      break;
    case 8:
      src += x0;
      for (int i = 0; i < w; ++i) out[i] = lut[src[i]];
      break;
    case 4:
      for (int i = 0; i < w; ++i) {
        const int x = x0 + i;
        // Two pixels share a byte, the left one in the high four bits: x = 5 reads the low half of
        // byte 2.
        out[i] = lut[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
      }
      break;
    case 1:
      for (int i = 0; i < w; ++i) {
        const int x = x0 + i;
        // The leftmost pixel of a byte is its top bit: x = 10 reads byte 1 shifted right by 5.
        out[i] = lut[(src[x >> 3] >> (7 - (x & 7))) & 1];
      }
      break;
    default:
      std::fill(out, out + w, qRgb(0, 0, 0));
  }
}

// Half-size image, each pixel the mean of 2 x 2 (edge pixels repeat).
QImage HalveImage(const QImage& src) {
  // Odd sizes round up, so 5 columns give 3, and the third averages column 4 with itself through
  // the min below.
  const int w = std::max(1, (src.width() + 1) / 2), h = std::max(1, (src.height() + 1) / 2);
  QImage out(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const auto* r0 = reinterpret_cast<const QRgb*>(src.constScanLine(2 * y));
    const auto* r1 =
        reinterpret_cast<const QRgb*>(src.constScanLine(std::min(2 * y + 1, src.height() - 1)));
    auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
    const int last = src.width() - 1;
    for (int x = 0; x < w; ++x) {
      const int a = 2 * x, b = std::min(2 * x + 1, last);
      const QRgb p0 = r0[a], p1 = r0[b], p2 = r1[a], p3 = r1[b];
      // The added 2 rounds to the nearest value: a channel sum of 7 gives 2, where a plain shift
      // would give 1.
      d[x] = qRgb((qRed(p0) + qRed(p1) + qRed(p2) + qRed(p3) + 2) >> 2,
                  (qGreen(p0) + qGreen(p1) + qGreen(p2) + qGreen(p3) + 2) >> 2,
                  (qBlue(p0) + qBlue(p1) + qBlue(p2) + qBlue(p3) + 2) >> 2);
    }
  }
  return out;
}

// The raster pixel whose device square holds the centre of device pixel d,
// kept inside [0, size).
int RasterIndexAt(double origin, double scale, int d, int size) {
  // With origin 10.3 and scale 2, device pixel 12 has its centre at 12.5 and shows floor(2.2 / 2)
  // = 1. The clamp catches rounding at the two ends of the span.
  const int i = static_cast<int>(std::floor((d + 0.5 - origin) / scale));
  return std::clamp(i, 0, size - 1);
}

// The device pixels [first, last) within [lo, hi) whose centres fall on the
// raster's pixels [0, size).
bool DeviceSpan(double origin, double scale, int lo, int hi, int size, int& first, int& last) {
  // Centre d + 0.5 lies in [origin, origin + size * scale).
  first = std::max(lo, static_cast<int>(std::ceil(origin - 0.5)));
  // With origin 10.3, scale 2 and size 3, the raster ends at 16.3; first is ceil(9.8) = 10 and
  // last is ceil(15.8) = 16, which leaves pixels 10 to 15.
  last = std::min(hi, static_cast<int>(std::ceil(origin + size * scale - 0.5)));
  return first < last;
}

}  // namespace

bool ConvertRasterRect(Imarex::IRasterImage& image, const QRect& rect, QImage& out) {
  Imarex::TRasterRows rows;
  if (image.GetRows(&rows) != 0 || !rows.data) return false;
  // The result has the size of the clipped rectangle, so tiles and bands at the right and bottom
  // edge come out smaller than asked for. When false is returned, out is left as it was.
  const QRect r = rect & QRect(0, 0, int(rows.width), int(rows.height));
  if (r.isEmpty()) return false;
  const auto lut = PaletteRgb(rows);
  out = QImage(r.size(), QImage::Format_RGB32);
  for (int y = 0; y < r.height(); ++y)
    ConvertRow(rows, lut, r.y() + y, r.x(), r.width(), reinterpret_cast<QRgb*>(out.scanLine(y)));
  return true;
}

int TRasterPresenter::LevelForScale(double scale) {
  int level = 0;
  // Each doubling stands for one halving of the picture: 0.2 goes to 0.4 and 0.8, which gives
  // level 2. The drawn level then has a scale from 0.5 up to, but not including, 1; the bound of
  // 30 ends the loop for scales near zero.
  for (double s = scale; s < 0.5 && level < 30; s *= 2) ++level;
  return level;
}

void TRasterPresenter::SetRaster(Imarex::IRasterImage* image, std::uint64_t version) {
  // The pixels themselves are not compared, so a change in place is seen only through a new
  // version or a call of Invalidate.
  if (image == image_ && version == version_) return;
  image_ = image;
  version_ = version;
  tiles_.clear();
  lru_.clear();
  levels_.clear();
  width_ = height_ = 0;
  if (image_) image_->GetSize(&width_, &height_);
}

void TRasterPresenter::Invalidate(const QRect& rasterRect) {
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    const QRect tileRect(it->first.tx * kTileSize, it->first.ty * kTileSize, kTileSize, kTileSize);
    if (tileRect.intersects(rasterRect)) {
      // The list entry goes first, while the tile that holds its iterator still exists. tiles_ and
      // lru_ must keep the same keys.
      lru_.erase(it->second.lru);
      it = tiles_.erase(it);
    } else {
      ++it;
    }
  }
  // All levels go, even for a small region, because each one is averaged from the one before; the
  // next zoomed-out draw builds them again from the raster.
  levels_.clear();
}

const QImage& TRasterPresenter::TileAt(std::int32_t tx, std::int32_t ty) {
  const TileKey key{tx, ty};
  if (auto it = tiles_.find(key); it != tiles_.end()) {
    // splice moves the node to the front without copying it, so the iterator kept in the tile
    // stays valid.
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    return it->second.image;
  }
  const std::size_t tileBytes = std::size_t(kTileSize) * kTileSize * 4;
  // Room is made before the new tile enters, and each tile counts as full size: 262144 bytes, so
  // the default budget holds 2048. With a budget below one tile the cache is emptied and the new
  // tile is still kept.
  while (!lru_.empty() && (tiles_.size() + 1) * tileBytes > budget_) {
    // The map entry is erased before pop_back, since the key passed here lives in the list node.
    tiles_.erase(lru_.back());
    lru_.pop_back();
  }
  Tile tile;
  ConvertRasterRect(*image_, QRect(tx * kTileSize, ty * kTileSize, kTileSize, kTileSize),
                    tile.image);
  ++tilesConverted_;
  lru_.push_front(key);
  tile.lru = lru_.begin();
  // The reference holds until the tile is evicted or dropped, which a later TileAt may do; Compose
  // finishes a block before it fetches the next.
  return tiles_.emplace(key, std::move(tile)).first->second.image;
}

const QImage& TRasterPresenter::Level(int level) {
  // Levels are built in order and kept, so asking for level 3 first also builds 1 and 2. level
  // must be at least 1.
  while (static_cast<int>(levels_.size()) < level) {
    if (levels_.empty()) {
      // Level 1 straight from the raster, a band of rows at a time, so the
      // full-size picture is never held converted.
      QImage half((width_ + 1) / 2, (height_ + 1) / 2, QImage::Format_RGB32);
      QImage band;
      // The band height must be even, so that no pair of rows is split between two bands and y / 2
      // is the exact target row.
      constexpr int kBand = 64;
      for (int y = 0; y < int(height_); y += kBand) {
        ConvertRasterRect(*image_, QRect(0, y, int(width_), kBand), band);
        const QImage small = HalveImage(band);
        QPainter p(&half);
        p.drawImage(QPoint(0, y / 2), small);
      }
      levels_.push_back(std::move(half));
    } else {
      levels_.push_back(HalveImage(levels_.back()));
    }
  }
  return levels_[level - 1];
}

// Each device pixel of the span shows the source pixel under its centre
// (per-column and per-row maps), one block of `block` x `block` source
// pixels at a time, so each tile is fetched once per draw.
template <class Fetch>
void TRasterPresenter::Compose(QPainter& painter, double originX, double originY, double scale,
                               const QRect& target, int width, int height, int block,
                               Fetch&& fetch) {
  int dx0, dx1, dy0, dy1;
  if (!DeviceSpan(originX, scale, target.left(), target.right() + 1, width, dx0, dx1) ||
      !DeviceSpan(originY, scale, target.top(), target.bottom() + 1, height, dy0, dy1))
    return;
  const int w = dx1 - dx0, h = dy1 - dy0;
  std::vector<int> column(static_cast<std::size_t>(w)), row(static_cast<std::size_t>(h));
  // The maps are computed once per column and row, which keeps the division out of the pixel loop.
  // With a positive scale they never decrease, so the pixels of one block form one run.
  for (int i = 0; i < w; ++i) column[i] = RasterIndexAt(originX, scale, dx0 + i, width);
  for (int j = 0; j < h; ++j) row[j] = RasterIndexAt(originY, scale, dy0 + j, height);
  QImage out(w, h, QImage::Format_RGB32);
  for (int j0 = 0; j0 < h;) {
    const int by = row[j0] / block;
    int j1 = j0;
    while (j1 < h && row[j1] / block == by) ++j1;
    for (int i0 = 0; i0 < w;) {
      const int bx = column[i0] / block;
      int i1 = i0;
      while (i1 < w && column[i1] / block == bx) ++i1;
      const QImage& source = fetch(bx, by);
      for (int j = j0; j < j1; ++j) {
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(j)) + i0;
        if (source.isNull()) {
          // Pixels that could not be read show the background.
          std::fill_n(dst, i1 - i0, qRgb(255, 255, 255));
          continue;
        }
        // When zoomed in, neighbouring device rows often show the same source row; the finished
        // row above is copied then. The test j > j0 also keeps row[j - 1] from being read at j =
        // 0.
        if (j > j0 && row[j] == row[j - 1]) {
          std::copy_n(reinterpret_cast<const QRgb*>(out.constScanLine(j - 1)) + i0, i1 - i0, dst);
          continue;
        }
        const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(row[j] - by * block));
        for (int i = i0; i < i1; ++i) *dst++ = src[column[i] - bx * block];
      }
      i0 = i1;
    }
    j0 = j1;
  }
  painter.drawImage(QPoint(dx0, dy0), out);
}

void TRasterPresenter::DrawTiles(QPainter& painter, double originX, double originY, double scale,
                                 const QRect& target) {
  // Neighbouring tiles meet exactly, and a partial repaint shows what a
  // full one does.
  Compose(painter, originX, originY, scale, target, int(width_), int(height_), kTileSize,
          [this](int tx, int ty) -> const QImage& { return TileAt(tx, ty); });
}

void TRasterPresenter::DrawLevel(QPainter& painter, int level, double originX, double originY,
                                 double scale, const QRect& target) {
  const QImage& img = Level(level);
  const double s = scale * double(1u << level);  // device pixels per level pixel
  // A block as large as the longer side puts each index in block 0, so Compose fetches the level
  // once.
  const int whole = std::max(img.width(), img.height());
  Compose(painter, originX, originY, s, target, img.width(), img.height(), whole,
          [&img](int, int) -> const QImage& { return img; });
}

void TRasterPresenter::Draw(QPainter& painter, double originX, double originY, double scale,
                            const QRect& target) {
  // Written as !(scale > 0), the test also turns away a NaN scale.
  if (!image_ || width_ == 0 || height_ == 0 || !(scale > 0) || target.isEmpty()) return;
  painter.save();
  // Intersecting keeps a clip the caller has already set, and restore brings it back after
  // drawing.
  painter.setClipRect(target, Qt::IntersectClip);
  const int level = std::min(LevelForScale(scale), 24);
  if (level == 0)
    DrawTiles(painter, originX, originY, scale, target);
  else
    DrawLevel(painter, level, originX, originY, scale, target);
  painter.restore();
}

}  // namespace velumo
