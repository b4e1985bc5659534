#pragma once
// The EXIF data of a picture file as a tree of directories: the main image
// directory holds the EXIF and GPS directories, the EXIF directory the
// interoperability one; any other directory hangs under the main one.
#include <cstddef>
#include <cstdint>

#include "platform/fondix/guid.h"
#include "platform/fondix/std_interface.h"

namespace Exifra {

inline constexpr uint32_t kExifSetMain = 0;
inline constexpr uint32_t kExifSetExif = 1;
inline constexpr uint32_t kExifSetGps = 2;
inline constexpr uint32_t kExifSetInterop = 3;
inline constexpr uint32_t kExifSetOther = 4;

inline constexpr uint32_t kExifSigned = 0;    // int32_t values
inline constexpr uint32_t kExifUnsigned = 1;  // uint32_t values
inline constexpr uint32_t kExifReal = 2;      // double values
inline constexpr uint32_t kExifText = 3;      // 0-terminated char16_t text
inline constexpr uint32_t kExifBytes = 4;     // uint8_t values

// One tag. With kinds 0 to 2 and a count of 1, Value holds the number
// itself (an integer in its first four bytes, or the double); otherwise it
// holds the address of the values, which belong to the set and live as
// long as it does.
#pragma pack(push, 1)
struct ExifEntry {
  uint32_t Size;  // 24
  uint32_t Tag;
  uint32_t Kind;
  uint32_t Count;
  uint64_t Value;
};
#pragma pack(pop)
static_assert(sizeof(ExifEntry) == 24);
static_assert(offsetof(ExifEntry, Value) == 16);

inline constexpr Fondix::Guid IID_IExifSet{"{6A1F3C20-8E4D-4B7A-9C21-0D5E7F1A2B40}"};

class IExifSet : public virtual Fondix::IStdInterface {
 public:
  virtual int GetKind(uint32_t* kind) = 0;
  virtual int GetSubSetCount(uint32_t* count) = 0;
  // The nested set with one reference for the caller; 1 past the end.
  virtual int GetSubSet(uint32_t index, IExifSet** set) = 0;
  virtual int GetEntryCount(uint32_t* count) = 0;
  // Fills an entry whose size field is at least 24; 1 past the end.
  virtual int GetEntry(uint32_t index, ExifEntry* entry) = 0;
  // The entry of a tag in this set; 1 when the set has none.
  virtual int FindEntry(uint32_t tag, ExifEntry* entry) = 0;
};

// The EXIF tree of a file with one reference: 0 and a set, or 1 and null
// when the file holds no EXIF data or cannot be read (damaged files are
// files without EXIF); 10 for a bad argument.
int GetExifSet(const char16_t* fileName, IExifSet** set);

}  // namespace Exifra
