#pragma once
// The list of image file formats the library offers, and the format of a
// given file, as self-sized 348-byte records.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ImageFormatInfo {
  uint32_t Size;  // 348
  uint32_t FormatCode;
  uint8_t Reserved1[12];
  char16_t Description[96];  // 0-terminated
  uint32_t ExtensionCount;   // 0 to 4
  uint32_t Reserved2;
  char16_t Extensions[4][12];  // each 0-terminated, lower case, no dot
  uint32_t Reserved3;
  uint8_t Flags;  // kFormatReadable | kFormatWritable
  uint8_t Reserved4[27];
};
#pragma pack(pop)

static_assert(sizeof(ImageFormatInfo) == 348);
static_assert(offsetof(ImageFormatInfo, Description) == 20);
static_assert(offsetof(ImageFormatInfo, ExtensionCount) == 212);
static_assert(offsetof(ImageFormatInfo, Extensions) == 220);
static_assert(offsetof(ImageFormatInfo, Flags) == 320);

namespace Rasfil {

inline constexpr uint8_t kFormatReadable = 1;
inline constexpr uint8_t kFormatWritable = 4;

// Answers: 0 done, 1 no such format (index past the list, file of no known
// format or not readable), 10 bad argument (null, or a size field below the
// record's size).
int GetFormatCount(uint32_t* count);
int GetFormatInfo(uint32_t index, ImageFormatInfo* info);
// `flags` must be 0. The format is recognised from the file's first bytes,
// never from its extension.
int GetFileFormatInfo(uint32_t flags, const char16_t* fileName, ImageFormatInfo* info);

}  // namespace Rasfil
