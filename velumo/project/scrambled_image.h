#pragma once
// The program's own container for a picture only it reads back: a 48-byte
// masked header, then a PNG, JPEG or BMP file transformed byte by byte with
// a keystream. The keystream is an obfuscation, not encryption.
#include <cstdint>
#include <span>

#include "platform/flumex/streams.h"
#include "platform/imarex/raster_image.h"
#include "platform/rasfil/img_io_expert.h"

namespace velumo {

inline constexpr uint32_t kScrambledHeaderSize = 48;
inline constexpr uint32_t kScrambledChunkSize = 4096;

// Payload kinds as the header stores them.
inline constexpr uint32_t kScrambledPng = 0x83649F5A;
inline constexpr uint32_t kScrambledJpeg = 0x12F46738;
inline constexpr uint32_t kScrambledBmp = 0x26ED2E3A;

#pragma pack(push, 1)
struct ScrambledImageHeader {
  uint32_t CheckWords[8];
  uint32_t PayloadKey;
  uint32_t PayloadLength;
  uint32_t PayloadKind;
  uint32_t MaskWord;  // stored plain
};
#pragma pack(pop)
static_assert(sizeof(ScrambledImageHeader) == kScrambledHeaderSize);

// Writes the image as a container: the file is made complete beside the
// target and then takes its place, so an existing file survives a failure.
// 10 without a name or image, 2 for an unknown kind; otherwise the failing
// step's code. The expert is not needed.
uint32_t WriteScrambledImageFile(const char16_t* fileName, Imarex::IImgIOExpert* expert,
                                 Imarex::IRasterImage* image, uint32_t payloadKind);
// Reads a container into a new image the caller owns. 0 only for a readable
// container; 2 for any file that is not one (refused after its first 48
// bytes, nothing made), 10 for a missing argument, else the failing step's
// code. A payload longer than the file is refused before anything is read.
uint32_t ReadScrambledImageFile(const char16_t* fileName, Imarex::IImgIOExpert* expert,
                                Imarex::IRasterImage** image);
// Applies the keystream to bytes in memory, chunk by chunk from `key`.
uint32_t ScrambleInPlace(std::span<uint8_t> bytes, uint32_t key);
// Transforms `count` bytes read from offset `start` of the source and
// writes them at the destination's position. 10 for a missing stream or the
// same stream twice.
uint32_t ScrambleCopy(Flumex::IFlxIStream* source, Flumex::IFlxOStream* destination, uint32_t key,
                      uint32_t count, uint32_t start);

// Header words 0 to 10 masked or unmasked (the same operation).
void MaskScrambledHeader(ScrambledImageHeader* header);
// At least one check word matches once unmasked.
bool IsScrambledHeader(const ScrambledImageHeader& header);
// The check values the writer stores.
void FillScrambledCheckWords(ScrambledImageHeader* header);

}  // namespace velumo
