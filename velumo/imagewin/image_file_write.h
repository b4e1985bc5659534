#pragma once
// The raster of an image window written over the image's own file, in the
// format the file has. The bytes go to a temporary file beside it that is
// renamed over the file once complete: a failed write leaves the old file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/imarex/raster_geometry.h"

namespace VelumoLib {
class IVelumoImage;
}

namespace velumo {

// The image's file name; empty when it has none.
std::filesystem::path ImageFilePath(VelumoLib::IVelumoImage* image);

// 0 when the raster is in the file; else the writer's failure code (2 for
// an image without a file name or a raster missing), and in `why` the
// system's reason when it refused the write.
int WriteRasterOverImageFile(const std::filesystem::path& file, Imarex::IRasterImage* raster,
                             std::error_code* why = nullptr);
// The same into `file` in the format `formatOf` has.
int WriteRasterInFormatOf(const std::filesystem::path& formatOf, const std::filesystem::path& file,
                          Imarex::IRasterImage* raster, std::error_code* why = nullptr);

// How the new pixels came from the old file's: the picture as shown cut to
// `rect` (when `cut`), then turned a quarter (+1 clockwise, -1 the other
// way, 0 not).
struct TImageRewrite {
  bool cut = false;
  Imarex::TPixelRect rect;
  int turn = 0;
  // The user chose to have a JPEG coded again (its edge kept): not said
  // again.
  bool codingAgainChosen = false;
};

// A new file for an image, made in memory before anything is written.
struct TNewImageFile {
  std::vector<std::uint8_t> bytes;
  // A JPEG's coded blocks moved as they were, never coded again.
  bool blocksKept = false;
  // A JPEG turned or cut whose blocks could not move: its picture coded
  // again (with its own sampling and quantisation where it can be); and
  // whether its CMYK inks became RGB colours.
  bool codedAgain = false;
  bool inksLost = false;
  // The old file's metadata the new one cannot hold, one item each.
  std::vector<std::string> lost;
  // What the metadata library warned of reading the old file, one warning
  // each.
  std::vector<std::string> warnings;
};

// The raster in the format of the old file, its metadata carried; for a
// JPEG turned or cut as `how` says, its blocks moved without being coded
// again wherever they can be. 0 when made.
int MakeNewImageFile(const std::filesystem::path& old, Imarex::IRasterImage* raster,
                     const TImageRewrite& how, TNewImageFile* made, std::error_code* why);
// The bytes over `file`, through a temporary file beside it.
int WriteNewImageFile(const std::filesystem::path& file, const TNewImageFile& made,
                      std::error_code* why);

// A quarter turn of the JPEG picture `file`, as shown: whether its blocks
// can move without being coded again, and whether only without the pixels
// of its edge that do not fill a whole block; `kept` is then the part of
// the picture as shown that they keep (the whole picture where nothing is
// cut).
struct TBlockTurn {
  bool blocks = false;
  bool edgeCut = false;
  Imarex::TPixelRect kept;
  std::uint32_t width = 0, height = 0;  // the picture as shown
};
TBlockTurn BlockTurnOf(const std::filesystem::path& file, int turn);

// What the image file holds that a new file of its format made from the
// raster cannot: pages after the first, samples finer than 8 bits.
struct TFileHolds {
  std::uint32_t pages = 1;
  int bitsPerSample = 8;
  // Reduced-resolution pages (they would show the old picture), left out;
  // pages past the last a TIFF can be given, lost.
  std::uint32_t previews = 0;
  bool pagesBeyond = false;
};
TFileHolds UncarriedOf(const std::filesystem::path& file);

}  // namespace velumo
