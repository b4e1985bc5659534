#pragma once
// The rectified-image drawing's selector: the image-information block is
// hit inside its rectangle; every other kind is tested as the standard
// selector tests it.
#include "dravio/render/std_entity_selector.h"

namespace velumo {

class IVelumoCADEntitySelectorImp : public Dravio::ICADStdEntitySelectorImp {
 public:
  explicit IVelumoCADEntitySelectorImp(Dravio::ICADDrawing* drawing)
      : ICADStdEntitySelectorImp(drawing) {}

  // A pick hits the block inside its rectangle, borders included, whatever
  // the tolerance; a window selects it only when it holds both corners.
  // 10 for the main polygon's pair, 1 for any other 0xF000 record.
  int SelectEntity(Dravio::CADEntityDataHdr* record, Dravio::CADSelectParams* params) override;
};

}  // namespace velumo
