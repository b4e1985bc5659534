/*
 * Asks the form for its MDI frame, then sizes, shows and activates that frame; without one the
 * form is shown by itself and null is returned.
 */
#include "velumo/project/image_window_placement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "velumo/foundation/fenzo_mdi_child_form.h"

namespace velumo {

QMdiSubWindow* ShowImageWindow(TFenzoMDIChildForm& form) {
  QMdiSubWindow* sub = form.AddToMdiArea();
  if (!sub) {
    form.show();
    return nullptr;
  }
  // The frame fits just inside the MDI area.
  QMdiArea* area = sub->mdiArea();
  sub->setGeometry(area ? area->viewport()->rect() : QRect(0, 0, 610, 530));
  sub->show();
  if (area) area->setActiveSubWindow(sub);
  return sub;
}

}  // namespace velumo
