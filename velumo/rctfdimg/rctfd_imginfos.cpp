// The rectified drawing's image-information block: the program's entity
// kinds installed in the drawing, and the block filled from the image.
#include <algorithm>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/imginfos_entity.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/imagewin/velumo_drawing_renderer.h"
#include "velumo/imagewin/velumo_entity_selector.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

// Adopt takes over the one reference each new object starts with, so the three local references
// end when the function returns. The creator and the selector are bound to this drawing, the
// renderer to the hatch registry instead. A null drawing is passed over.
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

// The block is looked up by its type and application id, so it has to be in the drawing already.
// The lookup, the image's info and the block's setter each answer 0 for success; any other answer
// ends in false.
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

// The smaller of 6 mm at the given resolution and a twentieth of the image height, in pixels. At
// 300 dpi, 6 mm is 300 * 6 / 25.4 = 70.9 pixels: an image 3000 high gets 70.9, one 1000 high gets
// 50.
double ImgInfosStripHeight(std::uint32_t imageHeight, std::uint32_t dpi) {
  return std::min(dpi * 6.0 / 25.4, imageHeight * 0.05);
}

void TRectifiedImageForm::DeleteEntityOfPair(const TEntityAppID& pair) {
  Dravio::ICADEntity* raw = nullptr;
  if (!drawing_ || drawing_->GetEntityByType(pair.Type, pair.AppId, &raw, nullptr) != 0 || !raw)
    return;
  // The adopted reference lasts only for this statement, so it is given back before the delete
  // command runs.
  Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw)->Select(1, 0);
  DoCmd_DeleteSelected(true);
}

void TRectifiedImageForm::DoCmd_ImgInfosBlock() {
  if (!drawing_ || !vectors_ || !Image()) return;
  // An old block goes first, as an undo step of its own.
  DeleteEntityOfPair(kImgInfosEntity);
  std::uint32_t width = 0, height = 0, dpi = 0;
  if (Image()->GetSize(&width, &height) != 0 || width == 0 || height == 0) return;
  Image()->GetResolutionY(&dpi);
  const double h = ImgInfosStripHeight(height, dpi);
  const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_IMGINFOS, VelumoLib::VVS_IMGINFOS_BLOCK};
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (vectors_->NewVector(&kind, &raw, &unique, &runtime) != 0 || !raw) return;
  const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  MainFormDataLinker().ApplyCurrentColor(nullptr, vector.get(), nullptr);
  // The strip's rows 0 to h - 1 along the top edge, as drawing points (y
  // up from the bottom edge).
  const double top = height;
  // With a width of 4000, a height of 3000 and h = 70.9 the corners are (0, 2930.1) and (3999,
  // 3000). Without a georeference the world point stays equal to the drawing point.
  for (const Kartex::T_POINT2D corner : {Kartex::T_POINT2D{0, top - (h - 1)}, {width - 1.0, top}}) {
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    v.ImagePt = corner;
    v.WorldPt = corner;
    if (RotoTrans()) RotoTrans()->MapDrawingToSpace(&v.ImagePt, &v.WorldPt);
    vector->AddVtx(&v, nullptr);
  }
  Dravio::ICADEntity* rawEntity = nullptr;
  if (CreateCADEntityFromVector(drawing_.get(), vector.get(), &rawEntity) != 0 || !rawEntity) {
    // The vector exists in the set before its entity does, so a failure here takes it out again by
    // its runtime id; otherwise a vector without an entity would remain.
    vectors_->DeleteVectorByRuntimeID(runtime);
    return;
  }
  rawEntity->Release();
  // The block is found again by its type pair, so this has to follow the entity's creation; it
  // comes before the reload so that the drawing is shown with the block filled.
  FillImgInfosEntity();
  ReloadDrawing(false);
  RefreshAfterEdit();
  HandleSelectionChange();
}

}  // namespace velumo
