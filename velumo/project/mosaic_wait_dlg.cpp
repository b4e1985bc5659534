/*
 * Gives the inherited wait dialog its object name and mosaic captions, and defines the global
 * pointer, null at start.
 */
#include "velumo/project/mosaic_wait_dlg.h"

#include "velumo/foundation/messages.h"

namespace velumo {

TMosaicizingWaitDialog* MosaicizingWaitDialog = nullptr;

TMosaicizingWaitDialog::TMosaicizingWaitDialog(QWidget* owner) : TRectifyWaitDialog(owner) {
  setObjectName(QStringLiteral("MosaicizingWaitDialog"));
  SetCaptions(GetMsg(msg::m4400), GetMsg(msg::m4401));
}

}  // namespace velumo
