/*
 * Resets the answer to one page of 8 bits, then lets the check for the given format fill it in
 * from the file's bytes. Formats other than PNG and TIFF keep those defaults and succeed unread.
 */
#include "platform/imarex/codecs/file_holds.h"

#include <algorithm>
#include <iterator>

#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/codec_internal.h"

namespace Imarex {

namespace {

// The bit depth of the IHDR chunk, which follows the signature.
bool PngHolds(std::span<const uint8_t> data, FileHolds* holds) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (data.size() < 33 || !std::equal(std::begin(kSignature), std::end(kSignature), data.begin()) ||
      data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R')
    return false;
  holds->pages = 1;
  // Byte 24 comes after 8 of signature, 4 of length, 4 of type, 4 of width and 4 of height.
  holds->bitsPerSample = data[24];
  return true;
}

}  // namespace

bool ProbeFileHolds(int format, std::span<const uint8_t> data, FileHolds* holds) {
  *holds = {};
  switch (format) {
    case kImgFormatPng:
      return PngHolds(data, holds);
    case kImgFormatTiff:
      return CodecDetail::TiffHolds(data, holds);
    default:
      return true;
  }
}

}  // namespace Imarex
