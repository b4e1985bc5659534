#pragma once
// Draws a raster image into a painter at a scale, only the part that meets
// the painter's target rectangle.
//
// Full-resolution pixels are converted to QImage tiles of 256 x 256 on first
// use and kept in a least-recently-used cache; zoomed out, a half-size level
// (each pixel the mean of 2 x 2) is drawn instead, so no more than about
// two raster pixels are read per device pixel. Every device pixel shows the
// pixel under its centre: tiles meet without gaps or overlaps at any zoom,
// and a partial repaint matches a full one. Tiles and levels belong to
// one raster version: SetRaster with another version drops them.
#include <QImage>
#include <QRect>
#include <QRectF>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class QPainter;

namespace Imarex {
class IRasterImage;
}

namespace velumo {

class TRasterPresenter {
 public:
  static constexpr int kTileSize = 256;

  // The image is not kept alive; its owner calls SetRaster(nullptr, ..)
  // before freeing it. version changes whenever the pixels change.
  void SetRaster(Imarex::IRasterImage* image, std::uint64_t version);
  // Raster pixel (x, y) covers the device square from
  // originX + x * scale to originX + (x + 1) * scale. Only pixels meeting
  // target are drawn.
  void Draw(QPainter& painter, double originX, double originY, double scale, const QRect& target);
  // Drops cached tiles and levels of a region that changed in place.
  void Invalidate(const QRect& rasterRect);

  // Most tile bytes kept; older tiles are dropped past it.
  void SetCacheBudget(std::size_t bytes) { budget_ = bytes; }
  std::size_t TilesConverted() const { return tilesConverted_; }
  std::size_t CachedTileCount() const { return tiles_.size(); }
  // The level drawn at a scale: 0 at 0.5 or more, 1 below 0.5, ...
  static int LevelForScale(double scale);

 private:
  struct TileKey {
    std::int32_t tx, ty;
    bool operator==(const TileKey&) const = default;
  };
  struct TileKeyHash {
    std::size_t operator()(const TileKey& k) const {
      return std::hash<std::uint64_t>()(std::uint64_t(std::uint32_t(k.tx)) << 32 |
                                        std::uint32_t(k.ty));
    }
  };
  struct Tile {
    QImage image;
    std::list<TileKey>::iterator lru;
  };
  const QImage& TileAt(std::int32_t tx, std::int32_t ty);
  const QImage& Level(int level);
  void DrawTiles(QPainter& painter, double originX, double originY, double scale,
                 const QRect& target);
  void DrawLevel(QPainter& painter, int level, double originX, double originY, double scale,
                 const QRect& target);
  template <class Fetch>
  void Compose(QPainter& painter, double originX, double originY, double scale,
               const QRect& target, int width, int height, int block, Fetch&& fetch);

  Imarex::IRasterImage* image_ = nullptr;
  std::uint64_t version_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  std::unordered_map<TileKey, Tile, TileKeyHash> tiles_;
  std::list<TileKey> lru_;      // most recent first
  std::vector<QImage> levels_;  // levels_[i] is level i + 1
  std::size_t budget_ = std::size_t(512) << 20;
  std::size_t tilesConverted_ = 0;
};

// Converts a rectangle of a raster to 0xFFRRGGBB pixels; false without
// pixels or for a rectangle outside the raster.
bool ConvertRasterRect(Imarex::IRasterImage& image, const QRect& rect, QImage& out);

}  // namespace velumo
