/*
 * Gives each command factory its constant descriptor and its CreateHandler. The constexpr builders
 * fill the descriptor's fields by position, so an entry of the list names only what sets its tool
 * apart. HAXEL_TOOL_FACTORY defines both static members from such an entry, and MakeToolHandler
 * passes the descriptor to a new CToolCmdHandler. ICHVer and ICHSysInfo go another way, through
 * CPrintHandler. Creation can give null, so a caller must test the result.
 */
#include "platform/haxel/haxel_factories.h"

#include <new>

#include "platform/haxel/tool_cmd_handler.h"
#include "platform/ordix/cmd_handler.h"
#include "platform/ordix/cmd_io_target.h"

namespace Haxel {
namespace {

// Prints one text of the command tables and ends.
class CPrintHandler : public Ordix::ICmdHandlerImp {
 public:
  CPrintHandler(const Ordix::TCmdCtxRegEntry* entry, Ordix::ICmdProcessor* processor,
                std::uint32_t message)
      : ICmdHandlerImp(entry, processor), message_(message) {}
  // The whole command happens here: it reports itself done at once, so it waits for no further
  // input. The argument is not used.
  int Start(int) override {
    PrintMsg(message_);
    return Ordix::kHandlerDone;
  }

 private:
  std::uint32_t message_;
};

using V = TValueKind;
using O = TOptionKind;

// factory, temporary, points, list, repeats, image coordinates, selection,
// value, tag, options
constexpr TToolCmdDescriptor kNoTool{"", 0, 0, false, false, false, false};
// The 1 marks the tool as temporary, which no other builder does. View("ICHZoomWnd", 2, true)
// takes two points in image coordinates, does not repeat and needs no selection.
constexpr TToolCmdDescriptor View(const char* name, std::uint8_t points, bool image) {
  return {name, 1, points, false, false, image, false};
}
// Repeats and needs no selection: Place("ICHLine", 2) gives {"ICHLine", 0, 2, false, true, false,
// false}, two points in world coordinates.
constexpr TToolCmdDescriptor Place(const char* name, std::uint8_t points, bool image = false) {
  return {name, 0, points, false, true, image, false};
}
constexpr TToolCmdDescriptor List(const char* name) {
  // The point count is 0 because the list flag replaces a fixed number; the two options close the
  // figure and drop the last point.
  return {name, 0, 0, true, true, false, false, V::kNone, 0, {O::kCloseFigure, O::kDropLastPoint}};
}
constexpr TToolCmdDescriptor Edit(const char* name, std::uint8_t points, bool image = false,
                                  V value = V::kNone, TValueUnit unit = TValueUnit::kPlain) {
  // Works on the selection and does not repeat. The tag 0 and the two empty options are written
  // out only to reach the unit behind them, which ICHRotate sets to degrees.
  return {name, 0, points, false, false, image, true, value, 0, {O::kNone, O::kNone}, unit};
}
// A frame of the image, whatever is selected.
constexpr TToolCmdDescriptor Frame(const char* name, std::uint8_t points, bool image = false) {
  // Differs from Edit in the selection flag alone, and from Place in not repeating.
  return {name, 0, points, false, false, image, false};
}
constexpr TToolCmdDescriptor Setting(const char* name, std::uint32_t tag, std::uint8_t points) {
  // Repeating follows from the points: with 0 points, as for ICHSetZDef and ICHSetElevDef, the
  // tool runs once.
  return {name, 0, points, false, points > 0, false, false, V::kSettingsTag, tag};
}
// An editing tool whose prompt shows a settings number as its default.
constexpr TToolCmdDescriptor Tagged(const char* name, V value, std::uint32_t tag,
                                    bool repeats = false) {
  // One point on a selection. The tag says which settings number is meant: ICHSetZ and ICHSetZDef
  // share tag 1, ICHSetElev and ICHSetElevDef tag 2, so a changed tag must change in both entries.
  return {name, 0, 1, false, repeats, false, true, value, tag};
}
constexpr TToolCmdDescriptor Stepper(const char* name, std::uint32_t tag) {
  // Takes no points and no selection; the number under the tag is moved by the step-up and
  // step-down options.
  return {
      name, 0, 0, false, false, false, false, V::kSettingsStep, tag, {O::kStepUp, O::kStepDown}};
}

// Factory serves only to find kDescriptor, a static member, so the descriptor outlives the
// handlers made with it.
template <class Factory>
Ordix::ICmdHandler* MakeToolHandler(const Ordix::TCmdCtxRegEntry* entry,
                                    Ordix::ICmdProcessor* processor) {
  // The user data names the window tool, so without it there is nothing to drive and no handler is
  // made.
  if (!entry || !entry->user) return nullptr;
  return new (std::nothrow) CToolCmdHandler(entry, processor, Factory::kDescriptor);
}

}  // namespace

// These two never pass through MakeToolHandler; the empty descriptor only defines the member that
// each factory declares.
const TToolCmdDescriptor ICHVer::kDescriptor = kNoTool;
const TToolCmdDescriptor ICHSysInfo::kDescriptor = kNoTool;

// Unlike MakeToolHandler, this does not ask for user data, since printing drives no window tool.
Ordix::ICmdHandler* ICHVer::CreateHandler(const Ordix::TCmdCtxRegEntry* entry,
                                          Ordix::ICmdProcessor* processor) {
  return new (std::nothrow) CPrintHandler(entry, processor, kMsgVersionLine);
}

Ordix::ICmdHandler* ICHSysInfo::CreateHandler(const Ordix::TCmdCtxRegEntry* entry,
                                              Ordix::ICmdProcessor* processor) {
  return new (std::nothrow) CPrintHandler(entry, processor, kMsgSystemLine);
}

// The commas of a descriptor must stand inside a builder's parentheses, as in View("ICHPan", 0,
// false); a bare brace list would be split into several macro arguments. The builders are
// constexpr and get constant arguments, so the descriptors are ready before any dynamic
// initialization runs. The name is given twice, as identifier and as string, and nothing checks
// that the two agree.
#define HAXEL_TOOL_FACTORY(Name, descriptor)                                   \
  const TToolCmdDescriptor Name::kDescriptor = descriptor;                     \
  Ordix::ICmdHandler* Name::CreateHandler(const Ordix::TCmdCtxRegEntry* entry, \
                                          Ordix::ICmdProcessor* processor) {   \
    return MakeToolHandler<Name>(entry, processor);                            \
  }

// Source-window variants take image coordinates; the "2" variants and the
// rectified window's tools take world coordinates.
HAXEL_TOOL_FACTORY(ICHZoomIn, View("ICHZoomIn", 1, true))
HAXEL_TOOL_FACTORY(ICHZoomIn2, View("ICHZoomIn2", 1, false))
HAXEL_TOOL_FACTORY(ICHZoomOut, View("ICHZoomOut", 1, true))
HAXEL_TOOL_FACTORY(ICHZoomOut2, View("ICHZoomOut2", 1, false))
HAXEL_TOOL_FACTORY(ICHZoomWnd, View("ICHZoomWnd", 2, true))
HAXEL_TOOL_FACTORY(ICHZoomWnd2, View("ICHZoomWnd2", 2, false))
HAXEL_TOOL_FACTORY(ICHPan, View("ICHPan", 0, false))
HAXEL_TOOL_FACTORY(ICHImageCrop, Frame("ICHImageCrop", 2, true))
HAXEL_TOOL_FACTORY(ICHImageCrop2, Frame("ICHImageCrop2", 2))
HAXEL_TOOL_FACTORY(ICHOptAxis, Place("ICHOptAxis", 1, true))
HAXEL_TOOL_FACTORY(ICHKPoint, Place("ICHKPoint", 1))
HAXEL_TOOL_FACTORY(ICHCadente, Place("ICHCadente", 2, true))
HAXEL_TOOL_FACTORY(ICHDistMarkerArc, Place("ICHDistMarkerArc", 3, true))
HAXEL_TOOL_FACTORY(ICHXLine, Place("ICHXLine", 2, true))
HAXEL_TOOL_FACTORY(ICHXLine2, Place("ICHXLine2", 2))
HAXEL_TOOL_FACTORY(ICHPoint, Place("ICHPoint", 1))
HAXEL_TOOL_FACTORY(ICHLine, Place("ICHLine", 2))
HAXEL_TOOL_FACTORY(ICHRect, Place("ICHRect", 2))
HAXEL_TOOL_FACTORY(ICHSquare, Place("ICHSquare", 2))
HAXEL_TOOL_FACTORY(ICHCircle2P, Place("ICHCircle2P", 2))
HAXEL_TOOL_FACTORY(ICHCircle3P, Place("ICHCircle3P", 3))
HAXEL_TOOL_FACTORY(ICHArc3P, Place("ICHArc3P", 3))
HAXEL_TOOL_FACTORY(ICHKMeasure, Place("ICHKMeasure", 2))
HAXEL_TOOL_FACTORY(ICHCMeasure, Place("ICHCMeasure", 2))
HAXEL_TOOL_FACTORY(ICHPline, List("ICHPline"))
HAXEL_TOOL_FACTORY(ICHPgon, List("ICHPgon"))
HAXEL_TOOL_FACTORY(ICHSpline, List("ICHSpline"))
HAXEL_TOOL_FACTORY(ICHFreeHand, List("ICHFreeHand"))
HAXEL_TOOL_FACTORY(ICHCpxPline, List("ICHCpxPline"))
HAXEL_TOOL_FACTORY(ICHText, Place("ICHText", 2))
HAXEL_TOOL_FACTORY(ICHRasterPaint, Place("ICHRasterPaint", 0))
HAXEL_TOOL_FACTORY(ICHGripMove, Place("ICHGripMove", 2, true))
HAXEL_TOOL_FACTORY(ICHGripMove2, Place("ICHGripMove2", 2))
HAXEL_TOOL_FACTORY(ICHCopyObj, Edit("ICHCopyObj", 2, true))
HAXEL_TOOL_FACTORY(ICHCopyObj2, Edit("ICHCopyObj2", 2))
HAXEL_TOOL_FACTORY(ICHMove, Edit("ICHMove", 2, true))
HAXEL_TOOL_FACTORY(ICHMove2, Edit("ICHMove2", 2))
HAXEL_TOOL_FACTORY(ICHMirror, Edit("ICHMirror", 2))
HAXEL_TOOL_FACTORY(ICHRotate, Edit("ICHRotate", 3, false, V::kToolValue, TValueUnit::kDegrees))
HAXEL_TOOL_FACTORY(ICHScale, Edit("ICHScale", 3, false, V::kToolValue))
HAXEL_TOOL_FACTORY(ICHStretch, Edit("ICHStretch", 4))
HAXEL_TOOL_FACTORY(ICHAlign, Edit("ICHAlign", 4))
HAXEL_TOOL_FACTORY(ICHOffset, Tagged("ICHOffset", V::kOffset, 3, true))
HAXEL_TOOL_FACTORY(ICHSetZ, Tagged("ICHSetZ", V::kPointZ, 1))
HAXEL_TOOL_FACTORY(ICHSetZDef, Setting("ICHSetZDef", 1, 0))
HAXEL_TOOL_FACTORY(ICHSetElev, Tagged("ICHSetElev", V::kPointZ, 2))
HAXEL_TOOL_FACTORY(ICHSetElevDef, Setting("ICHSetElevDef", 2, 0))
HAXEL_TOOL_FACTORY(ICHSetPN, Stepper("ICHSetPN", 5))
HAXEL_TOOL_FACTORY(ICHSetPNDef, Stepper("ICHSetPNDef", 4))

#undef HAXEL_TOOL_FACTORY

}  // namespace Haxel
