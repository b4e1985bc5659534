#include "platform/exifra/picture_metadata.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "platform/exifra/exiv2_session.h"

namespace Exifra {

class TPictureMetadata {
 public:
  Exiv2::ExifData exif;
  Exiv2::IptcData iptc;
  Exiv2::XmpData xmp;
  std::string comment;
  std::vector<uint8_t> icc;
  Exiv2::ByteOrder byteOrder = Exiv2::invalidByteOrder;
  uint32_t width = 0, height = 0;  // the old file's pixels as stored
  long orientation = 1;
  std::vector<std::string> warnings;  // exiv2's, reading them
};

void TPictureMetadataDeleter::operator()(TPictureMetadata* m) const {
  delete m;
}

namespace {

// Tags of the main directory that describe how the pixels are stored: the
// new file's own, never the old one's.
constexpr uint16_t kStorageTags[] = {0x00FE, 0x00FF, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x010A,
                                     0x0111, 0x0115, 0x0116, 0x0117, 0x011C, 0x013D, 0x0140, 0x0142,
                                     0x0143, 0x0144, 0x0145, 0x014A, 0x0152, 0x0153, 0x015B, 0x0201,
                                     0x0202, 0x0211, 0x0212, 0x0213, 0x8773};

bool IsStorageTag(uint16_t tag) {
  return std::find(std::begin(kStorageTags), std::end(kStorageTags), tag) != std::end(kStorageTags);
}

// The embedded previews and further images of the old file.
bool IsOtherImageGroup(const std::string& group) {
  return group == "Thumbnail" || group.rfind("SubImage", 0) == 0 ||
         group.rfind("SubThumb", 0) == 0 || (group.rfind("Image", 0) == 0 && group != "Image");
}

// Orientations 5 to 8 show the stored rows as columns.
bool ShowsTurned(long orientation) {
  return orientation >= 5 && orientation <= 8;
}

// Exif and XMP data alike, by their kind of key.
template <class Data>
using KeyOf =
    std::conditional_t<std::is_same_v<Data, Exiv2::ExifData>, Exiv2::ExifKey, Exiv2::XmpKey>;

template <class Data>
bool Has(Data& d, const char* key) {
  return d.findKey(KeyOf<Data>(key)) != d.end();
}

template <class Data>
void Erase(Data& d, const char* key) {
  auto it = d.findKey(KeyOf<Data>(key));
  if (it != d.end()) d.erase(it);
}

// The two values exchanged, where both are given.
template <class Data>
void Swap(Data& d, const char* a, const char* b) {
  auto ia = d.findKey(KeyOf<Data>(a));
  auto ib = d.findKey(KeyOf<Data>(b));
  if (ia == d.end() || ib == d.end()) return;
  const std::string va = ia->toString(), vb = ib->toString();
  ia->setValue(vb);
  ib->setValue(va);
}

// A 35 mm equivalent for the new frame: the same lens over a frame whose
// diagonal is `ratio` times the old one; 0 for none.
long ScaledEquivalent(double equivalent, double ratio) {
  if (!(equivalent > 0.0) || !(ratio > 0.0)) return 0;
  const double v = std::round(equivalent / ratio);
  return v >= 1.0 && v <= 65535.0 ? long(v) : 0;
}

// The equivalent under `key` made the new frame's; dropped when none fits.
template <class Data>
void ScaleEquivalent(Data& d, const char* key, double ratio) {
  auto it = d.findKey(KeyOf<Data>(key));
  if (it == d.end() || ratio == 1.0) return;
  if (const long v = ScaledEquivalent(it->toFloat(), ratio))
    it->setValue(std::to_string(v));
  else
    d.erase(it);
}

struct TChange {
  uint32_t width = 0, height = 0;
  bool swapped = false;        // the new rows run along the old columns
  double diagonalRatio = 1.0;  // the new frame's diagonal over the old one's; 0: unknown
  bool moved = false;          // the pixels moved: positions on them no longer hold
  bool jpeg = false;           // the new file a JPEG: its chroma sited as the old one's
  // Whether the old file's pixel counts held for it (the shot's, or a
  // scaled copy's), and its pixels per pixel of the shot: the counts of
  // a file cropped elsewhere stay, so that they still tell it.
  bool countsHold = true;
  double pitchScale = 1.0;
  double diagonal = 0.0;  // the old file's, pixels
};

uint32_t Count(const Exiv2::ExifData& exif, const char* key) {
  auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end() || it->count() == 0) return 0;
  const long v = it->toLong();
  return v > 0 ? uint32_t(v) : 0;
}

// As the focal distance is read: the shot's pixel counts against the
// file's, either way round, the width alone that of the picture as shown.
void OldCounts(const TPictureMetadata& m, uint32_t shownW, TChange* c) {
  uint32_t px = Count(m.exif, "Exif.Photo.PixelXDimension");
  uint32_t py = px ? Count(m.exif, "Exif.Photo.PixelYDimension") : 0;
  if (px == 0) {
    // Else the pixel count the main directory gives the shot.
    px = Count(m.exif, "Exif.Image.ImageWidth");
    py = px ? Count(m.exif, "Exif.Image.ImageLength") : 0;
  }
  if (px == 0 || m.width == 0 || m.height == 0) return;
  if (py == 0) {
    if (px != m.width && px != m.height) c->pitchScale = double(shownW) / px;
    return;
  }
  const auto near = [](double a, double b) { return std::abs(a - b) <= 0.01 * std::max(a, b); };
  const double shot = double(px) / py;
  if (near(double(m.width) / m.height, shot))
    c->pitchScale = double(m.width) / px;
  else if (near(double(m.height) / m.width, shot))
    c->pitchScale = double(m.height) / px;
  else
    c->countsHold = false;
}

TChange ChangeOf(const TPictureMetadata& m, const TPictureRewrite& r) {
  TChange c;
  c.width = r.width;
  c.height = r.height;
  const bool shownTurned = ShowsTurned(m.orientation);
  const uint32_t shownW = shownTurned ? m.height : m.width;
  const uint32_t shownH = shownTurned ? m.width : m.height;
  // A crop never makes a side longer: new sides that are the shown ones
  // exchanged are a quarter turn.
  const bool turned = r.width == shownH && r.height == shownW && shownW != shownH;
  c.swapped = shownTurned != turned;
  const double before = std::hypot(double(m.width), double(m.height));
  c.diagonal = before;
  c.diagonalRatio = before > 0.0 ? std::hypot(double(r.width), double(r.height)) / before : 0.0;
  c.moved = turned || shownTurned || r.width != shownW || r.height != shownH;
  OldCounts(m, shownW, &c);
  return c;
}

// The focal plane's resolution made the new file's pixels per unit.
template <class Data>
void ScalePlane(Data& d, const char* key, double scale) {
  auto it = d.findKey(KeyOf<Data>(key));
  if (it == d.end() || scale == 1.0) return;
  const double v = it->toFloat() * scale;
  if (std::isfinite(v) && v > 0.0 && v < 4.0e6)
    it->setValue(std::to_string(std::llround(v * 1000.0)) + "/1000");
  else
    d.erase(it);
}

// The tags of one kind of data that describe the frame.
struct TFrameTags {
  const char* resolution[2];  // across, along
  const char* plane[2];       // the focal plane's, across and along
  const char* equivalent;
  const char* subject[3];  // positions on the pixels; null: none
};

template <class Data>
void UpdateFrame(Data& d, const TFrameTags& t, const TChange& c) {
  if (c.countsHold)
    for (const char* key : t.plane) ScalePlane(d, key, c.pitchScale);
  if (c.swapped) {
    Swap(d, t.resolution[0], t.resolution[1]);
    Swap(d, t.plane[0], t.plane[1]);
  }
  ScaleEquivalent(d, t.equivalent, c.diagonalRatio);
  if (c.moved)
    for (const char* key : t.subject)
      if (key) Erase(d, key);
}

double Number(const Exiv2::ExifData& exif, const char* key) {
  auto it = exif.findKey(Exiv2::ExifKey(key));
  return it == exif.end() || it->count() == 0 ? 0.0 : it->toFloat();
}

// A lens given without its sensor, and its 35 mm equivalent: the sensor's
// pixels per centimetre that the two imply, as the focal plane's
// resolution, for a new frame. The new frame's equivalent is written to the
// millimetre, so that alone its focal distance would round; the rational
// keeps it exact. It counts the shot's pixels, as a plane given with the
// shot does: the frame's update scales it to the new file's.
void AddFocalPlaneOfEquivalent(Exiv2::ExifData& exif, const TChange& c) {
  if (!c.countsHold || c.diagonalRatio == 1.0 || !(c.diagonal > 0.0) || !(c.pitchScale > 0.0))
    return;
  if (Has(exif, "Exif.Photo.FocalPlaneXResolution")) return;
  const double lensMm = Number(exif, "Exif.Photo.FocalLength");
  const double equivalentMm = Number(exif, "Exif.Photo.FocalLengthIn35mmFilm");
  if (!(lensMm > 0.0) || !(equivalentMm > 0.0)) return;
  // The diagonal of a 36 x 24 mm frame, mm.
  const double fullFrameMm = std::hypot(36.0, 24.0);
  const double shotDiagonal = c.diagonal / c.pitchScale;
  const double perCm = equivalentMm * shotDiagonal / (lensMm * fullFrameMm) * 10.0;
  if (!std::isfinite(perCm) || !(perCm > 0.0) || perCm >= 4.0e6) return;
  const Exiv2::URational plane(int32_t(std::llround(perCm * 1000.0)), 1000);
  exif["Exif.Photo.FocalPlaneXResolution"] = plane;
  exif["Exif.Photo.FocalPlaneYResolution"] = plane;
  exif["Exif.Photo.FocalPlaneResolutionUnit"] = uint16_t(3);
}

// `add` false: only fields the data hold are changed, none added (for data
// that fill their segment).
void UpdateExif(Exiv2::ExifData& exif, const TChange& c, bool add = true) {
  for (auto it = exif.begin(); it != exif.end();) {
    const std::string group = it->groupName();
    // A JPEG's chroma siting, which its Exif data must give, stays.
    const bool siting = c.jpeg && it->tag() == 0x0213;
    if (IsOtherImageGroup(group) || (group == "Image" && IsStorageTag(it->tag()) && !siting))
      it = exif.erase(it);
    else
      ++it;
  }
  if (exif.empty()) return;
  if (Has(exif, "Exif.Image.Orientation")) exif["Exif.Image.Orientation"] = uint16_t(1);
  if (c.countsHold && (add || Has(exif, "Exif.Photo.PixelXDimension")))
    exif["Exif.Photo.PixelXDimension"] = uint32_t(c.width);
  if (c.countsHold && (add || Has(exif, "Exif.Photo.PixelYDimension")))
    exif["Exif.Photo.PixelYDimension"] = uint32_t(c.height);
  if (add) AddFocalPlaneOfEquivalent(exif, c);
  UpdateFrame(
      exif,
      {{"Exif.Image.XResolution", "Exif.Image.YResolution"},
       {"Exif.Photo.FocalPlaneXResolution", "Exif.Photo.FocalPlaneYResolution"},
       "Exif.Photo.FocalLengthIn35mmFilm",
       {"Exif.Photo.SubjectArea", "Exif.Photo.SubjectLocation", "Exif.Image.SubjectLocation"}},
      c);
}

void SetXmpIfPresent(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
  if (Has(xmp, key)) xmp[key] = value;
}

void UpdateXmp(Exiv2::XmpData& xmp, const TChange& c) {
  SetXmpIfPresent(xmp, "Xmp.tiff.Orientation", "1");
  if (c.countsHold) {
    SetXmpIfPresent(xmp, "Xmp.exif.PixelXDimension", std::to_string(c.width));
    SetXmpIfPresent(xmp, "Xmp.exif.PixelYDimension", std::to_string(c.height));
  }
  SetXmpIfPresent(xmp, "Xmp.tiff.ImageWidth", std::to_string(c.width));
  SetXmpIfPresent(xmp, "Xmp.tiff.ImageLength", std::to_string(c.height));
  UpdateFrame(xmp,
              {{"Xmp.tiff.XResolution", "Xmp.tiff.YResolution"},
               {"Xmp.exif.FocalPlaneXResolution", "Xmp.exif.FocalPlaneYResolution"},
               "Xmp.exif.FocalLengthIn35mmFilm",
               {"Xmp.exif.SubjectArea", "Xmp.exif.SubjectLocation", nullptr}},
              c);
}

// The program writes grey and RGB pixels: a profile of another colour
// space (CMYK, Lab) would misname them.
bool ProfileFitsPixels(const std::vector<uint8_t>& icc) {
  if (icc.size() < 128) return false;
  const std::string_view space(reinterpret_cast<const char*>(icc.data()) + 16, 4);
  return space == "RGB " || space == "GRAY";
}

long OrientationOf(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
  auto e = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (e != exif.end() && e->count() > 0) return e->toLong();
  auto x = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
  if (x != xmp.end() && x->count() > 0) return x->toLong();
  return 1;
}

// exiv2's warnings, read while it works rather than printed: a field the
// writer leaves out is named there, an entry the reader leaves out too.
class TWriterWarnings {
 public:
  TWriterWarnings() : handler_(Exiv2::LogMsg::handler()), level_(Exiv2::LogMsg::level()) {
    UseExiv2();
    Sink() = &warnings_;
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
    Exiv2::LogMsg::setHandler(&Collect);
  }
  ~TWriterWarnings() {
    Exiv2::LogMsg::setHandler(handler_);
    Exiv2::LogMsg::setLevel(level_);
    Sink() = nullptr;
  }
  TWriterWarnings(const TWriterWarnings&) = delete;
  TWriterWarnings& operator=(const TWriterWarnings&) = delete;
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  static std::vector<std::string>*& Sink() {
    thread_local std::vector<std::string>* sink = nullptr;
    return sink;
  }
  static void Collect(int, const char* text) {
    if (!Sink() || !text) return;
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    Sink()->push_back(std::move(line));
  }
  Exiv2::LogMsg::Handler handler_;
  Exiv2::LogMsg::Level level_;
  std::vector<std::string> warnings_;
};

// An item lost, by its key: the same in every language.
std::string Item(const std::string& key, std::size_t) {
  return key;
}

// What of `put` is not in `got`, by key. The maker note's own fields are
// the camera's layout, read back under other keys.
template <class Data>
void Missing(const Data& put, const Data& got, std::vector<std::string>* lost) {
  for (const auto& d : put) {
    if constexpr (std::is_same_v<Data, Exiv2::ExifData>)
      if (d.groupName() == "MakerNote") continue;
    if (got.findKey(KeyOf<Data>(d.key())) == got.end()) lost->push_back(Item(d.key(), d.size()));
  }
}

void MissingIptc(const Exiv2::IptcData& put, const Exiv2::IptcData& got,
                 std::vector<std::string>* lost) {
  for (const auto& d : put)
    if (got.findKey(Exiv2::IptcKey(d.key())) == got.end()) lost->push_back(Item(d.key(), d.size()));
}

// JPEG segments before the scan: APPn and comments, with their marker.
struct TSegment {
  std::size_t at = 0, size = 0;  // from the marker, length included
  uint8_t marker = 0;
};

bool HeadSegments(std::span<const uint8_t> f, std::vector<TSegment>* out) {
  if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) return false;
  for (std::size_t i = 2; i + 4 <= f.size();) {
    if (f[i] != 0xFF) return false;
    const uint8_t marker = f[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0xDA) return true;
    if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
      return false;
    const std::size_t size = 2 + ((std::size_t(f[i + 2]) << 8) | f[i + 3]);
    if (size < 4 || i + size > f.size()) return false;
    out->push_back({i, size, marker});
    i += size;
  }
  return false;
}

bool Says(std::span<const uint8_t> f, const TSegment& s, uint8_t marker, std::string_view id) {
  return s.marker == marker && s.size >= 4 + id.size() &&
         std::equal(id.begin(), id.end(), f.begin() + std::ptrdiff_t(s.at + 4),
                    [](char a, uint8_t b) { return uint8_t(a) == b; });
}

constexpr std::string_view kExifId("Exif\0\0", 6);
constexpr std::string_view kXmpId("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kIccId("ICC_PROFILE\0", 12);
constexpr std::string_view kMpfId("MPF\0", 4);
constexpr std::string_view kJfifId("JFIF\0", 5);
constexpr std::string_view kJfxxId("JFXX\0", 5);
constexpr std::string_view kAdobeId("Adobe", 5);
// Largest payload of a segment: its length counts itself.
constexpr std::size_t kSegmentPayload = 65533;

void AppendSegment(uint8_t marker, std::string_view id, const uint8_t* data, std::size_t size,
                   std::vector<uint8_t>* out) {
  const std::size_t length = 2 + id.size() + size;
  out->insert(out->end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length & 0xFF)});
  out->insert(out->end(), id.begin(), id.end());
  out->insert(out->end(), data, data + size);
}

// The Exif data encoded for a segment; what the encoding left out, or all
// of it where it does not fit, in `lost`.
Exiv2::Blob EncodedExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order,
                        std::vector<std::string>* lost) {
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, nullptr, 0,
                            order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
  if (blob.empty() || blob.size() + kExifId.size() > kSegmentPayload) {
    lost->push_back(Item("Exif", blob.size()));
    blob.clear();
    return blob;
  }
  Exiv2::ExifData back;
  Exiv2::ExifParser::decode(back, blob.data(), uint32_t(blob.size()));
  Missing(exif, back, lost);
  return blob;
}

// The Exif segment brought up to date, checked by reading it back. Data
// that fill their segment are changed without a field added, where that
// keeps them all.
bool ExifSegment(const TPictureMetadata& m, const TChange& c, std::vector<uint8_t>* segment,
                 std::vector<std::string>* lost) {
  Exiv2::ExifData exif = m.exif;
  UpdateExif(exif, c);
  if (exif.empty()) return false;
  std::vector<std::string> left;
  Exiv2::Blob blob = EncodedExif(exif, m.byteOrder, &left);
  if (!left.empty()) {
    Exiv2::ExifData lean = m.exif;
    UpdateExif(lean, c, false);
    std::vector<std::string> leanLeft;
    Exiv2::Blob leaner = EncodedExif(lean, m.byteOrder, &leanLeft);
    if (leanLeft.size() < left.size()) {
      blob.swap(leaner);
      left.swap(leanLeft);
    }
  }
  lost->insert(lost->end(), left.begin(), left.end());
  if (blob.empty()) return false;
  AppendSegment(0xE1, kExifId, blob.data(), blob.size(), segment);
  return true;
}

enum class TXmpCarry { kAsItWas, kUpdated, kLeftOut };

// The standard XMP packet brought up to date; as it was where nothing in it
// changed; left out, and named, where the new packet does not fit its
// segment (the old one would tell the old pixels).
TXmpCarry XmpSegment(const TPictureMetadata& m, const TChange& c, std::vector<uint8_t>* segment,
                     std::vector<std::string>* lost) {
  if (m.xmp.empty()) return TXmpCarry::kAsItWas;
  Exiv2::XmpData xmp = m.xmp;
  UpdateXmp(xmp, c);
  std::string before, after;
  if (Exiv2::XmpParser::encode(before, m.xmp) != 0 || Exiv2::XmpParser::encode(after, xmp) != 0 ||
      before == after)
    return TXmpCarry::kAsItWas;
  if (after.size() + kXmpId.size() > kSegmentPayload) {
    lost->push_back(Item("Xmp", after.size()));
    return TXmpCarry::kLeftOut;
  }
  AppendSegment(0xE1, kXmpId, reinterpret_cast<const uint8_t*>(after.data()), after.size(),
                segment);
  return TXmpCarry::kUpdated;
}

uint32_t Be32(std::span<const uint8_t> f, std::size_t at) {
  return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}

// The text chunks exiv2 writes itself: the metadata put above.
bool MetadataKeyword(std::string_view keyword) {
  return keyword.starts_with("Raw profile type") || keyword == "XML:com.adobe.xmp" ||
         keyword == "Description";
}

}  // namespace

TPictureMetadataPtr ReadPictureMetadata(const std::filesystem::path& file) {
  const TWriterWarnings warnings;
  try {
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return nullptr;
    auto image = Exiv2::ImageFactory::open(file.string());
    if (!image.get()) return nullptr;
    image->readMetadata();
    TPictureMetadataPtr m(new TPictureMetadata);
    m->exif = image->exifData();
    m->iptc = image->iptcData();
    m->xmp = image->xmpData();
    m->comment = image->comment();
    if (image->iccProfileDefined()) {
      const Exiv2::DataBuf* icc = image->iccProfile();
      if (icc && icc->pData_ && icc->size_ > 0)
        m->icc.assign(icc->pData_, icc->pData_ + icc->size_);
    }
    if (m->exif.empty() && m->iptc.empty() && m->xmp.empty() && m->comment.empty() &&
        m->icc.empty())
      return nullptr;
    m->byteOrder = image->byteOrder();
    m->width = uint32_t(std::max(0, image->pixelWidth()));
    m->height = uint32_t(std::max(0, image->pixelHeight()));
    m->orientation = OrientationOf(m->exif, m->xmp);
    m->warnings = warnings.Warnings();
    return m;
  } catch (const std::exception&) {
    // Exiv2::Error included: metadata that cannot be read are none.
    return nullptr;
  }
}

std::vector<std::string> MetadataWarnings(const TPictureMetadata& m) {
  return m.warnings;
}

int PutPictureMetadata(const TPictureMetadata& m, const TPictureRewrite& r,
                       std::vector<uint8_t>* bytes, std::vector<std::string>* lost) {
  if (!bytes || bytes->empty()) return kMetadataFailed;
  const TWriterWarnings warnings;
  std::vector<std::string> own;
  if (!lost) lost = &own;
  lost->clear();
  // What is put, to be found again in the new file.
  Exiv2::ExifData putExif;
  Exiv2::XmpData putXmp;
  Exiv2::IptcData putIptc;
  bool putComment = false;
  try {
    auto image = Exiv2::ImageFactory::open(bytes->data(), long(bytes->size()));
    if (!image.get()) return kMetadataFailed;
    const auto writes = [&image](Exiv2::MetadataId id) {
      return (image->checkMode(id) & Exiv2::amWrite) != 0;
    };
    if (!writes(Exiv2::mdExif) && !writes(Exiv2::mdXmp)) return kMetadataNotTaken;
    image->readMetadata();
    const TChange change = ChangeOf(m, r);
    if (writes(Exiv2::mdExif)) {
      Exiv2::ExifData exif = m.exif;
      UpdateExif(exif, change);
      if (image->byteOrder() == Exiv2::invalidByteOrder && m.byteOrder != Exiv2::invalidByteOrder)
        image->setByteOrder(m.byteOrder);
      image->setExifData(exif);
      putExif = exif;
    }
    if (writes(Exiv2::mdXmp)) {
      Exiv2::XmpData xmp = m.xmp;
      UpdateXmp(xmp, change);
      image->setXmpData(xmp);
      putXmp = xmp;
    }
    if (writes(Exiv2::mdIptc)) {
      image->setIptcData(m.iptc);
      putIptc = m.iptc;
    }
    if (writes(Exiv2::mdComment) && !m.comment.empty()) {
      image->setComment(m.comment);
      putComment = true;
    }
    if (ProfileFitsPixels(m.icc)) {
      Exiv2::DataBuf icc(m.icc.data(), long(m.icc.size()));
      image->setIccProfile(icc, false);
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    if (io.open() != 0) return kMetadataFailed;
    const long size = io.size();
    if (size <= 0) return kMetadataFailed;
    // Written in place, or into bytes of the image's own: the old ones
    // go before the new are copied out, so that a large picture is held
    // twice at most.
    if (io.mmap() == bytes->data() && std::size_t(size) <= bytes->size()) {
      bytes->resize(std::size_t(size));
    } else {
      std::vector<uint8_t>().swap(*bytes);
      bytes->resize(std::size_t(size));
      io.seek(0, Exiv2::BasicIo::beg);
      if (io.read(bytes->data(), size) != size) {
        bytes->clear();
        return kMetadataFailed;
      }
    }
    image.reset();
    // Read back: what the writer left out is named.
    auto back = Exiv2::ImageFactory::open(bytes->data(), long(bytes->size()));
    if (!back.get()) return kMetadataFailed;
    back->readMetadata();
    Missing(putExif, back->exifData(), lost);
    Missing(putXmp, back->xmpData(), lost);
    MissingIptc(putIptc, back->iptcData(), lost);
    if (putComment && back->comment().empty()) lost->push_back(Item("Comment", m.comment.size()));
    return lost->empty() ? kMetadataPut : kMetadataLost;
  } catch (const std::exception&) {
    return kMetadataFailed;
  }
}

int CarryJpegSegments(const TPictureMetadata* m, std::span<const uint8_t> old,
                      const TPictureRewrite& r, bool samePixels, std::vector<uint8_t>* fresh,
                      std::vector<std::string>* lost) {
  if (!fresh) return kMetadataFailed;
  const TWriterWarnings warnings;
  std::vector<std::string> own;
  if (!lost) lost = &own;
  lost->clear();
  std::vector<TSegment> olds, news;
  if (!HeadSegments(old, &olds) || !HeadSegments(*fresh, &news)) return kMetadataFailed;
  try {
    std::vector<uint8_t> out{0xFF, 0xD8};
    std::size_t restAt = 2;
    // The new file's JFIF header first, as the format has it.
    if (!news.empty() && Says(*fresh, news.front(), 0xE0, kJfifId)) {
      out.insert(out.end(), fresh->begin() + std::ptrdiff_t(news.front().at),
                 fresh->begin() + std::ptrdiff_t(news.front().at + news.front().size));
      restAt = news.front().at + news.front().size;
    }
    TChange change = m ? ChangeOf(*m, r) : TChange{};
    change.jpeg = true;
    const bool keepIcc = samePixels || (m && ProfileFitsPixels(m->icc));
    bool exifDone = false, xmpDone = false, iccLeftOut = false;
    std::vector<uint8_t> exifSegment;
    if (m && !m->exif.empty() && !ExifSegment(*m, change, &exifSegment, lost)) exifSegment.clear();
    // Exif data of the old file that are not in any segment it has: first.
    const bool oldHasExif = std::any_of(
        olds.begin(), olds.end(), [&](const TSegment& s) { return Says(old, s, 0xE1, kExifId); });
    if (!oldHasExif) {
      out.insert(out.end(), exifSegment.begin(), exifSegment.end());
      exifDone = true;
    }
    for (const TSegment& s : olds) {
      if (s.marker != 0xFE && (s.marker < 0xE0 || s.marker > 0xEF)) continue;
      if (Says(old, s, 0xE0, kJfifId) || Says(old, s, 0xE0, kJfxxId) ||
          Says(old, s, 0xEE, kAdobeId) || Says(old, s, 0xE2, kMpfId))
        continue;
      if (Says(old, s, 0xE2, kIccId) && !keepIcc) {
        // A profile of other colours than the new pixels': named once.
        if (!std::exchange(iccLeftOut, true)) lost->push_back(Item("Icc", s.size));
        continue;
      }
      if (!exifDone && Says(old, s, 0xE1, kExifId)) {
        exifDone = true;
        // Exif data exiv2 cannot read stay out: their orientation would
        // turn the new pixels again.
        if (!m || m->exif.empty()) lost->push_back(Item("Exif", s.size - 4 - kExifId.size()));
        out.insert(out.end(), exifSegment.begin(), exifSegment.end());
        continue;
      }
      if (!xmpDone && Says(old, s, 0xE1, kXmpId)) {
        xmpDone = true;
        std::vector<uint8_t> segment;
        const TXmpCarry carry = m ? XmpSegment(*m, change, &segment, lost) : TXmpCarry::kAsItWas;
        out.insert(out.end(), segment.begin(), segment.end());
        if (carry != TXmpCarry::kAsItWas) continue;
      }
      out.insert(out.end(), old.begin() + std::ptrdiff_t(s.at),
                 old.begin() + std::ptrdiff_t(s.at + s.size));
    }
    out.insert(out.end(), fresh->begin() + std::ptrdiff_t(restAt), fresh->end());
    fresh->swap(out);
    return lost->empty() ? kMetadataPut : kMetadataLost;
  } catch (const std::exception&) {
    return kMetadataFailed;
  }
}

void CarryPngText(std::span<const uint8_t> old, std::vector<uint8_t>* fresh) {
  constexpr std::size_t kSignature = 8;
  if (!fresh || old.size() < kSignature || fresh->size() < kSignature) return;
  std::vector<uint8_t> text;
  for (std::size_t i = kSignature; i + 12 <= old.size();) {
    const std::size_t length = Be32(old, i);
    if (length > old.size() - i - 12) break;
    const std::string_view type(reinterpret_cast<const char*>(old.data()) + i + 4, 4);
    if (type == "IEND") break;
    if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
      const char* data = reinterpret_cast<const char*>(old.data()) + i + 8;
      const std::string_view keyword(data, strnlen(data, std::min<std::size_t>(length, 80)));
      if (!MetadataKeyword(keyword))
        text.insert(text.end(), old.begin() + std::ptrdiff_t(i),
                    old.begin() + std::ptrdiff_t(i + 12 + length));
    }
    i += 12 + length;
  }
  if (text.empty()) return;
  // Before the first pixel chunk.
  for (std::size_t i = kSignature; i + 12 <= fresh->size();) {
    const std::size_t length = Be32(*fresh, i);
    if (length > fresh->size() - i - 12) return;
    const std::string_view type(reinterpret_cast<const char*>(fresh->data()) + i + 4, 4);
    if (type == "IDAT" || type == "IEND") {
      fresh->insert(fresh->begin() + std::ptrdiff_t(i), text.begin(), text.end());
      return;
    }
    i += 12 + length;
  }
}

}  // namespace Exifra

#pragma GCC diagnostic pop
