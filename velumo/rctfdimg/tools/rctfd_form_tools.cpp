// What the rectified window does for its tools: the friend tools of the
// host, the cursor on every move, the marching selection window at idle and
// the two-point read-out.
#include "dravio/model/drawing.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/long_work.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/handle_mover_tool.h"
#include "velumo/imagewin/image_tool_parts.h"
#include "velumo/imagewin/snap_friend_tool.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"

namespace velumo {

void TRectifiedImageForm::SetUpToolFriends() {
  auto snap = Fondix::StdRef<Utensa::IFriendTool>::Adopt(
      new IVelumoSnapToolImp_RctfImg(snapWindow_.get(), &SnapButtons().Settings()));
  auto* mover = new IVelumoHandleMoverToolImp_RctfImg(snapWindow_.get(), &GripSnapSettings());
  auto handles = Fondix::StdRef<Utensa::IFriendTool>::Adopt(mover);
  tools_->SetFriendTools(std::move(snap), std::move(handles),
                         [mover](std::uintptr_t* entity, std::uint32_t* grip) {
                           return HandleMoverGrip(*mover, entity, grip);
                         });
}

void TRectifiedImageForm::ImageMouseMove(Qt::KeyboardModifiers shift, int x, int y) {
  if (tools_ && !destroying_) tools_->UpdateCursor();
  TBaseImageForm::ImageMouseMove(shift, x, y);
}

void TRectifiedImageForm::AppIsIdle(bool& done) {
  VelumoGuard("TRectifiedImageForm", "AppIsIdle", [&] {
    if (destroying_ || IsClosed()) return;
    // Long work changing the objects holds the thread: its end is the idle
    // moment.
    if (TLongWork::Running()) {
      done = false;
      return;
    }
    // Hatches follow their changed boundaries, and a pending reload runs.
    if (editing_) editing_->Idle();
    if (!feedback_ || !tools_ || !tools_->Manager()) return;
    Utensa::ITool* select = tools_->Tool(u"_select");
    // Only while the window is being dragged.
    if (!select || tools_->Manager()->IsToolActive(select) != 0 ||
        tools_->Manager()->IsToolIdle(select) != 1)
      return;
    if (feedback_->Blink()) done = false;
  });
}

bool TRectifiedImageForm::IsGeoreferenced() const {
  Pixara::IGfxRotoTrans* rotoTrans = nullptr;
  if (!image_ || image_->GetRotoTrans(&rotoTrans) != 0 || !rotoTrans) return false;
  rotoTrans->Release();
  return true;
}

void TRectifiedImageForm::ShowMoreCoordsInfo(const Kartex::T_POINT3D* a, const Kartex::T_POINT3D* b,
                                             bool box) {
  readout_.Show(a, b, box, IsGeoreferenced());
}

}  // namespace velumo
