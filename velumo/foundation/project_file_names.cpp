/*
 * Reads file names out of projects and images, makes typed names absolute and settles an image's
 * thumbnail and orientation. Name lookups give an empty path when the object is null or refuses
 * the call. Both AttachThumbnail forms use the same bounds and pass their result to SetThumbnail.
 * IsThumbnailOf repeats the size calculation with those bounds, so it recognises only thumbnails
 * made with the present constants.
 */
#include "velumo/foundation/project_file_names.h"

#include <QDir>
#include <algorithm>
#include <string>
#include <system_error>

#include "platform/fondix/real_file.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/rasfil/image_file_probe.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {

namespace fs = std::filesystem;

namespace {

// The first call has no buffer and learns the length; the second fetches the text. A non-zero
// result from either one, or a length of zero, gives an empty path.
template <class T>
fs::path FileNameOf(T* object) {
  uint32_t length = 0;
  if (object->GetFileName(nullptr, &length) != 0 || length == 0) return {};
  // The project copies its whole field, not just the name's length.
  std::u16string name(std::max<size_t>(length + 1, VelumoLib::kFileNameChars), u'\0');
  if (object->GetFileName(name.data(), &length) != 0) return {};
  // The buffer is longer than the name, so it is cut at the first null; otherwise the path would
  // carry the nulls behind it.
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return fs::path(name);
}

constexpr uint32_t kThumbWidth = 160, kThumbHeight = 128, kThumbBits = 24;

void SetThumbnail(VelumoLib::IVelumoImage* image, int made, Imarex::IRasterImage* raw) {
  if (made != 0 || !raw) return;
  // Adopt takes over the reference the maker handed out, so it is released when this function
  // ends.
  const auto thumb = Fondix::StdRef<Imarex::IRasterImage>::Adopt(raw);
  image->SetThumbnail(thumb.get());
}

}  // namespace

QString AbsoluteFileName(const QString& name) {
  if (name.isEmpty()) return name;
  fs::path path = name.toStdU16String();
  std::error_code ec;
  if (path.is_relative()) path = fs::current_path(ec) / path;
  if (ec) return name;
  // "." and ".." are walked by the system: after a link to a folder ".."
  // is that folder's real parent, not the link's. The part up to the last
  // of them is resolved; a part that does not exist leaves the name as
  // given, and the system then refuses it as it would.
  fs::path head, tail;
  // For "/a/b/../c/d.txt" the ".." moves "/a/b/.." into head and leaves "c/d.txt" to gather in
  // tail. If /a and b are plain folders, head resolves to "/a" and the result is "/a/c/d.txt".
  for (const fs::path& part : path) {
    // A trailing slash yields an empty last part; skipping it drops the slash from the result.
    if (part.empty()) continue;
    tail /= part;
    if (part == "." || part == "..") {
      head = head.empty() ? tail : head / tail;
      tail.clear();
    }
  }
  if (head.empty()) return QString::fromStdU16String(tail.u16string());
  const fs::path real = fs::canonical(head, ec);
  if (ec) return QString::fromStdU16String(path.u16string());
  return QString::fromStdU16String((tail.empty() ? real : real / tail).u16string());
}

fs::path ProjectFileName(VelumoLib::IVelumoProject* project) {
  return project ? FileNameOf(project) : fs::path{};
}

fs::path ProjectFolder(VelumoLib::IVelumoProject* project) {
  const fs::path workFile = ProjectFileName(project);
  return workFile.empty() ? fs::path{} : Fondix::LinkTarget(workFile).parent_path();
}

fs::path ImageFileName(VelumoLib::IVelumoImage* image) {
  return image ? FileNameOf(image) : fs::path{};
}

bool ReadUpright(VelumoLib::IVelumoImage* image) {
  auto* source = dynamic_cast<VelumoLib::IVelumoSrcImage*>(image);
  return !source || source->IsUpright() == 0;
}

void FrameUprightWhereStoredTurned(VelumoLib::IVelumoImage* image, const fs::path& file,
                                   bool givenUpright) {
  auto* source = dynamic_cast<VelumoLib::IVelumoSrcImage*>(image);
  if (!source) return;
  int orientation = 0;
  // Orientation 1 is EXIF's value for rows that already stand upright. A file whose orientation
  // cannot be read counts as turned, and with givenUpright it is not read at all.
  const bool storedUpright =
      givenUpright || (Rasfil::ReadStoredOrientation(file.u16string().c_str(), &orientation) == 0 &&
                       orientation == 1);
  source->SetUpright(storedUpright ? 0 : 1);
}

bool IsThumbnailOf(uint32_t tw, uint32_t th, uint32_t w, uint32_t h) {
  // A JPEG is decoded at 1/2, 1/4 or 1/8 first, its sides rounded up.
  for (const uint32_t scale : {1u, 2u, 4u, 8u}) {
    // This rounds up: 1001 at scale 8 is 1008 / 8 = 126.
    const uint32_t sw = (w + scale - 1) / scale, sh = (h + scale - 1) / scale;
    uint32_t fw = 0, fh = 0;
    Rasfil::FitThumbnailSize(sw, sh, kThumbWidth, kThumbHeight, &fw, &fh);
    if (fw == tw && fh == th) return true;
    // The sides are swapped before the fit, not after it: the box is wider than it is high, so a
    // turned picture can shrink by another factor.
    Rasfil::FitThumbnailSize(sh, sw, kThumbWidth, kThumbHeight, &fw, &fh);
    if (fw == tw && fh == th) return true;
  }
  return false;
}

void AttachThumbnail(VelumoLib::IVelumoImage* image, const fs::path& file) {
  if (!image) return;
  Imarex::IRasterImage* raw = nullptr;
  const int made =
      Rasfil::LoadThumbnail(file.u16string().c_str(), kThumbWidth, kThumbHeight, kThumbBits, &raw);
  SetThumbnail(image, made, raw);
}

void AttachThumbnail(VelumoLib::IVelumoImage* image, Imarex::IRasterImage* raster) {
  if (!image) return;
  Imarex::IRasterImage* raw = nullptr;
  const int made = Rasfil::MakeThumbnail(raster, kThumbWidth, kThumbHeight, kThumbBits, &raw);
  SetThumbnail(image, made, raw);
}

}  // namespace velumo
