/*
 * Reads the EXIF data of an image through Exiv2 and copies it into a tree of reference-counted
 * sets, one per directory. GetExifSet opens the file, BuildTree sorts the data into sets by group
 * name, and ToEntry converts each datum to one of five value kinds. The copy does not depend on
 * the Exiv2 image, so the tree outlives it. Callers then walk the sets by index or tag, and longer
 * values reach them as pointers into the set's own memory.
 */
#include "platform/exifra/exif_set.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "platform/exifra/exiv2_session.h"
#include "platform/fondix/std_ref.h"

namespace Exifra {

using Fondix::StdRef;

namespace {

// One converted value. kind tells which of the vectors is filled; the others stay empty.
struct CEntry {
  uint32_t tag = 0;
  uint32_t kind = kExifBytes;
  uint32_t count = 0;
  std::vector<int32_t> ints;
  std::vector<uint32_t> uints;
  std::vector<double> reals;
  std::vector<char16_t> text;  // a vector, not a string: its buffer never sits inside the entry
  std::vector<uint8_t> bytes;
};

class CExifSetImp final : public IExifSet, public Fondix::IStdInterfaceImp {
 public:
  explicit CExifSetImp(uint32_t kind) : kind_(kind) {}

  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out && iid == IID_IExifSet) {
      AddRef();
      *out = static_cast<IExifSet*>(this);
      return Fondix::kQIOk;
    }
    return IStdInterfaceImp::QueryInterface(iid, out);
  }

  int GetKind(uint32_t* kind) override {
    if (!kind) return 10;
    *kind = kind_;
    return 0;
  }
  int GetSubSetCount(uint32_t* count) override {
    if (!count) return 10;
    *count = static_cast<uint32_t>(subs_.size());
    return 0;
  }
  int GetSubSet(uint32_t index, IExifSet** set) override {
    if (!set) return 10;
    *set = nullptr;
    if (index >= subs_.size()) return 1;
    // The caller gets a reference of its own and must release it; a subset held this way stays
    // alive without its parent.
    subs_[index]->AddRef();
    *set = subs_[index].get();
    return 0;
  }
  int GetEntryCount(uint32_t* count) override {
    if (!count) return 10;
    *count = static_cast<uint32_t>(entries_.size());
    return 0;
  }
  int GetEntry(uint32_t index, ExifEntry* entry) override {
    // The caller must set Size before the call; a smaller structure is refused because Fill writes
    // the fields of the full one.
    if (!entry || entry->Size < sizeof(ExifEntry)) return 10;
    if (index >= entries_.size()) return 1;
    Fill(entries_[index], entry);
    return 0;
  }
  int FindEntry(uint32_t tag, ExifEntry* entry) override {
    if (!entry || entry->Size < sizeof(ExifEntry)) return 10;
    // Entries keep the order in which Exiv2 lists them, and for a repeated tag the first one is
    // found.
    for (const CEntry& e : entries_) {
      if (e.tag == tag) {
        Fill(e, entry);
        return 0;
      }
    }
    return 1;
  }

  std::vector<CEntry>& Entries() { return entries_; }
  CExifSetImp* AddSub(uint32_t kind) {
    // Adopt takes over the reference the new object starts with. The raw pointer returned stays
    // good while the parent lives, since growth of subs_ moves the references and not the sets.
    subs_.push_back(StdRef<CExifSetImp>::Adopt(new CExifSetImp(kind)));
    return subs_.back().get();
  }

 private:
  // Value holds either the number itself or an address. One signed, unsigned or real value is
  // copied into it; several numbers, text and bytes are given as a pointer that is valid while the
  // set lives.
  static void Fill(const CEntry& e, ExifEntry* out) {
    out->Tag = e.tag;
    out->Kind = e.kind;
    out->Count = e.count;
    // Cleared first because a 32-bit number fills just four bytes of Value. A signed -1 is
    // therefore not widened and must be read back as 32 bits.
    out->Value = 0;
    const void* data = nullptr;
    switch (e.kind) {
      case kExifSigned:
        data = e.ints.data();
        break;
      case kExifUnsigned:
        data = e.uints.data();
        break;
      case kExifReal:
        data = e.reals.data();
        break;
      case kExifText:
        data = e.text.empty() ? nullptr : e.text.data();
        break;
      default:
        data = e.bytes.data();
        break;
    }
    // Relies on the order of the kind constants: the number kinds must not lie above kExifReal,
    // and text and bytes must, or a single byte would be copied as a number.
    if (e.kind <= kExifReal && e.count == 1)
      std::memcpy(&out->Value, data, e.kind == kExifReal ? 8 : 4);
    else
      out->Value = reinterpret_cast<uintptr_t>(data);
  }

  uint32_t kind_;
  std::vector<CEntry> entries_;
  std::vector<StdRef<CExifSetImp>> subs_;
};

// Text values are UTF-8 or Latin-1 in practice; bytes above 0x7F that do
// not form UTF-8 are taken as Latin-1.
std::vector<char16_t> ToWide(const std::string& s) {
  std::vector<char16_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t len = 1;
    // C3 A9 is joined to 0xE9, while a lone E9 before a space keeps its value and gives the same
    // letter. Lead bytes C0 and C1 are left out because they could only start overlong forms.
    if (c >= 0xC2 && c <= 0xEF && i + 1 < s.size() && (s[i + 1] & 0xC0) == 0x80) {
      if (c < 0xE0) {
        cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
        len = 2;
      } else if (i + 2 < s.size() && (s[i + 2] & 0xC0) == 0x80) {
        cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
        len = 3;
      }
    }
    // Text ends at the first zero, so padding after it is dropped.
    if (cp == 0) break;
    out.push_back(static_cast<char16_t>(cp));
    i += len;
  }
  out.push_back(0);
  return out;
}

CEntry ToEntry(const Exiv2::Exifdatum& d) {
  CEntry e;
  e.tag = d.tag();
  const long n = d.count();
  switch (d.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::comment: {
      e.kind = kExifText;
      // comment() gives the text without the charset prefix that the printed form of a comment
      // value can carry.
      std::string s = d.typeId() == Exiv2::comment
                          ? static_cast<const Exiv2::CommentValue&>(d.value()).comment()
                          : d.toString();
      e.text = ToWide(s);
      // The count comes from the datum and is not the length of the converted text; the end of the
      // text is marked by its zero.
      e.count = static_cast<uint32_t>(std::max<long>(n, 1));
      return e;
    }
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
      e.kind = kExifUnsigned;
      for (long i = 0; i < n; ++i) e.uints.push_back(static_cast<uint32_t>(d.toLong(i)));
      break;
    case Exiv2::signedShort:
    case Exiv2::signedLong:
      e.kind = kExifSigned;
      for (long i = 0; i < n; ++i) e.ints.push_back(static_cast<int32_t>(d.toLong(i)));
      break;
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
      e.kind = kExifReal;
      for (long i = 0; i < n; ++i) {
        const Exiv2::Rational r = d.toRational(i);
        // Dividing as double keeps fractions: 1/125 gives 0.008. A zero denominator is never
        // divided by; the value then comes from toFloat.
        e.reals.push_back(r.second != 0 ? static_cast<double>(r.first) / r.second
                                        : static_cast<double>(d.toFloat(i)));
      }
      break;
    default:
      e.kind = kExifBytes;
      e.bytes.resize(static_cast<size_t>(d.size()));
      if (!e.bytes.empty()) d.copy(e.bytes.data(), Exiv2::invalidByteOrder);
      // For raw data the count is the size in bytes, not Exiv2's number of components.
      e.count = static_cast<uint32_t>(e.bytes.size());
      return e;
  }
  e.count = static_cast<uint32_t>(std::max<long>(n, 0));
  return e;
}

StdRef<CExifSetImp> BuildTree(const Exiv2::ExifData& data) {
  auto main = StdRef<CExifSetImp>::Adopt(new CExifSetImp(kExifSetMain));
  CExifSetImp* exif = nullptr;
  CExifSetImp* gps = nullptr;
  CExifSetImp* interop = nullptr;
  std::map<std::string, CExifSetImp*> others;
  // The EXIF directory is made before the others so that it comes first.
  for (const auto& d : data)
    if (d.groupName() == "Photo") exif = exif ? exif : main->AddSub(kExifSetExif);
  for (const auto& d : data) {
    const std::string group = d.groupName();
    CExifSetImp* set = nullptr;
    if (group == "Image") {
      set = main.get();
    } else if (group == "Photo") {
      set = exif;
    } else if (group == "GPSInfo") {
      set = gps = gps ? gps : main->AddSub(kExifSetGps);
    } else if (group == "Iop") {
      // The first pass has already made the EXIF set if there is one, so the parent chosen here
      // does not depend on the order of the data. Without it the interoperability set hangs under
      // the main set.
      set = interop = interop ? interop : (exif ? exif : main.get())->AddSub(kExifSetInterop);
    } else {
      // Each remaining group gets one set of its own. The group name serves only as the key here
      // and is not stored in the set.
      CExifSetImp*& other = others[group];
      if (!other) other = main->AddSub(kExifSetOther);
      set = other;
    }
    set->Entries().push_back(ToEntry(d));
  }
  return main;
}

}  // namespace

int GetExifSet(const char16_t* fileName, IExifSet** set) {
  if (!set) return 10;
  *set = nullptr;
  if (!fileName || !*fileName) return 10;
  UseExiv2();
  // The log level is global to Exiv2, so this silences its messages for other users in the process
  // too.
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  try {
    // Kept inside the try block because converting the name to the narrow encoding can throw.
    const std::string path = std::filesystem::path(std::u16string(fileName)).string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return 1;
    auto image = Exiv2::ImageFactory::open(path);
    if (!image.get()) return 1;
    image->readMetadata();
    const Exiv2::ExifData& data = image->exifData();
    if (data.empty()) return 1;
    *set = BuildTree(data).detach();
    return 0;
  } catch (const std::exception&) {
    // Exiv2::Error included: a damaged file is a file without EXIF.
    return 1;
  }
}

}  // namespace Exifra

#pragma GCC diagnostic pop
