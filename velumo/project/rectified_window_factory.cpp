#include "velumo/project/rectified_window_factory.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "platform/imarex/raster_image.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/project/image_window_placement.h"
#include "velumo/project/source_window_factory.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {

TImageWindowFactory RectifiedImageWindowFactory(TProjectForm& owner, TImageWindowFactory other) {
  return [&owner, other = std::move(other)](
             TImageWindowKind kind, uint32_t srcId, uint32_t cmpId,
             Fondix::StdRef<Imarex::IRasterImage> raster) -> TFenzoMDIChildForm* {
    if (kind != TImageWindowKind::kRectified)
      return other ? other(kind, srcId, cmpId, std::move(raster)) : nullptr;
    VelumoLib::IVelumoProject* project = owner.GetProject();
    VelumoLib::IVelumoSrcImage* rawSrc = nullptr;
    if (!project || project->GetSourceImageByID(srcId, &rawSrc) != 0 || !rawSrc) return nullptr;
    const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(rawSrc);
    // A large drawing's opening shows its bar, with Cancel, until the
    // window is painted; cancelled, no window opens.
    TLongWorkProgress opening(ProgramMainForm, GetMsg(msg::m23723), 0, TLongWorkCancel::kOffered);
    TRectifiedImageForm* form =
        TRectifiedImageForm::Create(nullptr, project, src.get(), cmpId, raster.detach(), &opening);
    if (!form) return nullptr;
    form->SetOpening(&opening);
    QMdiSubWindow* sub = ShowImageWindow(*form);
    if (!opening.Cancelled() && form->PaintBox()) {
      opening.BeforeSilentPart();
      form->PaintBox()->viewport()->repaint();
    }
    form->SetOpening(nullptr);
    if (opening.Cancelled()) {
      delete (sub ? static_cast<QWidget*>(sub) : form);
      return nullptr;
    }
    if (QMdiArea* area = sub ? sub->mdiArea() : nullptr) {
      // A window made while its caller keeps the main window disabled (the
      // rectification run) would lose the activation when the caller gives
      // the focus back: it is activated again once the caller is done.
      QMetaObject::invokeMethod(
          area,
          [area = QPointer<QMdiArea>(area), sub = QPointer<QMdiSubWindow>(sub)] {
            if (area && sub) area->setActiveSubWindow(sub);
          },
          Qt::QueuedConnection);
    }
    return form;
  };
}

void InstallRectifiedWindows(TProjectForm& project) {
  project.SetImageWindowFactory(
      SourceImageWindowFactory(project, RectifiedImageWindowFactory(project)));
}

}  // namespace velumo
