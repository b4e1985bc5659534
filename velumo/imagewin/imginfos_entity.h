#pragma once
// The program's own drawing entity: the image-information block, a
// rectangle that shows a scale bar and the image's code, subject, date,
// author and description. Only drawings that install the program's entity
// creator can hold it (the rectified image's); the standard creator makes
// every other kind.
#include <cstdint>

#include "dravio/model/entity_base.h"
#include "dravio/model/entity_creator.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumolib/project/image_records.h"

namespace velumo {

// The pair (0xF000, 5900) names the main polygon, which is never a block.
inline constexpr TEntityAppID kImgInfosEntity{kImgInfosEntityType, kVectorAppIdImgInfos};

struct WDCADEntityData_ImgInfos {
  Dravio::CADEntityDataHdr Hdr;
  Kartex::T_POINT2D Corner[2];  // opposite corners, drawing coordinates, any order
  VelumoLib::VelumoImageInfo Info;
};

class IWDCADEntityImgInfosImp : public Dravio::ICADEntityImp {
 public:
  IWDCADEntityImgInfosImp(Dravio::ICADDrawing* drawing, Dravio::CADEntityDataHdr* record)
      : ICADEntityImp(drawing, record) {}

  Dravio::ICADEntity* CastToRealEntity() override { return this; }
  int GetNumHandles(unsigned* out) override;
  unsigned GetPtCount() override { return 2; }
  int GetPoint(unsigned index, Kartex::T_POINT2D* out) override;
  int SetPoint(unsigned index, const Kartex::T_POINT2D* point) override;

  // The handle record of corner 0 or 1. The entity's own GetHandleInfo
  // stays the standard one: a corner is moved only through SetPoint.
  int GetCornerHandleInfo(unsigned index, Dravio::CADEntityHandleInfo* info);
  // 10 for a record smaller than the image-information record.
  int GetImageInfo(VelumoLib::VelumoImageInfo* info);
  int SetImageInfo(const VelumoLib::VelumoImageInfo* info);

 private:
  WDCADEntityData_ImgInfos* Data() const {
    return reinterpret_cast<WDCADEntityData_ImgInfos*>(Record());
  }
};

// The block of an entity, or null for any other entity.
IWDCADEntityImgInfosImp* AsImgInfosEntity(Dravio::ICADEntity* entity);

class IVelumoCADEntityCreatorImp : public Dravio::ICADStdEntityCreatorImp {
 public:
  explicit IVelumoCADEntityCreatorImp(Dravio::ICADDrawing* drawing)
      : ICADStdEntityCreatorImp(drawing) {}

  // Type 0xF000: 30 and nothing for the main polygon's id, 2 for any id
  // but the block's.
  int AllocEntityData(unsigned type, unsigned appId, Dravio::CADEntityDataHdr** out) override;
  int AllocEntityIntf(Dravio::CADEntityDataHdr* hdr) override;
};

}  // namespace velumo
