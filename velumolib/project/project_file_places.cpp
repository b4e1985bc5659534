// Work-file chunk "RelN": the images kept in the work file's folder, named
// relative to it, so that a project folder copied or moved whole finds its
// own images and not those of the folder it was copied from.
#include <filesystem>
#include <system_error>

#include "platform/fondix/kept_aside.h"
#include "platform/fondix/real_file.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file_chunks.h"

namespace VelumoLib::PrjChunks {

using namespace PrjBytes;
namespace R = ProjectResult;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPlaceSize = 8 + 256;
constexpr uint32_t kMaxPlaces = 2000 + 100000;

fs::path Absolute(const fs::path& p) {
  std::error_code ec;
  const fs::path a = fs::absolute(p, ec);
  return ec ? p : a;
}

// The folder the work file really lies in: through a link to the file the
// link names, folders resolved as the system walks them.
fs::path RealWorkFolder(std::u16string_view workFile) {
  const fs::path folder = Fondix::LinkTarget(Absolute(fs::path(workFile))).parent_path();
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(folder, ec);
  return ec ? folder : real;
}

// The image's name relative to the folder, or empty when it lies
// elsewhere. Its folders are resolved, not the name itself: a link kept in
// the project folder is part of the project.
fs::path RelativeTo(const fs::path& folder, std::u16string_view image) {
  const fs::path name(image);
  if (!name.is_absolute() || !name.has_filename()) return {};
  std::error_code ec;
  const fs::path parent = fs::weakly_canonical(name.parent_path(), ec);
  if (ec) return {};
  const fs::path rel = (parent / name.filename()).lexically_relative(folder);
  if (rel.empty() || rel.is_absolute()) return {};
  for (const fs::path& part : rel)
    if (part == ".." || part == "." || part.empty()) return {};
  return rel;
}

struct Entry {
  uint32_t src, cmp;
  std::u16string name;
};

// Only what a later load can read back whole.
void AddEntry(std::vector<Entry>* out, const fs::path& folder, uint32_t src, uint32_t cmp,
              const char16_t* field) {
  const fs::path rel = RelativeTo(folder, WideField(field, kFileNameChars));
  if (rel.empty()) return;
  std::u16string name = rel.generic_u16string();
  if (FitsWorkFileName(name)) out->push_back({src, cmp, std::move(name)});
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// A name read from the file names a place inside the folder only.
bool InsideName(const std::u16string& name) {
  const fs::path rel(name);
  if (rel.empty() || rel.is_absolute() || !rel.has_filename()) return false;
  for (const fs::path& part : rel)
    if (part == ".." || part == "." || part.empty()) return false;
  return true;
}

// False when the image is found only at the place recorded before.
bool Settle(char16_t* field, const fs::path& folder, const std::u16string& name) {
  const fs::path recorded(WideField(field, kFileNameChars));
  const fs::path here = folder / fs::path(name);
  const std::u16string text = here.u16string();
  if (!FitsWorkFileName(text)) return true;
  // Only the work file was moved: its images stay where they were. An
  // image whose old file a killed change kept aside here is this folder's
  // own: it is put back before it is read.
  if (!Exists(here) && Exists(recorded) && !Fondix::KeptAsideBeside(here)) return false;
  SetWideField(field, kFileNameChars, text);
  return true;
}

}  // namespace

unsigned WriteImagePlaces(Writer& w, const SaveContext& c) {
  if (c.ToStream() || c.WorkFile.empty()) return R::kOk;
  IVelumoProjectImp& project = *c.Project;
  const fs::path folder = RealWorkFolder(c.WorkFile);
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < project.SrcImageRecCount(); ++i) {
    const VLS_SRCIMAGE& src = *project.SrcImageRecAt(i);
    if (c.OneImage() && src.ID != c.Parms->SrcImageID) continue;
    AddEntry(&entries, folder, src.ID, kNone, src.FileName);
  }
  for (uint32_t i = 0; i < project.CmpImageRecCount(); ++i) {
    const VLS_CMPIMAGE& cmp = *project.CmpImageRecAt(i);
    if (!CmpSelected(cmp, c)) continue;
    AddEntry(&entries, folder, cmp.SrcImageID, cmp.ID, cmp.FileName);
  }
  if (entries.empty()) return R::kOk;
  w.Header(uint32_t(4 + entries.size() * kPlaceSize), kV10, Tag("RelN"));
  w.U32(uint32_t(entries.size()));
  for (const Entry& e : entries) {
    Record r(kPlaceSize);
    r.U32(0, e.src);
    r.U32(4, e.cmp);
    r.Ansi(8, 256, e.name);
    w.Bytes(r.bytes());
  }
  return R::kOk;
}

unsigned ReadImagePlaces(Reader& r, const ChunkHeader& h, LoadContext& c) {
  uint32_t count = 0;
  if (h.Version != kV10 || !r.U32(&count) || count > kMaxPlaces ||
      h.Size != 4 + uint64_t(count) * kPlaceSize)
    return R::kNoData;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = r.Take(kPlaceSize);
    if (!p) return R::kNoData;
    c.Places.push_back({GetU32(p), GetU32(p + 4), GetAnsi(p + 8, 256)});
  }
  return R::kOk;
}

void SettleImagePlaces(LoadContext& c, std::u16string_view workFile) {
  c.Project->SetImagesAtOldPlace({});
  if (c.Places.empty() || workFile.empty()) return;
  const fs::path folder = Fondix::LinkTarget(Absolute(fs::path(workFile))).parent_path();
  std::vector<IVelumoProjectImp::ImageKey> atOldPlace;
  for (const ImagePlace& place : c.Places) {
    if (!InsideName(place.Name)) continue;
    // A place for an image the file does not hold is passed over.
    char16_t* field = nullptr;
    if (place.CmpID == kNone) {
      VLS_SRCIMAGE* src = nullptr;
      if (c.Project->GetSrcImageRecByID(place.SrcID, &src) == 0 && src) field = src->FileName;
    } else {
      VLS_CMPIMAGE* cmp = nullptr;
      if (c.Project->GetCmpImageRecByID(place.SrcID, place.CmpID, &cmp) == 0 && cmp)
        field = cmp->FileName;
    }
    if (field && !Settle(field, folder, place.Name))
      atOldPlace.emplace_back(place.SrcID, place.CmpID);
  }
  c.Project->SetImagesAtOldPlace(std::move(atOldPlace));
  c.Places.clear();
}

}  // namespace VelumoLib::PrjChunks
