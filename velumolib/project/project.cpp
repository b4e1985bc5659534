/*
 * Holds a project's source images and the images computed from them as two lists of records, tied
 * together by the source's ID. IDs come from counters that only move forward until the project is
 * reset, while indexes shift as records go. Callers see wrapper objects, of which a living one is
 * reused for its record. Removing a source image takes its computed images along, and each record
 * leaves its list before its wrapper is detached and the record destroyed. Changes set the
 * modified flag and raise a change count.
 */
#include "velumolib/project/project.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "platform/lintra/wide_text.h"
#include "velumolib/project/cmp_image.h"
#include "velumolib/project/rectified_image.h"
#include "velumolib/project/src_image.h"

namespace VelumoLib {

namespace R = ProjectResult;
namespace fs = std::filesystem;

namespace {

// The record's file name as a path; empty when it has none.
fs::path FileNameOf(const VLS_IMAGEBASE& rec) {
  return fs::path(std::u16string(Lintra::FieldText(rec.FileName, kFileNameChars)));
}

// The file name of an image-information record into an image record.
void TakeFileName(VLS_IMAGEBASE& rec, const RXL_IMGINFO& info) {
  Lintra::CopyToField(rec.FileName, kFileNameChars,
                      Lintra::FieldText(info.FileName, std::size(info.FileName)));
}

}  // namespace

// Drops any earlier set first, so set_ is null when this fails.
bool OwnedVectors::Create(Fondix::IStdDataInterface* owner) {
  Reset();
  try {
    set_ = new IVelumoVectorsImp();
  } catch (const std::bad_alloc&) {
    return false;
  }
  set_->SetOwner(owner);
  return true;
}

void OwnedVectors::Reset() {
  if (!set_) return;
  // Others may still hold references to the set, so it is cut off from its owner before our
  // reference goes.
  set_->SetOwner(nullptr);
  std::exchange(set_, nullptr)->Release();
}

// --- Life of the object.

IVelumoProjectImp::IVelumoProjectImp(Imarex::IImgIOExpert* expert)
    : expert_(expert), searchParms_(DefaultRctfISearchParms()) {
  // Balanced by the Release at the end of the destructor.
  if (expert_) expert_->AddRef();
  InitNewProject();
}

IVelumoProjectImp::~IVelumoProjectImp() {
  // Must be set before ClearProject, because FreeVLS_SRCIMAGE reads it to make living source
  // wrappers forget the project.
  destroying_ = true;
  ClearProject();
  if (expert_) expert_->Release();
}

int IVelumoProjectImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoProject) {
    AddRef();
    *out = static_cast<IVelumoProject*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

// Each nonzero call counts as one change, even if the flag was already set. Clearing the flag
// leaves the count as it is.
void IVelumoProjectImp::SetModified(int flag) {
  if (flag) changes_.fetch_add(1, std::memory_order_relaxed);
  IStdDataInterfaceImp::SetModified(flag);
}

// Goes to the base class directly, since this class's SetModified would count the restoring itself
// as a change. The count is then put back to the given value.
void IVelumoProjectImp::RestoreModified(int flag, uint64_t changeCount) {
  IStdDataInterfaceImp::SetModified(flag);
  changes_.store(changeCount, std::memory_order_relaxed);
}

// --- Project state.

unsigned IVelumoProjectImp::InitNewProject() {
  // Resets only the fields around the image lists, not the lists themselves. With records still in
  // them, the ID counters starting again at 1 would give out duplicates, which is why ClearProject
  // empties both lists before coming here.
  fileName_[0] = 0;
  searchParms_ = DefaultRctfISearchParms();
  nextSrcID_ = 1;
  nextCmpID_ = 1;
  keptMarks_.clear();
  // Also clears the flag that ClearProject raised while it was freeing computed images.
  SetModified(0);
  return R::kOk;
}

void IVelumoProjectImp::AddKeptChangeMark(uint64_t mark) {
  // A change is settled at the next open at the latest: a few suffice.
  constexpr size_t kKeptMarks = 16;
  // The oldest mark is at the front, so a 17th mark pushes out the first.
  if (keptMarks_.size() >= kKeptMarks) keptMarks_.erase(keptMarks_.begin());
  keptMarks_.push_back(mark);
}

void IVelumoProjectImp::RemoveKeptChangeMark(uint64_t mark) {
  std::erase(keptMarks_, mark);
}

unsigned IVelumoProjectImp::ClearProject() {
  // Source images first: computed images of unknown sources go last.
  while (!srcImages_.empty()) {
    // The record is off the list before anything is freed. The 0 passed on below keeps the image
    // files on disk: clearing a project deletes none.
    std::unique_ptr<VLS_SRCIMAGE> rec = std::move(srcImages_.back());
    srcImages_.pop_back();
    FreeCmpImagesBySrcImgID(rec->ID, 0);
    FreeVLS_SRCIMAGE(std::move(rec));
  }
  while (!cmpImages_.empty()) {
    std::unique_ptr<VLS_CMPIMAGE> rec = std::move(cmpImages_.back());
    cmpImages_.pop_back();
    FreeVLS_CMPIMAGE(std::move(rec), 0);
  }
  return InitNewProject();
}

void IVelumoProjectImp::SetFileNameField(const char16_t* name) {
  Lintra::CopyToField(fileName_, kFileNameChars, name);
}

unsigned IVelumoProjectImp::GetFileName(char16_t* name, uint32_t* length) {
  return CopyFileNameOut(fileName_, name, length);
}

unsigned IVelumoProjectImp::GetDefRctfISearchParms(VelumoRctfISearchParms* p) {
  // The caller must set Size before the call, though the struct is otherwise output.
  if (!p || p->Size != kSearchParmsSize) return R::kBadArg;
  *p = DefaultRctfISearchParms();
  return R::kOk;
}

unsigned IVelumoProjectImp::GetRctfISearchParms(VelumoRctfISearchParms* p) {
  if (!p || p->Size != kSearchParmsSize) return R::kBadArg;
  *p = searchParms_;
  return R::kOk;
}

// Null restores the default parameters. A wrong Size is refused with the old parameters kept;
// otherwise the call counts as a change even if the values are the same.
unsigned IVelumoProjectImp::SetRctfISearchParms(const VelumoRctfISearchParms* p) {
  if (p && p->Size != kSearchParmsSize) return R::kBadArg;
  searchParms_ = p ? *p : DefaultRctfISearchParms();
  SetModified(1);
  return R::kOk;
}

// --- Records.

unsigned IVelumoProjectImp::AllocVLS_SRCIMAGE(std::unique_ptr<VLS_SRCIMAGE>* rec) {
  // The record comes back with its vector set made and owned by this project, but with no ID and
  // on no list. After a failure *rec is empty.
  if (!rec) return R::kBadArg;
  rec->reset();
  try {
    auto made = std::make_unique<VLS_SRCIMAGE>();
    if (!made->Vectors.Create(this)) return R::kNoMemory;
    *rec = std::move(made);
  } catch (const std::bad_alloc&) {
    return R::kNoMemory;
  }
  return R::kOk;
}

unsigned IVelumoProjectImp::AllocVLS_CMPIMAGE(uint32_t compKind,
                                              std::unique_ptr<VLS_CMPIMAGE>* rec) {
  if (!rec) return R::kBadArg;
  rec->reset();
  try {
    auto made = std::make_unique<VLS_CMPIMAGE>();
    made->CompKind = compKind;
    // Only this kind gets the rectification parts, and NeedCmpWrapper refuses a rectified record
    // that lacks them.
    if (compKind == kCompKindRect) made->Rctfd = std::make_unique<VLS_RCTFDPARTS>();
    if (!made->Vectors.Create(this)) return R::kNoMemory;
    *rec = std::move(made);
  } catch (const std::bad_alloc&) {
    return R::kNoMemory;
  }
  return R::kOk;
}

// Takes over a record that already has its ID, where AddSourceImage would give it one. An ID in
// use is refused with kNoData and the record is destroyed. The modified flag is not touched.
unsigned IVelumoProjectImp::AppendSrcImageRec(std::unique_ptr<VLS_SRCIMAGE> rec) {
  if (!rec || rec->ID == kNoID) return R::kBadArg;
  VLS_SRCIMAGE* same = nullptr;
  if (GetSrcImageRecByID(rec->ID, &same) == R::kOk) return R::kNoData;
  // Keeps the counter beyond every ID on the list: after a record with ID 7 the next new image
  // gets at least 8.
  if (nextSrcID_ <= rec->ID) nextSrcID_ = rec->ID + 1;
  srcImages_.push_back(std::move(rec));
  return R::kOk;
}

// The ID must be unique among all computed images, not just those of one source. The source ID
// isn't checked, so a record may name a source that is not on the list.
unsigned IVelumoProjectImp::AppendCmpImageRec(std::unique_ptr<VLS_CMPIMAGE> rec) {
  if (!rec || rec->ID == kNoID) return R::kBadArg;
  for (const auto& r : cmpImages_)
    if (r->ID == rec->ID) return R::kNoData;
  if (nextCmpID_ <= rec->ID) nextCmpID_ = rec->ID + 1;
  cmpImages_.push_back(std::move(rec));
  return R::kOk;
}

void IVelumoProjectImp::FreeVLS_SRCIMAGE(std::unique_ptr<VLS_SRCIMAGE> rec) {
  if (!rec) return;
  if (rec->Wrapper) {
    // A wrapper outliving a dying project must not release it later.
    if (destroying_) static_cast<IVelumoSrcImageImp*>(rec->Wrapper)->ForgetProject();
    // The wrapper can outlive the record, which is destroyed when this function returns, so it
    // must let go of it here.
    rec->Wrapper->Detach();
  }
}

void IVelumoProjectImp::FreeVLS_CMPIMAGE(std::unique_ptr<VLS_CMPIMAGE> rec, uint32_t deleteFile) {
  if (!rec) return;
  // Comes first because it needs the record's file name and CreatedFile.
  if (deleteFile) DeleteCreatedFile(*rec);
  if (rec->Wrapper) rec->Wrapper->Detach();
  // The object may be held elsewhere and live on without its owner.
  if (rec->RotoTrans) rec->RotoTrans->SetOwner(nullptr);
}

void IVelumoProjectImp::DeleteCreatedFile(const VLS_CMPIMAGE& rec) {
  // Only the very file the program wrote, found where the record still
  // names it: a name read from a project file leads nowhere else.
  if (rec.CreatedFile.empty()) return;
  std::error_code ec;
  // canonical resolves links and relative parts and fails if the file doesn't exist, in which case
  // there is nothing to delete. CreatedFile was resolved the same way, so the two compare
  // directly.
  const fs::path resolved = fs::canonical(FileNameOf(rec), ec);
  if (ec || resolved != rec.CreatedFile) return;
  if (!fs::is_regular_file(fs::symlink_status(resolved, ec)) || ec) return;
  // An error is swallowed here: the record goes even if the file can't be removed.
  fs::remove(resolved, ec);
}

// Marks the record's file as written by the program, which is what later lets DeleteCreatedFile
// remove it. Call it once the file exists, as a missing file or one that isn't regular gives
// kNoData and leaves the mark unchanged.
unsigned IVelumoProjectImp::SetCmpImageFileCreated(uint32_t srcID, uint32_t cmpID) {
  VLS_CMPIMAGE* rec = nullptr;
  if (unsigned r = GetCmpImageRecByID(srcID, cmpID, &rec)) return r;
  std::error_code ec;
  const fs::path resolved = fs::canonical(FileNameOf(*rec), ec);
  if (ec || !fs::is_regular_file(fs::symlink_status(resolved, ec)) || ec) return R::kNoData;
  rec->CreatedFile = resolved;
  return R::kOk;
}

VLS_SRCIMAGE* IVelumoProjectImp::SrcImageRecAt(uint32_t index) const {
  return index < srcImages_.size() ? srcImages_[index].get() : nullptr;
}

VLS_CMPIMAGE* IVelumoProjectImp::CmpImageRecAt(uint32_t index) const {
  return index < cmpImages_.size() ? cmpImages_[index].get() : nullptr;
}

// --- Source images.

unsigned IVelumoProjectImp::GetSourceImageCount(uint32_t* count) {
  if (!count) return R::kBadArg;
  *count = SrcImageRecCount();
  return R::kOk;
}

unsigned IVelumoProjectImp::GetSourceImageID(uint32_t index, uint32_t* id) {
  if (!id) return R::kBadArg;
  *id = kNoID;
  const VLS_SRCIMAGE* rec = SrcImageRecAt(index);
  if (!rec) return R::kBadArg;
  *id = rec->ID;
  return R::kOk;
}

// Searches the list from the start. The index holds only until a source image is removed, while
// the ID stays the same.
unsigned IVelumoProjectImp::GetSourceImageIndex(uint32_t id, uint32_t* index) {
  if (!index) return R::kBadArg;
  *index = kNoID;
  for (size_t i = 0; i < srcImages_.size(); ++i)
    if (srcImages_[i]->ID == id) {
      *index = static_cast<uint32_t>(i);
      return R::kOk;
    }
  return R::kBadArg;
}

// The pointer is to the record itself, which the list owns through a unique_ptr. It survives
// growth of the list but not removal of the image.
unsigned IVelumoProjectImp::GetSrcImageRecByID(uint32_t id, VLS_SRCIMAGE** rec) {
  if (!rec) return R::kBadArg;
  *rec = nullptr;
  uint32_t index;
  if (unsigned r = GetSourceImageIndex(id, &index)) return r;
  *rec = srcImages_[index].get();
  return R::kOk;
}

// Expects *image to be null already, since a failure here doesn't write it.
unsigned IVelumoProjectImp::NeedSrcWrapper(VLS_SRCIMAGE* rec, IVelumoSrcImage** image) {
  if (rec->Wrapper) {
    // The caller gets a reference of its own to the shared wrapper and must release it.
    rec->Wrapper->AddRef();
    *image = static_cast<IVelumoSrcImageImp*>(rec->Wrapper);
    return R::kOk;
  }
  IVelumoSrcImageImp* made;
  try {
    made = new IVelumoSrcImageImp(this, rec);
  } catch (const std::bad_alloc&) {
    return R::kNoMemory;
  }
  made->SetOwner(this);
  *image = made;
  return R::kOk;
}

unsigned IVelumoProjectImp::GetSourceImage(uint32_t index, IVelumoSrcImage** image) {
  if (!image) return R::kBadArg;
  *image = nullptr;
  VLS_SRCIMAGE* rec = SrcImageRecAt(index);
  if (!rec) return R::kBadArg;
  return NeedSrcWrapper(rec, image);
}

unsigned IVelumoProjectImp::GetSourceImageByID(uint32_t id, IVelumoSrcImage** image) {
  if (!image) return R::kBadArg;
  *image = nullptr;
  VLS_SRCIMAGE* rec = nullptr;
  if (unsigned r = GetSrcImageRecByID(id, &rec)) return r;
  return NeedSrcWrapper(rec, image);
}

unsigned IVelumoProjectImp::AddSourceImage(const RXL_IMGINFO* info, uint32_t* id) {
  if (!info || !id || info->Size < sizeof(RXL_IMGINFO)) return R::kBadArg;
  *id = kNoID;
  // The counter has reached the value that means no ID, so there is none left to give out.
  if (nextSrcID_ == kNoID) return R::kNoData;
  std::unique_ptr<VLS_SRCIMAGE> rec;
  if (unsigned r = AllocVLS_SRCIMAGE(&rec)) return r;
  rec->ID = nextSrcID_;
  TakeFileName(*rec, *info);
  // The axis starts at the image centre: 4000 by 3000 gives (2000, 1500), and an odd width of 4001
  // gives 2000.5.
  rec->OpticalAxis = {info->Width * 0.5, info->Height * 0.5};
  try {
    // The counter moves on only after this succeeds, so a failed call uses up no ID and leaves *id
    // at kNoID.
    srcImages_.push_back(std::move(rec));
  } catch (const std::bad_alloc&) {
    return R::kNoMemory;
  }
  *id = nextSrcID_++;
  SetModified(1);
  return R::kOk;
}

unsigned IVelumoProjectImp::RemoveSourceImage(uint32_t index, uint32_t deleteFiles) {
  if (!SrcImageRecAt(index)) return R::kBadArg;
  // Done while the source record is still listed, as its ID is needed. It changes only the
  // computed list, so index stays valid for the lines below.
  FreeCmpImagesBySrcImgID(srcImages_[index]->ID, deleteFiles);
  std::unique_ptr<VLS_SRCIMAGE> rec = std::move(srcImages_[index]);
  srcImages_.erase(srcImages_.begin() + index);
  FreeVLS_SRCIMAGE(std::move(rec));
  SetModified(1);
  return R::kOk;
}

unsigned IVelumoProjectImp::RemoveSourceImageByID(uint32_t id, uint32_t deleteFiles) {
  uint32_t index;
  if (unsigned r = GetSourceImageIndex(id, &index)) return r;
  return RemoveSourceImage(index, deleteFiles);
}

// --- Computed images.

unsigned IVelumoProjectImp::GetCmpImageCount(uint32_t srcID, uint32_t* count) {
  // The source ID isn't looked up, so an unknown one gives a count of 0 and not an error.
  if (!count) return R::kBadArg;
  *count = static_cast<uint32_t>(
      std::count_if(cmpImages_.begin(), cmpImages_.end(),
                    [srcID](const auto& r) { return r->SrcImageID == srcID; }));
  return R::kOk;
}

// With absolute nonzero the result is a position in the whole list, otherwise the position among
// this source's images. If the list belongs to sources 1, 2, 1, the last image is 2 absolute but 1
// within source 1.
unsigned IVelumoProjectImp::GetCmpImageIndex(uint32_t srcID, uint32_t cmpID, uint32_t absolute,
                                             uint32_t* index) {
  if (!index) return R::kBadArg;
  *index = kNoID;
  uint32_t own = 0;
  for (size_t i = 0; i < cmpImages_.size(); ++i) {
    const VLS_CMPIMAGE& r = *cmpImages_[i];
    if (r.SrcImageID != srcID) continue;
    if (r.ID == cmpID) {
      *index = absolute ? static_cast<uint32_t>(i) : own;
      return R::kOk;
    }
    ++own;
  }
  return R::kBadArg;
}

unsigned IVelumoProjectImp::GetCmpImageRecByIDAndIndex(uint32_t srcID, uint32_t index,
                                                       VLS_CMPIMAGE** rec) {
  if (!rec) return R::kBadArg;
  *rec = nullptr;
  // own rises only for images of this source, because the && below skips the increment for the
  // rest. This is the same numbering GetCmpImageIndex gives with absolute 0.
  uint32_t own = 0;
  for (const auto& r : cmpImages_)
    if (r->SrcImageID == srcID && own++ == index) {
      *rec = r.get();
      return R::kOk;
    }
  return R::kBadArg;
}

unsigned IVelumoProjectImp::GetCmpImageRecByID(uint32_t srcID, uint32_t cmpID, VLS_CMPIMAGE** rec) {
  if (!rec) return R::kBadArg;
  *rec = nullptr;
  uint32_t index;
  // Asks for the absolute index because it subscripts the whole list below.
  if (unsigned r = GetCmpImageIndex(srcID, cmpID, 1, &index)) return r;
  *rec = cmpImages_[index].get();
  return R::kOk;
}

unsigned IVelumoProjectImp::GetCmpImageID(uint32_t srcID, uint32_t index, uint32_t* id) {
  if (!id) return R::kBadArg;
  *id = kNoID;
  VLS_CMPIMAGE* rec;
  if (unsigned r = GetCmpImageRecByIDAndIndex(srcID, index, &rec)) return r;
  *id = rec->ID;
  return R::kOk;
}

unsigned IVelumoProjectImp::NeedCmpWrapper(VLS_CMPIMAGE* rec, IVelumoCmpImage** image) {
  // The kind decides, also over a wrapper alive: a rectified wrapper needs
  // the parts the record was made with.
  const bool rect = rec->CompKind == kCompKindRect;
  // Any kind but these two has no wrapper class here and gives kNoData.
  if (!(rect && rec->Rctfd) && rec->CompKind != kCompKindMosa) return R::kNoData;
  if (rec->Wrapper) {
    rec->Wrapper->AddRef();
    *image = static_cast<IVelumoCmpImageImp*>(rec->Wrapper);
    return R::kOk;
  }
  IVelumoCmpImageImp* made;
  try {
    if (rect)
      made = new IVelumoRectifiedImageImp(rec);
    else
      made = new IVelumoMosaicImageImp(rec);
  } catch (const std::bad_alloc&) {
    return R::kNoMemory;
  }
  // Unlike the reuse path above, no AddRef is made for a new wrapper.
  made->SetOwner(this);
  *image = made;
  return R::kOk;
}

unsigned IVelumoProjectImp::GetCmpImage(uint32_t srcID, uint32_t index, IVelumoCmpImage** image) {
  if (!image) return R::kBadArg;
  *image = nullptr;
  VLS_CMPIMAGE* rec;
  if (unsigned r = GetCmpImageRecByIDAndIndex(srcID, index, &rec)) return r;
  return NeedCmpWrapper(rec, image);
}

unsigned IVelumoProjectImp::GetCmpImageByID(uint32_t srcID, uint32_t cmpID,
                                            IVelumoCmpImage** image) {
  if (!image) return R::kBadArg;
  *image = nullptr;
  VLS_CMPIMAGE* rec;
  if (unsigned r = GetCmpImageRecByID(srcID, cmpID, &rec)) return r;
  return NeedCmpWrapper(rec, image);
}

unsigned IVelumoProjectImp::AddCmpImage(uint32_t srcID, uint32_t compKind, const RXL_IMGINFO* info,
                                        uint32_t* id) {
  if (!info || !id || info->Size < sizeof(RXL_IMGINFO)) return R::kBadArg;
  *id = kNoID;
  // A computed image of no source image could never be removed.
  VLS_SRCIMAGE* src;
  if (unsigned r = GetSrcImageRecByID(srcID, &src)) return r;
  // Computed images have a counter of their own, so a source image and a computed one may carry
  // the same number.
  if (nextCmpID_ == kNoID) return R::kNoData;
  std::unique_ptr<VLS_CMPIMAGE> rec;
  if (unsigned r = AllocVLS_CMPIMAGE(compKind, &rec)) return r;
  rec->ID = nextCmpID_;
  rec->SrcImageID = srcID;
  TakeFileName(*rec, *info);
  try {
    cmpImages_.push_back(std::move(rec));
  } catch (const std::bad_alloc&) {
    return R::kNoMemory;
  }
  *id = nextCmpID_++;
  SetModified(1);
  return R::kOk;
}

unsigned IVelumoProjectImp::FreeCmpImagesBySrcImgID(uint32_t srcID, uint32_t deleteFiles) {
  // Stable, so the images that stay keep their order and with it their index within their source.
  auto mine = std::stable_partition(cmpImages_.begin(), cmpImages_.end(),
                                    [srcID](const auto& r) { return r->SrcImageID != srcID; });
  // Nothing belonged to this source, so the project isn't marked as changed.
  if (mine == cmpImages_.end()) return R::kOk;
  std::vector<std::unique_ptr<VLS_CMPIMAGE>> gone;
  gone.reserve(static_cast<size_t>(cmpImages_.end() - mine));
  std::move(mine, cmpImages_.end(), std::back_inserter(gone));
  // The list is whole again before the first record is freed, so detaching wrappers never meets
  // emptied entries in it.
  cmpImages_.erase(mine, cmpImages_.end());
  for (auto& rec : gone) FreeVLS_CMPIMAGE(std::move(rec), deleteFiles);
  SetModified(1);
  return R::kOk;
}

unsigned IVelumoProjectImp::FreeCmpImageByIDAndIndex(uint32_t srcID, uint32_t index,
                                                     uint32_t deleteFiles) {
  VLS_CMPIMAGE* rec;
  if (unsigned r = GetCmpImageRecByIDAndIndex(srcID, index, &rec)) return r;
  // The lookup gave the record but not its place in the list, which erase needs. It is found for
  // certain, as the record came from this list.
  auto it = std::find_if(cmpImages_.begin(), cmpImages_.end(),
                         [rec](const auto& r) { return r.get() == rec; });
  std::unique_ptr<VLS_CMPIMAGE> owned = std::move(*it);
  cmpImages_.erase(it);
  FreeVLS_CMPIMAGE(std::move(owned), deleteFiles);
  SetModified(1);
  return R::kOk;
}

}  // namespace VelumoLib
