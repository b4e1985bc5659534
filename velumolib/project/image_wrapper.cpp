/*
 * Carries out the operations shared by the image wrappers on the record that base_ points to. The
 * constructor enters the wrapper in the record's Wrapper field, and Detach or the destructor takes
 * it out. Tests for null arguments come before the test of base_, so such a call answers kBadArg
 * even on a detached wrapper. Changes to the thumbnail, file name and image info mark the wrapper
 * modified. ApplyFx runs a geometric request through the virtual ApplyDelta or ApplyRotation, then
 * through the record's vector set.
 */
#include "velumolib/project/image_wrapper.h"

#include <cstring>
#include <iterator>

#include "platform/lintra/wide_text.h"
#include "velumolib/project/project_file.h"

namespace VelumoLib {

namespace R = ProjectResult;

// The length is that of the text found in the field, not the field's kFileNameChars units, and can
// be asked for alone by passing a null name.
unsigned CopyFileNameOut(const char16_t* field, char16_t* name, uint32_t* length) {
  if (!name && !length) return R::kBadArg;
  const std::u16string_view text = Lintra::FieldText(field, kFileNameChars);
  if (name) Lintra::CopyToField(name, kFileNameChars, text);
  if (length) *length = static_cast<uint32_t>(text.size());
  return R::kOk;
}

IVelumoImageImp::IVelumoImageImp(VLS_IMAGEBASE* record) : base_(record) {
  if (base_) base_->Wrapper = this;
}

// The record is touched only while it still names this wrapper; if a later wrapper has entered
// itself there, its entry must survive.
IVelumoImageImp::~IVelumoImageImp() {
  if (base_ && base_->Wrapper == this) base_->Wrapper = nullptr;
}

// The Wrapper field is cleared while base_ still reaches the record. Once base_ is null, later
// calls and the destructor no longer touch the record, which may then be freed.
void IVelumoImageImp::Detach() {
  if (base_ && base_->Wrapper == this) base_->Wrapper = nullptr;
  base_ = nullptr;
  SetOwner(nullptr);
}

// The temporary StdRef takes a reference of its own and detach hands it to the caller, so the
// record keeps its thumbnail. An image without one still answers kOk.
unsigned IVelumoImageImp::GetThumbnail(Imarex::IRasterImage** image) {
  if (!image) return R::kBadArg;
  *image = nullptr;
  if (!base_) return R::kNoData;
  *image = Fondix::StdRef<Imarex::IRasterImage>(base_->Thumbnail).detach();
  return R::kOk;
}

unsigned IVelumoImageImp::SetThumbnail(Imarex::IRasterImage* image) {
  if (!base_) return R::kNoData;
  base_->Thumbnail = Fondix::StdRef<Imarex::IRasterImage>::Share(image);
  MarkModified();
  return R::kOk;
}

unsigned IVelumoImageImp::GetID(uint32_t* id) {
  if (!id) return R::kBadArg;
  if (!base_) {
    *id = kNoID;
    return R::kNoData;
  }
  *id = base_->ID;
  return R::kOk;
}

unsigned IVelumoImageImp::GetFileName(char16_t* name, uint32_t* length) {
  if (!name && !length) return R::kBadArg;
  if (!base_) return R::kNoData;
  return CopyFileNameOut(base_->FileName, name, length);
}

unsigned IVelumoImageImp::SetFileName(const char16_t* name) {
  if (!name) return R::kBadArg;
  if (!base_) return R::kNoData;
  // A name cut to its field would name another file.
  if (!FitsWorkFileName(name)) return R::kTextTooLong;
  Lintra::CopyToField(base_->FileName, kFileNameChars, name);
  MarkModified();
  return R::kOk;
}

unsigned IVelumoImageImp::GetImageInfo(VelumoImageInfo* info) {
  // The size must match exactly here, while SetImageInfo also takes a larger record.
  if (!info || info->Size != kImageInfoSize) return R::kBadArg;
  if (!base_) return R::kNoData;
  Fondix::DSStructInit(info);
  Fondix::DSStructCopy(info, &base_->Info);
  return R::kOk;
}

unsigned IVelumoImageImp::SetImageInfo(const VelumoImageInfo* info) {
  if (!info || info->Size < kImageInfoSize) return R::kBadArg;
  if (!base_) return R::kNoData;
  Fondix::DSStructCopy(&base_->Info, info);
  // Text fields always end inside their width.
  base_->Info.Code[std::size(base_->Info.Code) - 1] = 0;
  base_->Info.Subject[std::size(base_->Info.Subject) - 1] = 0;
  base_->Info.Description[std::size(base_->Info.Description) - 1] = 0;
  base_->Info.Author[std::size(base_->Info.Author) - 1] = 0;
  MarkModified();
  return R::kOk;
}

unsigned IVelumoImageImp::GetAppRuntimeOnlyInfo(VelumoImageAppRuntimeInfo* info) {
  if (!info || info->Size != kRuntimeInfoSize) return R::kBadArg;
  if (!base_) return R::kNoData;
  Fondix::DSStructInit(info);
  Fondix::DSStructCopy(info, &base_->Runtime);
  return R::kOk;
}

unsigned IVelumoImageImp::SetAppRuntimeOnlyInfo(const VelumoImageAppRuntimeInfo* info) {
  if (!info || info->Size < kRuntimeInfoSize) return R::kBadArg;
  if (!base_) return R::kNoData;
  Fondix::DSStructCopy(&base_->Runtime, info);
  return R::kOk;
}

unsigned IVelumoImageImp::GetVectors(IVelumoVectors** vectors) {
  if (!vectors) return R::kBadArg;
  *vectors = nullptr;
  if (!base_ || !base_->Vectors.get()) return R::kNoData;
  IVelumoVectors* set = base_->Vectors.get();
  // This reference belongs to the caller, apart from the one OwnedVectors holds, so the set
  // outlives the record if need be.
  set->AddRef();
  *vectors = set;
  return R::kOk;
}

// An image with no points of its own has nothing to move; kOk lets ApplyFx go on to the vector
// set.
unsigned IVelumoImageImp::ApplyDelta(const T_POINT2D*, const T_POINT2D*) {
  return R::kOk;
}

unsigned IVelumoImageImp::ApplyRotation(const T_POINT2D*, const T_POINT2D*, double) {
  return R::kOk;
}

unsigned IVelumoImageImp::ApplyFx(const VelumoVectorGFx* fx) {
  if (!fx || fx->Size < kVectorGFxSize) return R::kBadArg;
  if (!base_) return R::kNoData;
  // A null pointer tells the hooks to leave that kind of point alone: a move with only
  // VGFX_IMAGEPTS set calls ApplyDelta(&ImageDelta, nullptr).
  const bool image = fx->Flags & VGFX_IMAGEPTS, world = fx->Flags & VGFX_WORLDPTS;
  unsigned r = R::kOk;
  switch (fx->Operation) {
    case VGFX_MOVE:
      r = ApplyDelta(image ? &fx->Move.ImageDelta : nullptr,
                     world ? &fx->Move.WorldDelta : nullptr);
      break;
    case VGFX_ROTATE:
      r = ApplyRotation(image ? &fx->Rotate.ImageCentre : nullptr,
                        world ? &fx->Rotate.WorldCentre : nullptr, fx->Rotate.Angle);
      break;
    case VGFX_SCALE:
    case VGFX_MIRROR:
    case VGFX_STRETCH:
    case VGFX_OFFSET:
      break;
    default:
      // An unknown operation ends here, before the vector set sees it.
      return R::kBadArg;
  }
  // After a failed hook the vectors stay untouched; without a set, the hook's result is the
  // answer.
  if (r != R::kOk || !base_->Vectors.get()) return r;
  return base_->Vectors.get()->ApplyGeometricFx(fx);
}

}  // namespace VelumoLib
