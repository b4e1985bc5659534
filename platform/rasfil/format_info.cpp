/*
 * Answers queries about image formats from one constant table. GetFormatInfo picks an entry by
 * index, while GetFileFormatInfo reads the start of a file, has RecogniseFormat name its code and
 * looks that code up. Both check the caller's record first and share Fill to write it, so a
 * refused or failed query leaves the record untouched.
 */
#include "platform/rasfil/format_info.h"

#include <array>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include <filesystem>

#include "platform/imarex/codecs/codec.h"
#include "platform/rasfil/img_io_expert.h"

namespace Rasfil {

namespace {

struct FormatEntry {
  int code;
  std::u16string_view description;
  // Slots not given in the table stay empty, and the first empty one ends the list.
  std::array<std::u16string_view, 4> extensions;
  uint8_t flags;
};

// Every format both decodes and encodes; the order is the one dialogs list.
constexpr uint8_t kReadWrite = kFormatReadable | kFormatWritable;
constexpr std::array<FormatEntry, 4> kFormats{{
    {Imarex::kImgFormatJpeg, u"JPEG", {u"jpg", u"jpeg", u"jpe", u"jfif"}, kReadWrite},
    {Imarex::kImgFormatTiff, u"TIFF", {u"tif", u"tiff"}, kReadWrite},
    {Imarex::kImgFormatPng, u"PNG", {u"png"}, kReadWrite},
    {Imarex::kImgFormatBmp, u"Windows Bitmap", {u"bmp", u"dib"}, kReadWrite},
}};

bool ValidRecord(const ImageFormatInfo* info) {
  // A larger Size is accepted, which lets a caller pass a longer record that begins with this one.
  return info && info->Size >= sizeof(ImageFormatInfo);
}

void Fill(const FormatEntry& entry, ImageFormatInfo* info) {
  // Kept aside because the memset clears the caller's Size as well. Bytes beyond
  // sizeof(ImageFormatInfo) are not touched.
  const uint32_t size = info->Size;
  std::memset(info, 0, sizeof(ImageFormatInfo));
  info->Size = size;
  info->FormatCode = static_cast<uint32_t>(entry.code);
  // Copies no terminator: the zeroed record supplies it, so a table text must stay shorter than
  // its field.
  std::memcpy(info->Description, entry.description.data(),
              entry.description.size() * sizeof(char16_t));
  for (const auto& ext : entry.extensions) {
    if (ext.empty()) break;
    std::memcpy(info->Extensions[info->ExtensionCount++], ext.data(),
                ext.size() * sizeof(char16_t));
  }
  info->Flags = entry.flags;
}

}  // namespace

int GetFormatCount(uint32_t* count) {
  if (!count) return 10;
  *count = static_cast<uint32_t>(kFormats.size());
  return 0;
}

int GetFormatInfo(uint32_t index, ImageFormatInfo* info) {
  if (!ValidRecord(info)) return 10;
  // Callers can count up from 0 until this answer appears.
  if (index >= kFormats.size()) return 1;
  Fill(kFormats[index], info);
  return 0;
}

int GetFileFormatInfo(uint32_t flags, const char16_t* fileName, ImageFormatInfo* info) {
  if (flags != 0 || !fileName || !*fileName || !ValidRecord(info)) return 10;
  std::ifstream in(std::filesystem::path(std::u16string(fileName)), std::ios::binary);
  if (!in) return 1;
  std::vector<uint8_t> head(64);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A file shorter than 64 bytes leaves fewer here, so RecogniseFormat sees only bytes really
  // read, not zero padding.
  head.resize(static_cast<size_t>(in.gcount()));
  const int code = RecogniseFormat(head);
  for (const auto& entry : kFormats) {
    if (entry.code == code) {
      Fill(entry, info);
      return 0;
    }
  }
  return 1;
}

}  // namespace Rasfil
