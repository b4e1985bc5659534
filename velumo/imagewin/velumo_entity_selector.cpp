/*
 * Tests whether a pick point or a selection window hits a record, answering 0 for a hit and 1 for
 * a miss on the information block. Records with another interface id go to the base class.
 */
#include "velumo/imagewin/velumo_entity_selector.h"

#include "velumo/imagewin/imginfos_entity.h"
#include "velumo/imagewin/view_geometry.h"

namespace velumo {

int IVelumoCADEntitySelectorImp::SelectEntity(Dravio::CADEntityDataHdr* record,
                                              Dravio::CADSelectParams* params) {
  if (!record || !params || params->Size < sizeof(Dravio::CADSelectParams)) return 10;
  if (record->IntfID != kImgInfosEntity.Type)
    return ICADStdEntitySelectorImp::SelectEntity(record, params);
  if (record->AppID == kVectorAppIdMainPolygon) return 10;
  if (record->AppID != kImgInfosEntity.AppId) return 1;
  const auto& block = *reinterpret_cast<const WDCADEntityData_ImgInfos*>(record);
  const Kartex::T_POINT2D c0 = block.Corner[0], c1 = block.Corner[1];
  if (params->Mode == Dravio::CAD_SELECT_PICK) return PointInBox2D(params->Pt1, c0, c1) ? 0 : 1;
  // Both boxes are parallel to the axes, so holding two opposite corners means holding the whole
  // rectangle.
  return PointInBox2D(c0, params->Pt1, params->Pt2) && PointInBox2D(c1, params->Pt1, params->Pt2)
             ? 0
             : 1;
}

}  // namespace velumo
