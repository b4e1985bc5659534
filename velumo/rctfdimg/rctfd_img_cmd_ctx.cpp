/*
 * The window's tool handlers get their surroundings from this context: the table ties command ids
 * to handler factories and tool names, and the queries hand out objects and values by name. What
 * is not settled here goes on to TImageCmdCtx. The overrides that use the form test Window() first
 * and work with a null form once the window has closed, so they answer with a status and do not
 * touch a dead form.
 */
#include "velumo/rctfdimg/rctfd_img_cmd_ctx.h"

#include "dravio/model/drawing.h"
#include "platform/haxel/haxel_factories.h"
#include "platform/haxel/tool_cmd_handler.h"
#include "platform/tabrex/tagged_val_set.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumo/rctfdimg/tools/rctfd_commits.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using namespace Haxel;

// A handler class can serve several rows and is then told apart by the tool name: ICHPgon stands
// at 5504 and 5700, ICHRect at 5505 and 5712. The name is not a unique key either, as 5620 and
// 5621 share one.
const TImageCmdRow kRows[] = {
    {5300, &ICHZoomIn2::CreateHandler, u"_zoomin", true},
    {5301, &ICHZoomOut2::CreateHandler, u"_zoomout", true},
    {5304, &ICHZoomWnd2::CreateHandler, u"_zoomwindow", true},
    {5306, &ICHPan::CreateHandler, u"_pan", true},
    {5312, &ICHImageCrop2::CreateHandler, u"_selectcroprect", true},
    {5404, &ICHKPoint::CreateHandler, u"_gcpoint", true},
    {5405, &ICHKMeasure::CreateHandler, u"_add_k_measure", true},
    {5406, &ICHCMeasure::CreateHandler, u"_query_measure", true},
    {5500, &ICHXLine2::CreateHandler, u"_v_xline", true},
    {5501, &ICHPoint::CreateHandler, u"_v_point", true},
    {5502, &ICHLine::CreateHandler, u"_v_line", true},
    {5503, &ICHPline::CreateHandler, u"_v_pline", true},
    {5504, &ICHPgon::CreateHandler, u"_v_pgon", true},
    {5505, &ICHRect::CreateHandler, u"_v_rect", true},
    {5506, &ICHSquare::CreateHandler, u"_v_square", true},
    {5507, &ICHSpline::CreateHandler, u"_v_spline", true},
    {5508, &ICHFreeHand::CreateHandler, u"_v_freehand", true},
    {5509, &ICHCircle2P::CreateHandler, u"_v_circle2p", true},
    {5510, &ICHCircle3P::CreateHandler, u"_v_circle3p", true},
    {5511, &ICHArc3P::CreateHandler, u"_v_arc3p", true},
    {5512, &ICHText::CreateHandler, u"_v_text", true},
    {5514, &ICHCpxPline::CreateHandler, u"_v_cpxpline", true},
    {5602, &ICHCopyObj2::CreateHandler, u"_dragcopy", true},
    {5603, &ICHMirror::CreateHandler, u"_mirror", true},
    {5604, &ICHOffset::CreateHandler, u"_offset", true},
    {5606, &ICHMove2::CreateHandler, u"_dragmove", true},
    {5607, &ICHRotate::CreateHandler, u"_rotate", true},
    {5608, &ICHScale::CreateHandler, u"_scale", true},
    {5609, &ICHStretch::CreateHandler, u"_stretch", true},
    {5615, &ICHAlign::CreateHandler, u"_align", true},
    {5616, &ICHSetZ::CreateHandler, u"_setz", true},
    {5617, &ICHSetZDef::CreateHandler, u"_setzdef", true},
    {5618, &ICHSetElev::CreateHandler, u"_setelev", true},
    {5619, &ICHSetElevDef::CreateHandler, u"_setelevdef", true},
    {5620, &ICHSetPN::CreateHandler, u"*dummy*", false},
    {5621, &ICHSetPNDef::CreateHandler, u"*dummy*", false},
    {5700, &ICHPgon::CreateHandler, u"_v_wd_mainpgon", true},
    {5710, &ICHRasterPaint::CreateHandler, u"_rpencil", true},
    {5711, &ICHRasterPaint::CreateHandler, u"_reraser", true},
    {5712, &ICHRect::CreateHandler, u"_rrectsel", true},
    {5713, &ICHRasterPaint::CreateHandler, u"_rlazosel", true},
    {5714, &ICHGripMove2::CreateHandler, u"_handlemover", true},
    {5715, &ICHRasterPaint::CreateHandler, u"_rpaste", true},
};

// The reference added here belongs to the caller, who has to release it. For a null object the out
// pointer is not written, so it keeps the null that QueryInterfaceByName put there.
template <class T>
int Hand(T* object, void** out) {
  if (!object) return Ordix::kNo;
  object->AddRef();
  *out = object;
  return Ordix::kOk;
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const TImageCmdRow> RctfdImgCmdRows() {
  return kRows;
}

// The typed pointer is kept beside the base's window and does not show by itself that the window
// has closed, so Window() has to be tested before it is used.
IRctfdImgCmdCtx::IRctfdImgCmdCtx(Ordix::ICmdProcessor* processor, TRectifiedImageForm* window)
    : TImageCmdCtx(processor, window, kRows), form_(window) {}

int IRctfdImgCmdCtx::QueryInterfaceByName(const char16_t* name, void** out) {
  // Cleared ahead of the argument check, so that a refused call also leaves a null pointer behind.
  if (out) *out = nullptr;
  if (!name || !out) return Ordix::kBadArgument;
  const std::u16string_view n(name);
  // The window may be closed while a handler still asks.
  TRectifiedImageForm* form = Window() ? form_ : nullptr;
  // For these three names a missing object ends in kNo, and the base class is not asked.
  if (n == u"Drawing") return Hand(form ? form->Drawing() : nullptr, out);
  if (n == u"Vectors") return Hand(form ? form->Vectors() : nullptr, out);
  if (n == u"DocumentSettings") return Hand(form ? form->DocumentSettings() : nullptr, out);
  return TImageCmdCtx::QueryInterfaceByName(name, out);
}

// The name decides what the untyped pointer must point at: a std::u16string for kLengthUnitValue,
// a TSelectionValue for kSelectionValue. Nothing here can check it, and a wrong type would corrupt
// the caller's memory.
int IRctfdImgCmdCtx::QueryDataValue(const char16_t* name, void* out) {
  if (!name || !out) return Ordix::kBadArgument;
  TRectifiedImageForm* form = Window() ? form_ : nullptr;
  const std::u16string_view n(name);
  if (n == kLengthUnitValue) {
    if (!form) return Ordix::kNo;
    *static_cast<std::u16string*>(out) =
        GetMsg(form->IsGeoreferenced() ? msg::m23100 : msg::m23101).toStdU16String();
    return Ordix::kOk;
  }
  if (n == kSelectionValue) {
    // The record works both ways: the caller fills in the tag before the call, and the value is
    // written only on kOk.
    auto* asked = static_cast<TSelectionValue*>(out);
    const bool elevation = asked->tag == kRctfdElevationTag;
    // The selection can be asked for two tags, elevation and default Z; another tag gets kNo.
    if (!form || (!elevation && asked->tag != kRctfdZDefaultTag)) return Ordix::kNo;
    // The second argument picks the quantity, 1 for elevation and 0 for Z. An empty result is
    // answered with kNo.
    const std::optional<double> shared = rctfd::SelectionZElev(*form, elevation ? 1 : 0);
    if (!shared) return Ordix::kNo;
    asked->value = *shared;
    return Ordix::kOk;
  }
  return TImageCmdCtx::QueryDataValue(name, out);
}

// The main polygon takes the window's own command path, and success is judged by whether the tool
// is active afterwards. With a closed window the name falls through to the base class.
int IRctfdImgCmdCtx::SelectTool(const char16_t* toolName, int flag) {
  TRectifiedImageForm* form = Window() ? form_ : nullptr;
  if (form && toolName && std::u16string_view(toolName) == u"_v_wd_mainpgon") {
    // Georeferenced, and no main polygon yet: the window says why not.
    form->ProcessToolCmd(rctcmd::kMainPolygon);
    return form->IsActiveTool(toolName) ? Ordix::kOk : Ordix::kWrongState;
  }
  // The paste tool cannot be started by name through this context, whether the window is open or
  // not.
  if (toolName && std::u16string_view(toolName) == u"_rpaste") return Ordix::kWrongState;
  return TImageCmdCtx::SelectTool(toolName, flag);
}

// The entry's user pointer is read as a UTF-16 tool name and may be null. The pasted raster is
// placed only when the paste tool ended with kReasonDone, and before the base class handles the
// end; other endings go straight to the base.
int IRctfdImgCmdCtx::CmdHandlerTerminated(const Ordix::TCmdCtxRegEntry* entry, int reason) {
  TRectifiedImageForm* form = Window() ? form_ : nullptr;
  if (form && entry && reason == Ordix::kReasonDone && entry->user &&
      std::u16string_view(static_cast<const char16_t*>(entry->user)) == u"_rpaste")
    form->PlacePastedRaster();
  return TImageCmdCtx::CmdHandlerTerminated(entry, reason);
}

// The flag is reduced to 0 or 1 for the base class, so that 5 or -1 arrives as 1.
int IRctfdImgCmdCtx::DispatchAppCmd(std::uint32_t code, void* data, int flag) {
  return TImageCmdCtx::DispatchAppCmd(code, data, flag != 0 ? 1 : 0);
}

}  // namespace velumo
