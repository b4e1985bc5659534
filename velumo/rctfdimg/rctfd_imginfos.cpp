// The rectified drawing's image-information block: the program's entity
// kinds installed in the drawing, and the block filled from the image.
#include "dravio/model/drawing.h"
#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "velumo/imagewin/imginfos_entity.h"
#include "velumo/imagewin/velumo_drawing_renderer.h"
#include "velumo/imagewin/velumo_entity_selector.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/shell/hatch_setup.h"
#include "velumolib/project/images.h"

namespace velumo {

void InstallRectifiedDrawingExtensions(Dravio::ICADDrawing* drawing) {
  if (!drawing) return;
  const auto creator =
      Fondix::StdRef<Dravio::ICADEntityCreator>::Adopt(new IVelumoCADEntityCreatorImp(drawing));
  const auto renderer = Fondix::StdRef<Dravio::ICADDrawingRenderer>::Adopt(
      new IVelumoCADDrawingRendererImp(HatchRegistry));
  const auto selector =
      Fondix::StdRef<Dravio::ICADEntitySelector>::Adopt(new IVelumoCADEntitySelectorImp(drawing));
  drawing->SetEntityCreator(creator.get());
  drawing->SetDrawingRenderer(renderer.get());
  drawing->SetEntitySelector(selector.get());
}

bool FillImgInfosEntity(Dravio::ICADDrawing* drawing, VelumoLib::IVelumoRectifiedImage* image) {
  if (!drawing || !image) return false;
  Dravio::ICADEntity* raw = nullptr;
  if (drawing->GetEntityByType(kImgInfosEntity.Type, kImgInfosEntity.AppId, &raw, nullptr) != 0)
    return false;
  const auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
  IWDCADEntityImgInfosImp* block = AsImgInfosEntity(entity.get());
  if (!block) return false;
  VelumoLib::VelumoImageInfo info{};
  info.Size = VelumoLib::kImageInfoSize;
  Fondix::DSStructInit(&info);
  if (image->GetImageInfo(&info) != 0) return false;
  return block->SetImageInfo(&info) == 0;
}

void TRectifiedImageForm::FillImgInfosEntity() {
  velumo::FillImgInfosEntity(drawing_.get(), image_.get());
}

}  // namespace velumo
