/*
 * Implements the image-information block as a drawing entity whose data, two corners and an
 * information record, lives in a plain record behind the entity object. The creator works in two
 * stages: AllocEntityData makes the zeroed record, and AllocEntityIntf attaches an object to it.
 * The accessors return 10 for bad arguments and 2 when the entity has no record, and both setters
 * mark the entity modified.
 */
#include "velumo/imagewin/imginfos_entity.h"

#include <cstdlib>
#include <cstring>

#include "dravio/model/drawing.h"
#include "platform/fondix/std_interface.h"

namespace velumo {

using Dravio::CADEntityDataHdr;
using Kartex::T_POINT2D;

int IWDCADEntityImgInfosImp::GetNumHandles(unsigned* out) {
  if (!out) return 10;
  *out = 2;
  return 0;
}

int IWDCADEntityImgInfosImp::GetPoint(unsigned index, T_POINT2D* out) {
  if (index > 1 || !out) return 10;
  if (!Data()) return 2;
  *out = Data()->Corner[index];
  return 0;
}

int IWDCADEntityImgInfosImp::SetPoint(unsigned index, const T_POINT2D* point) {
  if (index > 1 || !point) return 10;
  if (!Data()) return 2;
  Data()->Corner[index] = *point;
  SetModified(1);
  return 0;
}

int IWDCADEntityImgInfosImp::GetCornerHandleInfo(unsigned index,
                                                 Dravio::CADEntityHandleInfo* info) {
  if (index > 1 || !Dravio::IsHandleInfo(info)) return 10;
  Fondix::DSStructInit(info);
  info->Index = index;
  // Without a record this returns 2, with the info already initialised and its Index set.
  return GetPoint(index, &info->Pos);
}

int IWDCADEntityImgInfosImp::GetImageInfo(VelumoLib::VelumoImageInfo* info) {
  if (!info || info->Size < VelumoLib::kImageInfoSize) return 10;
  if (!Data()) return 2;
  Fondix::DSStructInit(info);
  // Copies exactly kImageInfoSize bytes, even when the caller's Size announces a larger record.
  std::memcpy(info, &Data()->Info, VelumoLib::kImageInfoSize);
  return 0;
}

int IWDCADEntityImgInfosImp::SetImageInfo(const VelumoLib::VelumoImageInfo* info) {
  if (!info || info->Size < VelumoLib::kImageInfoSize) return 10;
  if (!Data()) return 2;
  std::memcpy(&Data()->Info, info, VelumoLib::kImageInfoSize);
  // The copy brought the caller's Size along, which may be larger; the stored record must state
  // its own size.
  Data()->Info.Size = VelumoLib::kImageInfoSize;
  SetModified(1);
  return 0;
}

IWDCADEntityImgInfosImp* AsImgInfosEntity(Dravio::ICADEntity* entity) {
  return entity ? dynamic_cast<IWDCADEntityImgInfosImp*>(entity->CastToRealEntity()) : nullptr;
}

int IVelumoCADEntityCreatorImp::AllocEntityData(unsigned type, unsigned appId,
                                                CADEntityDataHdr** out) {
  // Other types go to the standard creator before `out` is checked, so their argument checks are
  // left to it.
  if (type != kImgInfosEntity.Type)
    return ICADStdEntityCreatorImp::AllocEntityData(type, appId, out);
  if (!out) return 10;
  *out = nullptr;
  if (appId == kVectorAppIdMainPolygon) return 30;
  if (appId != kImgInfosEntity.AppId) return 2;
  // calloc as the standard creator, which frees every record.
  auto* rec =
      static_cast<WDCADEntityData_ImgInfos*>(std::calloc(1, sizeof(WDCADEntityData_ImgInfos)));
  if (!rec) return 30;
  // AllocEntityIntf later recognises the record by this pair of ids.
  rec->Hdr.IntfID = kImgInfosEntity.Type;
  rec->Hdr.AppID = kImgInfosEntity.AppId;
  InitEntityDataHdr(&rec->Hdr);
  rec->Info.Size = VelumoLib::kImageInfoSize;
  *out = &rec->Hdr;
  return 0;
}

int IVelumoCADEntityCreatorImp::AllocEntityIntf(CADEntityDataHdr* hdr) {
  if (!hdr) return 10;
  // A header that already has an entity also goes to the standard creator, even for the block's
  // type, so no second object is attached here.
  if (hdr->Entity || hdr->IntfID != kImgInfosEntity.Type)
    return ICADStdEntityCreatorImp::AllocEntityIntf(hdr);
  if (hdr->AppID != kImgInfosEntity.AppId) return 10;
  auto* entity = new IWDCADEntityImgInfosImp(Drawing(), hdr);
  // The new object's own reference is the record's; the second the caller's.
  hdr->Entity = entity;
  entity->SetOwner(Drawing());
  entity->AddRef();
  return 0;
}

}  // namespace velumo
