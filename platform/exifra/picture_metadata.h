#pragma once
// The metadata of a picture file (EXIF, IPTC, XMP, ICC profile, comment),
// read before the program rewrites the picture and put into the rewritten
// file, brought up to date for its new pixels.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Exifra {

class TPictureMetadata;

struct TPictureMetadataDeleter {
  void operator()(TPictureMetadata* m) const;
};
using TPictureMetadataPtr = std::unique_ptr<TPictureMetadata, TPictureMetadataDeleter>;

// The file's metadata; null when it holds none, or none that can be read.
TPictureMetadataPtr ReadPictureMetadata(const std::filesystem::path& file);
// What exiv2 warned of while reading them (an entry pointing past its
// data, left out), one warning each, in its words.
std::vector<std::string> MetadataWarnings(const TPictureMetadata& metadata);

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
inline constexpr int kMetadataLost = 3;      // put, but without what `lost` names

// The bytes of a file just written with the new pixels, with the metadata
// put in: the orientation normal; the pixel counts, the 35 mm equivalent
// (the new frame's, the lens and the sensor being the shot's) and, after
// a quarter turn, the resolutions across and along brought up to date; the
// embedded preview and the subject's pixel position, which show the old
// pixels, left out; an ICC profile kept where the new pixels are of its
// colour space. Bytes not taken stay as they were; failed, they may be
// gone. The new file is read back: what it does not hold of what was put
// (an Exif field the writer left out, a packet past its segment's limit)
// is named in `lost`, one item each, by its key.
int PutPictureMetadata(const TPictureMetadata& metadata, const TPictureRewrite& rewrite,
                       std::vector<uint8_t>* bytes, std::vector<std::string>* lost = nullptr);

// JPEG: the APP and comment segments of the old file put into the new one
// (which holds its JFIF or Adobe header only), in their order and byte for
// byte, extended XMP included; the Exif segment and, where it says
// something that changed, the standard XMP packet brought up to date as
// above. The embedded previews of other segments (MPF) are left out; the
// colour profile where the new pixels are of another colour space
// (`samePixels` false: the pixels were coded again as RGB or grey), named.
// What cannot be carried is named in `lost` (kMetadataLost). `metadata`
// may be null for a file whose metadata exiv2 does not read.
int CarryJpegSegments(const TPictureMetadata* metadata, std::span<const uint8_t> old,
                      const TPictureRewrite& rewrite, bool samePixels, std::vector<uint8_t>* fresh,
                      std::vector<std::string>* lost);

// PNG: the text chunks of the old file (tEXt, zTXt, iTXt: a title, an
// author) that the metadata above does not stand for, put into the new one
// before its pixels, byte for byte.
void CarryPngText(std::span<const uint8_t> old, std::vector<uint8_t>* fresh);

}  // namespace Exifra
