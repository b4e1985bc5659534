/*
 * Derives a photograph's focal distance from its EXIF data. The overload taking a file opens the
 * EXIF set and hands it to the overload taking a set, which collects the tags with
 * ReadExifFocalTags, has EvaluateExifFocal judge them against the frame's size, and converts the
 * resulting pixels to metres. Missing and unusable tags are both carried as 0, so later steps have
 * a single case to test. ExifFocalFaultText words the fault that the evaluation reports.
 */
#include "velumo/srcimg/exif_focal.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/fondix/std_ref.h"
#include "velumo/foundation/messages.h"

namespace velumo {

using namespace VelumoLib;

namespace {

// The three kTiff tags are looked up in the main directory, all the others in the EXIF directory.
constexpr std::uint32_t kTiffImageWidth = 256;
constexpr std::uint32_t kTiffImageLength = 257;
constexpr std::uint32_t kTiffOrientation = 274;
constexpr std::uint32_t kExifPixelXDimension = 40962;
constexpr std::uint32_t kExifPixelYDimension = 40963;
constexpr std::uint32_t kExifFocalLength = 37386;
constexpr std::uint32_t kExifFocalPlaneXResolution = 41486;
constexpr std::uint32_t kExifFocalPlaneYResolution = 41487;
constexpr std::uint32_t kExifFocalPlaneResolutionUnit = 41488;
constexpr std::uint32_t kExifFocalLength35mm = 41989;

// The EXIF directory of the given kind anywhere in the tree.
Fondix::StdRef<Exifra::IExifSet> FindExifDir(Exifra::IExifSet* set, std::uint32_t kind,
                                             int depth = 0) {
  // The depth limit ends the recursion on a tree that nests very deeply or leads back into itself;
  // the root is depth 0, so nine levels are searched.
  if (!set || depth > 8) return {};
  std::uint32_t k = 0;
  // The set passed in belongs to the caller, so the result shares it; subsets fetched below are
  // adopted instead. The search goes depth first and the first match wins.
  if (set->GetKind(&k) == 0 && k == kind) return Fondix::StdRef<Exifra::IExifSet>::Share(set);
  std::uint32_t n = 0;
  set->GetSubSetCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Exifra::IExifSet* raw = nullptr;
    if (set->GetSubSet(i, &raw) != 0) continue;
    auto sub = Fondix::StdRef<Exifra::IExifSet>::Adopt(raw);
    if (auto found = FindExifDir(sub.get(), kind, depth + 1)) return found;
  }
  return {};
}

// A number of one value, of any numeric kind; 0 when the tag is missing.
double ExifNumber(Exifra::IExifSet* dir, std::uint32_t tag) {
  Exifra::ExifEntry entry{};
  entry.Size = sizeof entry;
  // An entry with several values is treated like a missing one, since no single number can be
  // taken from it.
  if (dir->FindEntry(tag, &entry) != 0 || entry.Count != 1) return 0.0;
  double value = 0.0;
  if (entry.Kind == Exifra::kExifReal) {
    std::memcpy(&value, &entry.Value, sizeof value);
  } else if (entry.Kind == Exifra::kExifUnsigned) {
    std::uint32_t u = 0;
    std::memcpy(&u, &entry.Value, sizeof u);
    value = u;
  } else if (entry.Kind == Exifra::kExifSigned) {
    std::int32_t i = 0;
    std::memcpy(&i, &entry.Value, sizeof i);
    value = i;
  }
  // NaN, infinity, zero and negative values all become 0, as does an entry of another kind, so
  // callers can take any non-zero result as a usable positive number.
  return std::isfinite(value) && value > 0.0 ? value : 0.0;
}

std::uint32_t ExifCount(Exifra::IExifSet* dir, std::uint32_t tag) {
  const double v = ExifNumber(dir, tag);
  // The range is checked before the cast because converting a double that does not fit the integer
  // type is undefined. Fractions are cut: 4000.7 gives 4000 and 0.5 gives 0.
  return v >= 1.0 && v < 4294967296.0 ? static_cast<std::uint32_t>(v) : 0;
}

// Millimetres of a focal plane resolution unit; 0 for an unknown one.
double FocalPlaneUnitMm(double unit) {
  if (unit == 0.0 || unit == 2.0) return 25.4;  // inches, also when not written
  // Centimetres, millimetres and micrometres, in the EXIF numbering of the units.
  if (unit == 3.0) return 10.0;
  if (unit == 4.0) return 1.0;
  if (unit == 5.0) return 0.001;
  return 0.0;
}

}  // namespace

TExifFocalTags ReadExifFocalTags(Exifra::IExifSet* set, bool upright) {
  TExifFocalTags tags;
  auto dir = FindExifDir(set, Exifra::kExifSetExif);
  if (!dir) return tags;
  auto main = FindExifDir(set, Exifra::kExifSetMain);
  // Orientations 5 to 8 include a quarter turn; 1 to 4, and the 0 of a missing tag, leave the
  // sides as they are.
  const std::uint32_t orientation = main ? ExifCount(main.get(), kTiffOrientation) : 0;
  // The upright picture's x runs along the sensor's y.
  const bool turned = upright && orientation >= 5 && orientation <= 8;
  tags.focalLength = ExifNumber(dir.get(), kExifFocalLength);
  tags.planeX =
      ExifNumber(dir.get(), turned ? kExifFocalPlaneYResolution : kExifFocalPlaneXResolution);
  // When only the x resolution is written, it is used for the turned picture too, which takes the
  // sensor's pixels as square.
  if (turned && tags.planeX == 0.0) tags.planeX = ExifNumber(dir.get(), kExifFocalPlaneXResolution);
  tags.planeUnitMm = FocalPlaneUnitMm(ExifNumber(dir.get(), kExifFocalPlaneResolutionUnit));
  tags.pixelX = ExifCount(dir.get(), kExifPixelXDimension);
  tags.pixelY = ExifCount(dir.get(), kExifPixelYDimension);
  if (tags.pixelX == 0 && main) {
    // Else the pixel count the main directory gives the shot.
    tags.pixelX = ExifCount(main.get(), kTiffImageWidth);
    // The height is replaced along with the width, even if the EXIF directory gave one, so that
    // both come from the same directory; without a width neither is kept.
    tags.pixelY = tags.pixelX ? ExifCount(main.get(), kTiffImageLength) : 0;
  }
  // Must follow the fallback above, so that sizes from either directory are turned: 4000 x 3000
  // becomes 3000 x 4000.
  if (turned) std::swap(tags.pixelX, tags.pixelY);
  tags.equivalent = ExifNumber(dir.get(), kExifFocalLength35mm);
  return tags;
}

TExifFocalDistance ExifFocalDistance(Exifra::IExifSet* set, const TPhotoFrame& frame,
                                     bool upright) {
  TExifFocalDistance out;
  // Written as a negation so that a NaN resolution is refused together with zero and negative ones
  // before the division.
  if (!set || !(frame.dpiX > 0.0)) return out;
  out.exif = EvaluateExifFocal(ReadExifFocalTags(set, upright), frame.width, frame.height);
  // Pixels over dots per inch are inches, and 0.0254 makes them metres: 3000 pixels at 300 dpi
  // give 10 inches, or 0.254 m.
  const double distance = out.exif.pixels * 0.0254 / frame.dpiX;
  // Otherwise the distance stays 0 while out.exif still carries the reason.
  if (std::isfinite(distance) && distance > 0.0) out.distance = distance;
  return out;
}

TExifFocalDistance ExifFocalDistance(const std::u16string& file, const TPhotoFrame& frame,
                                     bool upright) {
  Exifra::IExifSet* raw = nullptr;
  if (file.empty() || Exifra::GetExifSet(file.c_str(), &raw) != 0 || !raw) return {};
  auto set = Fondix::StdRef<Exifra::IExifSet>::Adopt(raw);
  return ExifFocalDistance(set.get(), frame, upright);
}

QString ExifFocalFaultText(const TExifFocal& exif, const QString& title) {
  QString why;
  switch (exif.fault) {
    case TExifFocalFault::kLensOnly:
      why = FormatMsg(msg::m5742, Text(title));
      break;
    case TExifFocalFault::kAbsurd:
      why = FormatMsg(msg::m5760, Text(title));
      break;
    case TExifFocalFault::kDisagree:
      // The only fault whose text shows figures: the two focal values that contradict each other.
      why = FormatMsg(msg::m5761, Text(title), exif.bySensor, exif.byEquivalent);
      break;
    case TExifFocalFault::kNotThePixels:
      why = FormatMsg(msg::m5762, Text(title));
      break;
    default:
      // An empty text tells the caller that there is nothing to report; it also skips the closing
      // line added below.
      return {};
  }
  return why + QLatin1Char('\n') + GetMsg(msg::m5743);
}

}  // namespace velumo
