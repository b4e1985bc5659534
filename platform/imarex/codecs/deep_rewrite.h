#pragma once
// A picture file whose samples are finer than the 8 bits the codecs read
// into a raster, turned or cut at its own depth (a PNG or TIFF of 16 bits a
// sample); and the pages of a TIFF after the first, carried as they are.
#include <cstdint>
#include <span>
#include <vector>

namespace Imarex {

// The picture as shown (upright by its orientation) cut to the rectangle
// (right and bottom exclusive) when `cut`, then turned a quarter: +1
// clockwise, -1 the other way, 0 not.
struct DeepChange {
  bool cut = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int turn = 0;
};

// The new file, its rows upright: the same colour type and depth, its
// resolution (swapped by a turn), transparency, gamma, chromaticities,
// significant bits and background kept; metadata chunks (EXIF, XMP, text,
// profile) left to the metadata writer. kCodecUnsupported for a file that
// is not such a file, kCodecBadArgument for a rectangle off the picture.
// A TIFF: its first page only, with its own tags (compression, predictor,
// extra samples, colour map, profile); kCodecUnsupported for one coded as
// JPEG or of separate planes.
int RewriteDeep(int format, std::span<const uint8_t> file, const DeepChange& change,
                std::vector<uint8_t>* out);

// What of a TIFF the functions here carry: its first page at its depth
// (not one in YCbCr of finer chroma, nor one whose strips lie past the
// file's end), its other pages; and what they leave out: the smaller
// copies of a page (reduced-resolution pages, which show the old pixels),
// the pages past the 65,535th.
struct TiffCarry {
  bool firstPage = false;
  bool otherPages = false;
  uint32_t previews = 0;
  bool pagesBeyond = false;
};
TiffCarry TiffCarriable(std::span<const uint8_t> file);

// The pages of `old` after its first appended to `fresh`, a TIFF of one
// page, as they are: their samples, layout and tags (descriptions, names,
// the artist, white point and primaries), recoded losslessly; reduced-
// resolution pages left out. A strip or tile past the file's end, or
// claiming more samples than its bytes can give, is refused before
// anything is allocated for it.
int AppendTiffPages(std::span<const uint8_t> old, std::vector<uint8_t>* fresh);

}  // namespace Imarex
