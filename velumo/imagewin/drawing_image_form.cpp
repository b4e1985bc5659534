/*
 * Gives a drawing window its tool calls, its drawing-to-content mapping and the popup menu of its
 * paint surface. Tool calls are passed to the host that FormTools() returns, looked up anew on
 * each call, so they work before a derived window has made one. The menu needs the paint box to
 * exist when it is built, or nothing opens it.
 */
#include "velumo/imagewin/drawing_image_form.h"

#include <QAction>
#include <QMenu>

#include "dravio/model/drawing.h"
#include "velumo/imagewin/image_form_tools.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"

namespace velumo {

TDrawingImageForm::~TDrawingImageForm() = default;

void TDrawingImageForm::ResetFriendTools() {
  if (IImageFormTools* tools = FormTools()) tools->ResetFriendTools();
}

Utensa::IToolManagerOwner* TDrawingImageForm::ImageToolHost() const {
  return FormTools();
}

// Without a host the result is 1, the failure code; otherwise the host's own result is passed on.
std::uint32_t TDrawingImageForm::ActivateTool(const char16_t* name, int temporary) {
  IImageFormTools* tools = FormTools();
  return tools ? std::uint32_t(tools->ActivateTool(name, std::uint32_t(temporary))) : 1;
}

bool TDrawingImageForm::ToolState(const char16_t* name) const {
  const IImageFormTools* tools = FormTools();
  return tools && (tools->IsActive(name) || tools->IsSuspended(name));
}

bool TDrawingImageForm::IsActiveTool(const char16_t* name) const {
  const IImageFormTools* tools = FormTools();
  return tools && tools->IsActive(name);
}

// Adds the scroll position to the client point: client (10, 20) scrolled by (300, 50) gives (310,
// 70).
Kartex::T_POINT2D TDrawingImageForm::ContentPoint(const Kartex::T_POINT2D& drawing) const {
  const Kartex::T_POINT2D c = WorldToClient(drawing);
  if (!PaintBox()) return c;
  return {c.x + PaintBox()->HorzPos(), c.y + PaintBox()->VertPos()};
}

void TDrawingImageForm::BuildViewPopupMenu() {
  popup_ = new QMenu(this);
  popup_->setObjectName("SPB_PopupMenu");
  auto add = [](QMenu* menu, const char* name) {
    // Actions start with empty text, so the object name is what identifies them.
    QAction* action = menu->addAction(QString());
    action->setObjectName(name);
    return action;
  };
  goBackCmd_ = add(popup_, "GoBackToToolCmd");
  afterGoBack_ = popup_->addSeparator();
  zoomMenu_ = popup_->addMenu(QString());
  zoomMenu_->setObjectName("ZoomSubMenu");
  zoom11Cmd_ = add(zoomMenu_, "Zoom1_1Cmd");
  zoomInCmd_ = add(zoomMenu_, "ZoomInCmd");
  zoomOutCmd_ = add(zoomMenu_, "ZoomOutCmd");
  zoomWindowCmd_ = add(zoomMenu_, "ZoomWindowCmd");
  panCmd_ = add(popup_, "PanCmd");
  selectCmd_ = add(popup_, "SelectCmd");
  beforeProperties_ = popup_->addSeparator();
  propertiesCmd_ = add(popup_, "PropertiesCmd");
  if (TScrollPaintBox* box = PaintBox()) {
    // Qt emits customContextMenuRequested only under this policy.
    box->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box->viewport(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
      if (TScrollPaintBox* surface = PaintBox())
        popup_->popup(surface->viewport()->mapToGlobal(at));
    });
  }
}

}  // namespace velumo
