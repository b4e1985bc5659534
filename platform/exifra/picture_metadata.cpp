#include "platform/exifra/picture_metadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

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
// keeps it exact.
void AddFocalPlaneOfEquivalent(Exiv2::ExifData& exif, const TChange& c) {
  if (!c.countsHold || c.diagonalRatio == 1.0 || !(c.diagonal > 0.0)) return;
  if (Has(exif, "Exif.Photo.FocalPlaneXResolution")) return;
  const double lensMm = Number(exif, "Exif.Photo.FocalLength");
  const double equivalentMm = Number(exif, "Exif.Photo.FocalLengthIn35mmFilm");
  if (!(lensMm > 0.0) || !(equivalentMm > 0.0)) return;
  // The diagonal of a 36 x 24 mm frame, mm.
  const double fullFrameMm = std::hypot(36.0, 24.0);
  const double perCm = equivalentMm * c.diagonal / (lensMm * fullFrameMm) * 10.0;
  if (!std::isfinite(perCm) || !(perCm > 0.0) || perCm >= 4.0e6) return;
  const Exiv2::URational plane(int32_t(std::llround(perCm * 1000.0)), 1000);
  exif["Exif.Photo.FocalPlaneXResolution"] = plane;
  exif["Exif.Photo.FocalPlaneYResolution"] = plane;
  exif["Exif.Photo.FocalPlaneResolutionUnit"] = uint16_t(3);
}

void UpdateExif(Exiv2::ExifData& exif, const TChange& c) {
  for (auto it = exif.begin(); it != exif.end();) {
    const std::string group = it->groupName();
    if (IsOtherImageGroup(group) || (group == "Image" && IsStorageTag(it->tag())))
      it = exif.erase(it);
    else
      ++it;
  }
  if (exif.empty()) return;
  if (Has(exif, "Exif.Image.Orientation")) exif["Exif.Image.Orientation"] = uint16_t(1);
  if (c.countsHold) {
    exif["Exif.Photo.PixelXDimension"] = uint32_t(c.width);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(c.height);
  }
  AddFocalPlaneOfEquivalent(exif, c);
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

}  // namespace

TPictureMetadataPtr ReadPictureMetadata(const std::filesystem::path& file) {
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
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
    return m;
  } catch (const std::exception&) {
    // Exiv2::Error included: metadata that cannot be read are none.
    return nullptr;
  }
}

int PutPictureMetadata(const TPictureMetadata& m, const TPictureRewrite& r,
                       std::vector<uint8_t>* bytes) {
  if (!bytes || bytes->empty()) return kMetadataFailed;
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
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
    }
    if (writes(Exiv2::mdXmp)) {
      Exiv2::XmpData xmp = m.xmp;
      UpdateXmp(xmp, change);
      image->setXmpData(xmp);
    }
    if (writes(Exiv2::mdIptc)) image->setIptcData(m.iptc);
    if (writes(Exiv2::mdComment) && !m.comment.empty()) image->setComment(m.comment);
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
      return kMetadataPut;
    }
    std::vector<uint8_t>().swap(*bytes);
    bytes->resize(std::size_t(size));
    io.seek(0, Exiv2::BasicIo::beg);
    if (io.read(bytes->data(), size) != size) {
      bytes->clear();
      return kMetadataFailed;
    }
    return kMetadataPut;
  } catch (const std::exception&) {
    return kMetadataFailed;
  }
}

}  // namespace Exifra

#pragma GCC diagnostic pop
