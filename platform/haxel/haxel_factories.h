#pragma once
// The ready-made handlers' factories: ICHVer and ICHSysInfo print the
// version and system lines; every other one drives a window tool (the
// entry's user data names it) through CToolCmdHandler with its own
// descriptor.
#include "platform/haxel/tool_cmd_descriptor.h"
#include "platform/ordix/cmd_interfaces.h"

namespace Haxel {

// Texts of the command tables the printing handlers show.
inline constexpr std::uint32_t kMsgVersionLine = 101;
inline constexpr std::uint32_t kMsgSystemLine = 102;

#define HAXEL_FACTORY(Name)                                                       \
  struct Name {                                                                   \
    static Ordix::ICmdHandler* CreateHandler(const Ordix::TCmdCtxRegEntry* entry, \
                                             Ordix::ICmdProcessor* processor);    \
    static const TToolCmdDescriptor kDescriptor;                                  \
  }

HAXEL_FACTORY(ICHVer);
HAXEL_FACTORY(ICHSysInfo);
HAXEL_FACTORY(ICHZoomIn);
HAXEL_FACTORY(ICHZoomIn2);
HAXEL_FACTORY(ICHZoomOut);
HAXEL_FACTORY(ICHZoomOut2);
HAXEL_FACTORY(ICHZoomWnd);
HAXEL_FACTORY(ICHZoomWnd2);
HAXEL_FACTORY(ICHPan);
HAXEL_FACTORY(ICHImageCrop);
HAXEL_FACTORY(ICHImageCrop2);
HAXEL_FACTORY(ICHOptAxis);
HAXEL_FACTORY(ICHKPoint);
HAXEL_FACTORY(ICHCadente);
HAXEL_FACTORY(ICHDistMarkerArc);
HAXEL_FACTORY(ICHXLine);
HAXEL_FACTORY(ICHXLine2);
HAXEL_FACTORY(ICHPoint);
HAXEL_FACTORY(ICHLine);
HAXEL_FACTORY(ICHRect);
HAXEL_FACTORY(ICHSquare);
HAXEL_FACTORY(ICHCircle2P);
HAXEL_FACTORY(ICHCircle3P);
HAXEL_FACTORY(ICHArc3P);
HAXEL_FACTORY(ICHKMeasure);
HAXEL_FACTORY(ICHCMeasure);
HAXEL_FACTORY(ICHPline);
HAXEL_FACTORY(ICHPgon);
HAXEL_FACTORY(ICHSpline);
HAXEL_FACTORY(ICHFreeHand);
HAXEL_FACTORY(ICHCpxPline);
HAXEL_FACTORY(ICHText);
// A tool that paints where the pointer is dragged: no points to type.
HAXEL_FACTORY(ICHRasterPaint);
// The new place of a grip: image coordinates, and world ones (2).
HAXEL_FACTORY(ICHGripMove);
HAXEL_FACTORY(ICHGripMove2);
HAXEL_FACTORY(ICHCopyObj);
HAXEL_FACTORY(ICHCopyObj2);
HAXEL_FACTORY(ICHMove);
HAXEL_FACTORY(ICHMove2);
HAXEL_FACTORY(ICHMirror);
HAXEL_FACTORY(ICHRotate);
HAXEL_FACTORY(ICHScale);
HAXEL_FACTORY(ICHStretch);
HAXEL_FACTORY(ICHAlign);
HAXEL_FACTORY(ICHOffset);
HAXEL_FACTORY(ICHSetZ);
HAXEL_FACTORY(ICHSetZDef);
HAXEL_FACTORY(ICHSetElev);
HAXEL_FACTORY(ICHSetElevDef);
HAXEL_FACTORY(ICHSetPN);
HAXEL_FACTORY(ICHSetPNDef);

#undef HAXEL_FACTORY

}  // namespace Haxel
