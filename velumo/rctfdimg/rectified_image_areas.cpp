// The rectified window's areas command: the areas window, once the drawing
// has a cost-estimating layer and a main polygon.
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/areas_compute_form.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {
constexpr std::uint16_t kMainPolygonToolCmd = 602;
}  // namespace

void TRectifiedImageForm::DoCmd_ComputeAreas() {
  VelumoGuard("TRectifiedImageForm", "DoCmd_ComputeAreas", [this] {
    if (!vectors_ || !layers_) return;
    std::uint32_t costLayers = 0;
    // The result is not looked at: a call that fails and leaves costLayers at 0 ends in the same
    // message as a drawing without such a layer.
    layers_->CountCostEstimatingLayers(&costLayers);
    if (costLayers == 0) {
      TMsgBox::Show(GetMsg(msg::m4021) + '\n' + GetMsg(msg::m4022), TMsgIcon::kInformation);
      return;
    }
    const VelumoLib::VelumoVectorKind mainKind{VelumoLib::VVK_POLYGON, VelumoLib::VVS_MAINPOLYGON};
    std::uint32_t mainIndex = 0;
    // Only whether a main polygon exists matters; mainIndex is not used further.
    if (vectors_->GetFirstVectorIndexByKind(&mainKind, &mainIndex) != 0) {
      const QString text = GetMsg(msg::m5353) + '\n' + GetMsg(msg::m5354) + '\n' +
                           GetMsg(msg::m5355) + '\n' + GetMsg(msg::m5356);
      // Whatever the answer, this run ends without the areas window.
      if (TMsgBox::Show(text, TMsgIcon::kInformation, TMsgButtons::kOkCancel) == TMsgAnswer::kOk)
        ExecCommand(kMainPolygonToolCmd);
      return;
    }
    // Lends raw pointers without taking references, and is a local like the form itself, so
    // nothing may hold on to it past the end of this block.
    AreasFormInput input{drawing_.get(), image_.get(), vectors_.get()};
    TDUNEROAreasComputeForm form(this, &input);
    TDialogRunner::Exec(form);
  });
}

}  // namespace velumo
