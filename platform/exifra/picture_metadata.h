#pragma once
// The metadata of a picture file (EXIF, IPTC, XMP, ICC profile, comment),
// read before the program rewrites the picture and put into the rewritten
// file, brought up to date for its new pixels.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace Exifra {

class TPictureMetadata;

struct TPictureMetadataDeleter {
  void operator()(TPictureMetadata* m) const;
};
using TPictureMetadataPtr = std::unique_ptr<TPictureMetadata, TPictureMetadataDeleter>;

// The file's metadata; null when it holds none, or none that can be read.
TPictureMetadataPtr ReadPictureMetadata(const std::filesystem::path& file);

// The new pixels: the picture as the program shows it (upright by the old
// file's orientation), turned a quarter or cut to a rectangle, written
// upright.
struct TPictureRewrite {
  uint32_t width = 0;
  uint32_t height = 0;
};

inline constexpr int kMetadataPut = 0;
inline constexpr int kMetadataNotTaken = 1;  // the new file's format holds none
inline constexpr int kMetadataFailed = 2;    // the new file could not be read or written

// The bytes of a file just written with the new pixels, with the metadata
// put in: the orientation normal; the pixel counts, the 35 mm equivalent
// (the new frame's, the lens and the sensor being the shot's) and, after
// a quarter turn, the resolutions across and along brought up to date; the
// embedded preview and the subject's pixel position, which show the old
// pixels, left out; an ICC profile kept where the new pixels are of its
// colour space. Bytes not taken stay as they were; failed, they may be
// gone.
int PutPictureMetadata(const TPictureMetadata& metadata, const TPictureRewrite& rewrite,
                       std::vector<uint8_t>* bytes);

}  // namespace Exifra
