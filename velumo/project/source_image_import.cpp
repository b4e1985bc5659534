/*
 * Brings chosen pictures into a project: it builds the dialog's filter, copies files into the
 * project folder and fills image information from EXIF. A copy is written under a locked temporary
 * name and gets its final name only when complete; RemoveInterruptedCopies later clears
 * temporaries that nobody holds locked. World files go the same way after the picture, once its
 * final name is known. The EXIF part walks nested sets and fills only fields that are still unset.
 */
#include "velumo/project/source_image_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "platform/fondix/made_files.h"
#include "platform/fondix/new_file.h"
#include "platform/fondix/std_ref.h"
#include "platform/rasfil/format_info.h"
#include "platform/rasfil/image_file_probe.h"
#include "platform/rasfil/img_io_expert.h"
#include "platform/varix/temp_files.h"
#include "velumo/srcimg/exif_focal.h"
#include "velumolib/project/project_file.h"

namespace velumo {

namespace fs = std::filesystem;

namespace {

// ".velumo-copy-XXXXXX": a copy being made.
constexpr std::string_view kCopyTempHead = ".velumo-copy-";
// Creation and clean-up both use this length; if they differed, leftovers would no longer be
// recognised.
constexpr size_t kCopyTempChars = 6;

// Changes only A to Z; other letters stay as they are.
std::u16string Lower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // A failed file_size answers the largest number, so one failure makes the sizes differ; when
  // both fail they are equal and ec decides.
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() ||
        std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0)
      return false;
  }
  // Both files must have ended normally. A read error stops the loop without eof and counts as
  // different.
  return fa.eof() && fb.eof();
}

// Copies through a temporary file in the target's folder that then takes
// the name `target`, which is never replaced (also where the file system
// takes no second names). The copy is a new file of the user's: its mode
// follows the umask. The temporary is locked while it is written, so that
// only a dead copy's is taken for a leftover. None when copied, EEXIST
// when the name was taken, else the system's reason; in `failed` the file
// it concerns.
std::error_code CopyWithoutReplacing(const fs::path& from, const fs::path& target,
                                     fs::path* failed) {
  *failed = from;
  // Tested up front so that an unreadable source is reported against `from`; whatever fails later
  // is put down to the target.
  if (::access(from.c_str(), R_OK) != 0) return {errno, std::generic_category()};
  *failed = target;
  fs::path temp;
  const Fondix::TMadeNote note{Fondix::TMadeKind::kCopyTemp, {}};
  const int fd = Fondix::CreateLockedFile(target.parent_path(), kCopyTempHead, kCopyTempChars, "",
                                          nullptr, &temp, &note);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code refused = Varix::CopyBytesInto(from, temp);
  if (!refused) refused = Varix::NameWithoutReplacing(temp, target);
  // Runs after success and failure alike; if the temporary name is already gone, the call changes
  // nothing. It comes before close because closing gives up the lock, and a clean-up could then
  // meet the temporary unlocked.
  unlink(temp.c_str());
  close(fd);
  return refused;
}

// `existing` is usable as the copy of `chosen` when it is the same file or
// holds the same bytes.
bool Matches(const fs::path& chosen, const fs::path& existing) {
  std::error_code ec;
  // The same file reached by another path is settled without reading it. An error here answers
  // false and leaves the decision to the bytes.
  return fs::equivalent(chosen, existing, ec) || SameBytes(chosen, existing);
}

// Tries each known extension in turn. A world file ends up in `made` when newly copied, in
// `failed` when it could not be, and in neither when it is absent or already there with the same
// content.
void CopyWorldFiles(const fs::path& chosen, const fs::path& copy, std::vector<fs::path>* failed,
                    std::vector<fs::path>* made) {
  for (const char* ext : kWorldFileExtensions) {
    fs::path world = chosen;
    world.replace_extension(ext);
    std::error_code ec;
    if (!fs::is_regular_file(world, ec)) continue;
    fs::path target = copy;
    // The copy's own stem is used: beside "a (2).tif" the world file becomes "a (2).tfw".
    target.replace_extension(ext);
    // A different file under that name is not skipped here: the copy below then finds the name
    // taken, and the world file is listed as failed.
    if (fs::exists(target, ec) && Matches(world, target)) continue;
    // A damaged world file would georeference the copy wrongly.
    fs::path failedFile;
    if (!ReadWorldFile(world, nullptr) || CopyWithoutReplacing(world, target, &failedFile))
      failed->push_back(world);
    else
      made->push_back(target);
  }
}

// The field may lie unaligned in a packed record, so its first character is fetched with memcpy.
template <size_t N>
bool TextEmpty(const char16_t (&field)[N]) {
  char16_t first = 0;
  std::memcpy(&first, field, sizeof first);
  return first == 0;
}

// Copies up to N - 1 characters and the terminator into a packed field.
template <size_t N>
void CopyText(char16_t (&field)[N], const char16_t* text) {
  // Entries that hold no text arrive as null and leave the field empty for a later one.
  if (!text) return;
  size_t n = 0;
  while (n + 1 < N && text[n]) ++n;
  // A field of 4 takes "abc" from "abcdef" and then the terminator.
  std::vector<char16_t> buf(text, text + n);
  buf.push_back(0);
  std::memcpy(field, buf.data(), buf.size() * sizeof(char16_t));
}

// For text entries Value holds a pointer to the characters; for numbers, as NumberOf reads it, the
// bits themselves.
const char16_t* TextOf(const Exifra::ExifEntry& e) {
  return e.Kind == Exifra::kExifText ? reinterpret_cast<const char16_t*>(e.Value) : nullptr;
}

bool NumberOf(const Exifra::ExifEntry& e, double* value) {
  // Lists of several numbers are refused, so Value is read only where it holds a single number.
  if (e.Count != 1) return false;
  if (e.Kind == Exifra::kExifReal) {
    std::memcpy(value, &e.Value, 8);
  } else if (e.Kind == Exifra::kExifSigned) {
    int32_t v = 0;
    std::memcpy(&v, &e.Value, 4);
    *value = v;
  } else if (e.Kind == Exifra::kExifUnsigned) {
    uint32_t v = 0;
    std::memcpy(&v, &e.Value, 4);
    *value = v;
  } else {
    return false;
  }
  return true;
}

void TakeDate(const Exifra::ExifEntry& e, VelumoLib::VelumoImageInfo* info) {
  const char16_t* text = TextOf(e);
  // "YYYY:MM:DD hh:mm:ss" has 19 characters, 20 with its terminator; shorter entries cannot hold a
  // full date.
  if (!text || e.Count < 20) return;
  const uint16_t year = info->Year;
  // Both 0 and 0xFFFF mean that the record has no date yet.
  if (year != 0xFFFF && year != 0) return;
  int d[6];
  // The record changes only after the whole text has parsed, so a malformed date leaves room for
  // the next entry.
  if (!ParseExifDateTime(text, d)) return;
  info->Year = static_cast<uint16_t>(d[0]);
  info->Month = static_cast<uint16_t>(d[1]);
  info->Day = static_cast<uint16_t>(d[2]);
  info->Hour = static_cast<uint8_t>(d[3]);
  info->Minute = static_cast<uint8_t>(d[4]);
  info->Second = static_cast<uint8_t>(d[5]);
}

// The set's kind decides which tags count, so the same number in another directory is ignored.
// Since a set's entries are visited before its nested sets, a date in the main directory wins over
// one in the EXIF directory below it.
void TakeEntry(uint32_t kind, const Exifra::ExifEntry& e, VelumoLib::VelumoImageInfo* info) {
  double number = 0;
  if (kind == Exifra::kExifSetMain) {
    switch (e.Tag) {
      case 270:
        if (TextEmpty(info->Subject)) CopyText(info->Subject, TextOf(e));
        break;
      case 315:
        if (TextEmpty(info->Author)) CopyText(info->Author, TextOf(e));
        break;
      case 306:
        TakeDate(e, info);
        break;
    }
  } else if (kind == Exifra::kExifSetExif) {
    switch (e.Tag) {
      case 36867:
      case 36868:
        TakeDate(e, info);
        break;
      case 37510:
        if (TextEmpty(info->Description)) CopyText(info->Description, TextOf(e));
        break;
      case 37382:
        // The negated comparison also treats a NaN as unset. A value of zero or less is stored but
        // can still be replaced by a later entry.
        if (!(info->ObjectDistance > 0) && NumberOf(e, &number)) info->ObjectDistance = number;
        break;
    }
  }
}

}  // namespace

bool ReadWorldFile(const fs::path& file, std::array<double, 6>* numbers) {
  // Six numbers and their line ends: anything much larger is not one.
  constexpr std::uintmax_t kMaxBytes = 4096;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  // The limit is applied before the text is allocated, so picking up a huge file costs nothing.
  if (ec || size > kMaxBytes) return false;
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) return false;
  std::array<double, 6> n{};
  size_t count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    if (p == end) break;
    double v = 0;
    // from_chars ignores the locale and takes no leading plus sign, so a file reads the same on
    // every system.
    const auto [next, err] = std::from_chars(p, end, v);
    // A seventh number is refused here, before it could be written past the array.
    if (err != std::errc() || count == n.size() || !std::isfinite(v)) return false;
    // A number must end at white space or the end of the file: "0,5" reads as 0, stops at the
    // comma and is refused.
    if (next < end && *next != ' ' && *next != '\t' && *next != '\r' && *next != '\n') return false;
    n[count++] = v;
    p = next;
  }
  // The determinant of the four scale and rotation terms: 0.5, 0, 0, -0.5 give -0.25 and pass,
  // while a pixel size of 0 without rotation gives 0 and fails.
  if (count != n.size() || n[0] * n[3] - n[1] * n[2] == 0) return false;
  if (numbers) *numbers = n;
  return true;
}

// Gathers two strings in one pass: `extensions` for the all-images entry and `formats` for the
// single entries. A format "JPEG" with jpg and jpeg adds "*.jpg;*.jpeg" to the first and
// "JPEG|*.jpg;*.jpeg" to the second.
bool BuildAddImagesFilter(const std::u16string& allImagesText, bool withContainer,
                          TAddImagesFilter* out) {
  uint32_t count = 0;
  if (!out || Rasfil::GetFormatCount(&count) != 0) return false;
  std::u16string formats = withContainer ? u"TQI|*.tqi" : u"";
  std::u16string extensions = withContainer ? u"*.tqi" : u"";
  out->defaultExtension.clear();
  for (uint32_t i = 0; i < count; ++i) {
    ImageFormatInfo info{};
    info.Size = sizeof info;
    if (Rasfil::GetFormatInfo(i, &info) != 0 || !(info.Flags & Rasfil::kFormatReadable) ||
        info.ExtensionCount == 0)
      continue;
    std::u16string patterns;
    for (uint32_t k = 0; k < std::min<uint32_t>(info.ExtensionCount, 4); ++k) {
      if (!patterns.empty()) patterns += u';';
      patterns += u"*." + std::u16string(info.Extensions[k]);
    }
    if (!formats.empty()) formats += u'|';
    formats += std::u16string(info.Description) + u'|' + patterns;
    if (!extensions.empty()) extensions += u';';
    extensions += patterns;
    // Only the library's first format can set this; if that one was skipped above, the default
    // extension stays empty.
    if (i == 0) out->defaultExtension = Lower(info.Extensions[0]);
  }
  out->filter = allImagesText + u'|' + extensions + u'|' + formats;
  return true;
}

size_t RemoveInterruptedCopies(const fs::path& folder) {
  // What a copy puts there: a picture, a world file, or nothing yet.
  const Fondix::TContentCheck ours = [](int fd) {
    uint8_t head[16] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    // An empty file passes because the program may have been killed between making the temporary
    // and writing to it.
    if (n == 0 || (n > 0 && Rasfil::RecogniseFormat({head, size_t(n)}) != 0)) return true;
    // The path under /proc/self/fd leads to the very file already open, whatever its name points
    // to by now.
    return n > 0 && ReadWorldFile(fs::path("/proc/self/fd") / std::to_string(fd), nullptr);
  };
  size_t removed = 0;
  std::error_code ec;
  // An error while listing ends the walk; what was removed until then is still counted.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The name is checked in full, 13 fixed characters and 6 random ones, before a file is opened,
    // so the user's own files are passed over.
    if (name.size() == kCopyTempHead.size() + kCopyTempChars && name.starts_with(kCopyTempHead) &&
        Fondix::IsRandomNamePart(std::string_view(name).substr(kCopyTempHead.size()),
                                 kCopyTempChars))
      removed += Fondix::RemoveMadeIfUnlocked(it->path(), ours);
  }
  return removed;
}

// Tries "stem.ext", then "stem (2).ext" and so on, until a name is free or holds the same picture.
// Adding the same picture twice therefore reuses the first copy. Refusals return the initial
// result, with `file` still the chosen picture and `copied` false.
TProjectCopy CopyIntoProjectFolder(const fs::path& chosen, const fs::path& folder,
                                   bool withWorldFiles) {
  TProjectCopy result{chosen, false, {}, {}, {}, {}, {}};
  std::error_code ec;
  if (!fs::is_regular_file(chosen, ec)) {
    // Without a system error, a path that exists but is no regular file, such as a folder, gives
    // invalid_argument.
    result.refused = ec ? ec
                     : fs::exists(chosen, ec)
                         ? std::make_error_code(std::errc::invalid_argument)
                         : std::make_error_code(std::errc::no_such_file_or_directory);
    result.refusedFile = chosen;
    return result;
  }
  if (!fs::is_directory(folder, ec)) {
    result.refused = ec ? ec : std::make_error_code(std::errc::not_a_directory);
    result.refusedFile = folder / chosen.filename();
    return result;
  }
  const fs::path stem = chosen.stem(), ext = chosen.extension();
  for (int n = 1; n < 10000; ++n) {
    fs::path name = stem;
    if (n > 1) name += " (" + std::to_string(n) + ")";
    name += ext;
    const fs::path target = folder / name;
    // The next names are longer still.
    if (!VelumoLib::FitsWorkFileName(target.u16string())) {
      result.tooLong = target;
      return result;
    }
    bool madeNew = false;
    if (fs::exists(target, ec)) {
      // A different picture keeps its name and the next number is tried.
      if (!Matches(chosen, target)) continue;
    } else if (const std::error_code refused =
                   CopyWithoutReplacing(chosen, target, &result.refusedFile)) {
      if (refused == std::errc::file_exists) continue;  // taken meanwhile: try the next name
      result.refused = refused;
      return result;
    } else {
      madeNew = true;
    }
    // A fresh result, because CopyWithoutReplacing sets refusedFile even when it succeeds.
    // `copied` is also true for a reused file; only `made` tells whether it is new.
    TProjectCopy made{target, true, {}, {}, {}, {}, {}};
    if (madeNew) made.made.push_back(target);
    if (withWorldFiles) CopyWorldFiles(chosen, target, &made.worldFilesNotCopied, &made.made);
    return made;
  }
  return result;
}

void CopyExifIntoImageInfo(Exifra::IExifSet* set, VelumoLib::VelumoImageInfo* info) {
  if (!set || !info) return;
  // If the kind is not supplied, the set counts as other: its entries are skipped, its nested sets
  // still visited.
  uint32_t kind = Exifra::kExifSetOther, count = 0;
  set->GetKind(&kind);
  if (kind == Exifra::kExifSetMain || kind == Exifra::kExifSetExif) {
    set->GetEntryCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
      Exifra::ExifEntry e{};
      e.Size = sizeof e;
      if (set->GetEntry(i, &e) == 0) TakeEntry(kind, e, info);
    }
  }
  count = 0;
  set->GetSubSetCount(&count);
  for (uint32_t i = 0; i < count; ++i) {
    Exifra::IExifSet* sub = nullptr;
    if (set->GetSubSet(i, &sub) != 0) continue;
    // Holds the nested set until the recursion below has returned.
    auto held = Fondix::StdRef<Exifra::IExifSet>::Adopt(sub);
    CopyExifIntoImageInfo(sub, info);
  }
}

void CopyExifFocalIntoImageInfo(Exifra::IExifSet* set, const VelumoLib::TPhotoFrame& frame,
                                VelumoLib::VelumoImageInfo* info) {
  // A distance already in the record is kept, and the EXIF data are then not looked at.
  if (!set || !info || info->FocalDistance > 0) return;
  const TExifFocalDistance exif = ExifFocalDistance(set, frame);
  if (exif.distance > 0) info->FocalDistance = exif.distance;
}

bool ParseExifDateTime(const char16_t* text, int date[6]) {
  if (!text) return false;
  std::string narrow;
  // Reading stops after 64 characters. Anything beyond ASCII becomes '?', which makes the scan
  // fail if it stands among the numbers.
  for (size_t i = 0; text[i] && i < 64; ++i)
    narrow += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  long v[6];
  // %ld reads decimal even with leading zeros, so "08" is 8. Text after the seconds is ignored.
  if (std::sscanf(narrow.c_str(), "%ld:%ld:%ld %ld:%ld:%ld", &v[0], &v[1], &v[2], &v[3], &v[4],
                  &v[5]) != 6)
    return false;
  // Years run from 1901 to 65534, which keeps 0xFFFF free as the mark for no date. Day 31 is
  // accepted in any month.
  if (v[0] <= 1900 || v[0] > 65534 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] < 0 ||
      v[3] > 24 || v[4] < 0 || v[4] > 59 || v[5] < 0 || v[5] > 59)
    return false;
  // Written only after all checks, so `date` is untouched when the answer is false.
  for (int i = 0; i < 6; ++i) date[i] = static_cast<int>(v[i]);
  return true;
}

}  // namespace velumo
