/*
 * Creates, copies and frees entity records and the interface objects attached to them, taking the
 * per-kind work from the operations that StdEntityKindOps returns. NewEntity runs AllocEntityData
 * and then AllocEntityIntf; CloneEntityData starts from a fresh allocation and ends with the
 * kind's clonePayload. FreeEntityData is also the clean-up path when either of them fails midway.
 * Results are numeric codes, 0 meaning success.
 */
#include "dravio/model/entity_creator.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_kinds.h"
#include "platform/tabrex/recycler.h"

namespace Dravio {

namespace {

std::u16string* CopyText(const std::u16string* text) {
  return text ? new (std::nothrow) std::u16string(*text) : nullptr;
}

}  // namespace

int ICADStdEntityCreatorImp::InitEntityDataHdr(CADEntityDataHdr* hdr) {
  if (!hdr) return 10;
  hdr->Flags = CADEF_DEFAULT;
  std::memset(hdr->AppData, 0, sizeof hdr->AppData);
  hdr->ID = nullptr;
  hdr->Entity = nullptr;
  hdr->PrevSelected = nullptr;
  hdr->NextSelected = nullptr;
  hdr->LayerIndex = 0;
  hdr->Color = GfxColor{};
  Pixara::GfxColor::SetIndex(&hdr->Color, 7);
  hdr->LineStyle.Shared = nullptr;
  hdr->LineStyleSz = -2;
  hdr->LineWidth = 0;
  // -2 is the signed 16-bit reading of 0xFFFE, CAD_PTSYMSZ_BYLAYER.
  hdr->PtSymbolSz = -2;
  hdr->Z = 0.0;
  hdr->ZElevation = 0.0;
  // A box never computed reads as zeros; the kinds start from Empty().
  hdr->BBox = T_BBOX3D{};
  hdr->Code = nullptr;
  hdr->Remark = nullptr;
  hdr->LabelDef = 0;
  return 0;
}

int ICADStdEntityCreatorImp::AllocEntityData(unsigned type, unsigned appId,
                                             CADEntityDataHdr** out) {
  if (!out) return 10;
  *out = nullptr;
  const CADEntityKindOps* ops = StdEntityKindOps(type);
  if (!ops) return 1;
  // The whole record starts zeroed, pixel box included.
  CADEntityDataHdr* hdr = nullptr;
  try {
    hdr = static_cast<CADEntityDataHdr*>(Tabrex::CRecycler::Take(ops->recordSize, true));
  } catch (const std::bad_alloc&) {
    return 30;
  }
  // Both ids can be set first because InitEntityDataHdr leaves them alone. The payload step comes
  // last, so a kind starts from a finished header and may override its defaults.
  hdr->IntfID = static_cast<uint16_t>(type);
  hdr->AppID = appId;
  InitEntityDataHdr(hdr);
  ops->initPayload(hdr);
  *out = hdr;
  return 0;
}

int ICADStdEntityCreatorImp::CloneEntityData(const CADEntityDataHdr* src, CADEntityDataHdr** out) {
  if (!src || !out) return 10;
  *out = nullptr;
  CADEntityDataHdr* copy = nullptr;
  int rc = AllocEntityData(src->IntfID, src->AppID, &copy);
  // An unknown kind is 1 from the allocator but 21 from a clone.
  if (rc != 0) return rc == 1 ? 21 : rc;
  const CADEntityKindOps* ops = StdEntityKindOps(src->IntfID);
  *copy = *src;
  // The assignment also brought over the source's flags, links and text pointers. They must be
  // replaced before any failure exit, or FreeEntityData would act on the source's selection state
  // and delete its texts.
  copy->Flags &= ~(CADEF_SELECTED | CADEF_HIDDEN | CADEF_NOTSELECTABLE);
  copy->ID = nullptr;
  copy->Entity = nullptr;
  copy->PrevSelected = nullptr;
  copy->NextSelected = nullptr;
  copy->Code = CopyText(src->Code);
  copy->Remark = CopyText(src->Remark);
  // A null copy of a text that the source does have means that memory ran out.
  rc = (src->Code && !copy->Code) || (src->Remark && !copy->Remark) ? 30 : 0;
  // The header assignment leaves the payload as AllocEntityData made it.
  if (rc == 0) rc = ops ? ops->clonePayload(src, copy) : 21;
  if (rc != 0) {
    FreeEntityData(copy);
    return rc;
  }
  *out = copy;
  return 0;
}

int ICADStdEntityCreatorImp::FreeEntityData(CADEntityDataHdr* hdr) {
  if (!hdr) return 10;
  if (hdr->Flags & CADEF_SELECTED) {
    // Unselecting goes through the interface object, so one is built if the record has none yet.
    // Release gives back just the reference that AllocEntityIntf added.
    if (AllocEntityIntf(hdr) == 0 && hdr->Entity) {
      ICADEntity* entity = hdr->Entity;
      entity->Unselect();
      entity->Release();
    }
  }
  const CADEntityKindOps* ops = StdEntityKindOps(hdr->IntfID);
  if (ops && ops->freePayload) ops->freePayload(hdr);
  delete hdr->Code;
  delete hdr->Remark;
  // Records of other kinds come from their own creators' calloc.
  if (ops)
    Tabrex::CRecycler::Give(hdr, ops->recordSize);
  else
    std::free(hdr);
  return 0;
}

// Success hands the caller one reference to release, besides the one the record holds, whether the
// object existed already or is built here.
int ICADStdEntityCreatorImp::AllocEntityIntf(CADEntityDataHdr* hdr) {
  if (!hdr) return 10;
  if (hdr->Entity) {
    hdr->Entity->AddRef();
    return 0;
  }
  const CADEntityKindOps* ops = StdEntityKindOps(hdr->IntfID);
  if (!ops || !ops->makeEntity) return 1;
  ICADEntityImp* entity = ops->makeEntity(drawing_, hdr);
  if (!entity) return 30;
  entity->KnowDrawingImp(DrawingImp());
  // The new object's own reference is the record's.
  hdr->Entity = entity;
  entity->SetOwner(drawing_);
  entity->AddRef();
  return 0;
}

ICADDrawingImp* ICADStdEntityCreatorImp::DrawingImp() {
  // The flag is separate from the pointer because a failed cast, null, is a cached answer too.
  // Threads that race here store the same pointer, and the release store makes it visible to a
  // thread whose acquire load sees the flag.
  if (!drawingImpKnown_.load(std::memory_order_acquire)) {
    drawingImp_.store(dynamic_cast<ICADDrawingImp*>(drawing_), std::memory_order_relaxed);
    drawingImpKnown_.store(true, std::memory_order_release);
  }
  return drawingImp_.load(std::memory_order_relaxed);
}

int ICADStdEntityCreatorImp::NewEntity(unsigned type, unsigned appId, CADEntityDataHdr** out) {
  if (!out) return 10;
  *out = nullptr;
  CADEntityDataHdr* hdr = nullptr;
  int rc = AllocEntityData(type, appId, &hdr);
  if (rc == 0) {
    rc = AllocEntityIntf(hdr);
    if (rc == 0) {
      // Drops the caller's reference; the record's own keeps the object alive.
      hdr->Entity->Release();
    } else {
      FreeEntityData(hdr);
    }
  }
  if (rc != 0) return rc == 1 ? 10 : rc;
  *out = hdr;
  return 0;
}

}  // namespace Dravio
