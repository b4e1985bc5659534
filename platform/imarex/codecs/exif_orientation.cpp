/*
 * Finds the EXIF orientation of a JPEG or PNG held in memory. The two file walkers step from
 * segment to segment or chunk to chunk until they meet an EXIF block, and hand it to
 * ExifBlockOrientation, which searches its first directory. Missing, cut off or malformed data
 * gives 1, the orientation that changes nothing, so callers get a value from 1 to 8 and no error.
 */
#include "platform/imarex/codecs/exif_orientation.h"

#include <cstring>

namespace Imarex {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kIfdEntryBytes = 12;

struct TByteOrder {
  bool little;
  uint16_t U16(const uint8_t* p) const {
    return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
  }
  uint32_t U32(const uint8_t* p) const {
    return little
               ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
               : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }
};

// PNG stores its chunk lengths most significant byte first.
uint32_t BigEndian32(const uint8_t* p) {
  return TByteOrder{false}.U32(p);
}

}  // namespace

// Offsets count from the block's first byte, where the byte order mark stands, so callers must
// strip any prefix before it.
int ExifBlockOrientation(std::span<const uint8_t> block) {
  if (block.size() < 8) return 1;
  const uint8_t* b = block.data();
  TByteOrder order{};
  if (b[0] == 'I' && b[1] == 'I')
    order.little = true;
  else if (b[0] == 'M' && b[1] == 'M')
    order.little = false;
  else
    return 1;
  if (order.U16(b + 2) != 42) return 1;
  const uint64_t ifd = order.U32(b + 4);
  // Leaves room for the two-byte entry count; the size is at least 8 here, so the subtraction
  // can't wrap.
  if (ifd > block.size() - 2) return 1;
  const uint64_t count = order.U16(b + ifd);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = ifd + 2 + i * kIfdEntryBytes;
    // The count comes from the file, so each entry is checked against the block before it is read.
    // With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22 and needs 34 bytes.
    if (at + kIfdEntryBytes > block.size()) return 1;
    const uint8_t* e = b + at;
    if (order.U16(e) != kOrientationTag) continue;
    if (order.U16(e + 2) != kTypeShort || order.U32(e + 4) != 1) return 1;
    // A single short is stored in the entry itself, in the first two bytes of its value field,
    // whichever the byte order.
    const uint16_t v = order.U16(e + 8);
    return v >= 1 && v <= 8 ? v : 1;
  }
  return 1;
}

int JpegOrientation(std::span<const uint8_t> file) {
  static constexpr uint8_t kExifHead[6] = {'E', 'x', 'i', 'f', 0, 0};
  const size_t n = file.size();
  if (n < 4 || file[0] != 0xFF || file[1] != 0xD8) return 1;
  size_t at = 2;
  while (at + 4 <= n) {
    if (file[at] != 0xFF) return 1;
    const uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return 1;  // no EXIF before the scan
    // These markers stand alone with no length field, so only their two bytes are skipped.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker: 16 means a body of 14 bytes, with
    // the next marker 18 bytes on.
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    if (length < 2 || at + 2 + length > n) return 1;
    const uint8_t* body = file.data() + at + 4;
    const size_t bodyBytes = length - 2;
    // Other data, such as XMP, also uses this marker, so the Exif prefix decides; a segment
    // without it is passed over.
    if (marker == 0xE1 && bodyBytes > sizeof kExifHead &&
        std::memcmp(body, kExifHead, sizeof kExifHead) == 0)
      return ExifBlockOrientation({body + sizeof kExifHead, bodyBytes - sizeof kExifHead});
    at += 2 + length;
  }
  return 1;
}

int PngOrientation(std::span<const uint8_t> file) {
  constexpr size_t kSignature = 8;
  const size_t n = file.size();
  size_t at = kSignature;
  while (at + 12 <= n) {
    const uint64_t length = BigEndian32(file.data() + at);
    const uint8_t* type = file.data() + at + 4;
    // A chunk is 12 bytes (length, type, checksum) plus its data. The loop condition keeps n - at
    // - 12 from wrapping. From offset 8, a chunk of 13 data bytes leads to 33.
    if (length > n - at - 12) return 1;
    if (std::memcmp(type, "eXIf", 4) == 0)
      return ExifBlockOrientation({file.data() + at + 8, size_t(length)});
    if (std::memcmp(type, "IEND", 4) == 0) return 1;
    at += 12 + size_t(length);
  }
  return 1;
}

}  // namespace Imarex
