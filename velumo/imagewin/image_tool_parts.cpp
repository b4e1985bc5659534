/*
 * Shared steps that image windows run when a tool reports progress or completion: panning,
 * picking, window selection, zooming and reading a grip. Each takes its points from the
 * notification record, acts on the form or its drawing, and answers with a tool result code, or a
 * bool for the grip. The selection steps share one pattern: fill a parameter record, call the
 * drawing, and refresh only if the selection changed. Their pixel tolerance is turned into drawing
 * units through the view scale.
 */
#include "velumo/imagewin/image_tool_parts.h"

#include <algorithm>
#include <cmath>

#include "dravio/model/drawing.h"
#include "dravio/render/entity_selector.h"
#include "platform/ferrux/view_tools.h"
#include "platform/pixara/zoomer.h"
#include "platform/utensa/tool_manager.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/handle_mover_tool.h"
#include "velumo/imagewin/scroll_paint_box.h"

namespace velumo {

bool ToolNamedOneOf(const Utensa::ITool* tool, std::initializer_list<std::u16string_view> names) {
  if (!tool) return false;
  for (auto n : names)
    if (tool->GetName() == n) return true;
  return false;
}

// The result is used as a divisor, so a missing form or zoomer, a failed query, and a zero,
// negative or NaN scale all fall back to 1.
double ToolViewScale(const TBaseImageForm* form) {
  double s = 1.0;
  if (!form || !form->Zoomer() || form->Zoomer()->GetScale(&s) != 0 || !(s > 0)) return 1.0;
  return s;
}

// Step 0 stores the scroll position as the pan's origin; step 1 scrolls from that origin by the
// distance between the record's two points. Other steps do nothing, and the answer is kOk in every
// case.
int ToolPanProgress(TBaseImageForm& form, Ferrux::ICADToolHandPan& pan,
                    const Utensa::ToolNotification& record, bool hasDisplayList) {
  TScrollPaintBox* box = form.PaintBox();
  if (!box) return Utensa::kOk;
  std::uint32_t step = 0;
  pan.GetStep(&step);
  if (step == 0) {
    pan.SetOrigin(0, box->HorzPos());
    pan.SetOrigin(1, box->VertPos());
  } else if (step == 1) {
    if (hasDisplayList) box->viewport()->update();
    double h = 0, v = 0;
    pan.GetOrigin(0, &h);
    pan.GetOrigin(1, &v);
    const Utensa::ToolPoint a = record.PointAt(12), b = record.PointAt(108);
    // Scrolling runs against the pointer: with origin 300, first point 500 and second point 460,
    // the new position is 340, so the picture moves 40 pixels left with the pointer.
    box->SetScrollPos(int(std::trunc(double(a.DeviceX) - b.DeviceX + h)),
                      int(std::trunc(double(a.DeviceY) - b.DeviceY + v)));
    // The origin is read back from the box, not taken from the sum above, so the next step starts
    // from the position the box really holds.
    pan.SetOrigin(0, box->HorzPos());
    pan.SetOrigin(1, box->VertPos());
    // The view has caught up with the pointer: the scroll takes over the
    // offset of the pan's shape, which would show the picture twice.
    form.SetFeedbackShape(nullptr);
    // repaint draws at once, where update would only queue it, so the scrolled picture appears
    // together with the removal of the shape.
    box->viewport()->repaint();
    form.InvalidateCommands(false);
  }
  return Utensa::kOk;
}

namespace {

unsigned SelectedCount(Dravio::ICADDrawing* drawing) {
  unsigned n = 0;
  if (!drawing || drawing->GetSelectedCount(&n) != 0) return 0;
  return n;
}

}  // namespace

// Answers kOk only when the selection changed; kNo also covers a press that went on to start a
// drag. A failure code from the drawing is passed back as it is.
int ToolPickSelect(TBaseImageForm& form, Utensa::IToolManagerOwner& host,
                   const Utensa::ToolNotification& record, const std::function<void()>& refresh) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!drawing) return Utensa::kNo;
  // Counted before the call below, which may itself change the selection; the drag test needs to
  // know whether anything was selected earlier.
  const unsigned before = SelectedCount(drawing);
  const Utensa::MouseToolRequest* input = record.MouseRequest();
  const Utensa::ToolPoint at = record.PointAt(12);
  Dravio::CADSelectParams pick{};
  pick.Size = sizeof(pick);
  pick.DrawTarget = form.DrawTarget();
  pick.Mode = 0;
  // A press with Shift held sends 0; other input, or none, sends 1.
  pick.Select = input && input->Kind == Utensa::kRequestPress && input->Shift ? 0 : 1;
  pick.Pt1 = {at.DrawingX, at.DrawingY};
  // Keeps the reach constant on screen: at scale 2 it spans half as many drawing units as at scale
  // 1.
  pick.Tolerance = kSelectTolerancePx / ToolViewScale(&form);
  pick.Add = 1;
  // Set going in and read again after the call, where it helps decide whether the pick fell on
  // something already selected.
  pick.Again = 1;
  if (const int r = drawing->Select(&pick); r != 0) return r;
  if (pick.Changed != 0) {
    if (refresh) refresh();
    form.InvalidateCommands(false);
    return Utensa::kOk;
  }
  const bool onSelected = before != 0 && pick.Again != 0 && pick.Select == 1;
  // The order of the tests matters: the drag tool is activated only once the long press is
  // confirmed, as activation switches the host's tool.
  if (onSelected && input && form.IsLongButtonPress() &&
      host.ActivateTool(u"_dragmove", 0) == Utensa::kOk) {
    // The record gives the request as const, so a copy is sent. It goes out after the activation,
    // letting the drag begin from this same press.
    Utensa::MouseToolRequest again = *input;
    host.HandleInputEvent(again.Header());
  }
  return Utensa::kNo;
}

// The two-corner counterpart of the pick, with the caller's filter and its user pointer handed on
// to the drawing. Shift is tested on the release here, since that is the event that completes a
// window.
int ToolWindowSelect(TBaseImageForm& form, const Utensa::ToolNotification& record,
                     const std::function<void()>& refresh,
                     int (*filter)(Dravio::ICADEntity*, void*), void* filterUser) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!drawing) return Utensa::kNo;
  const Utensa::MouseToolRequest* input = record.MouseRequest();
  const Utensa::ToolPoint a = record.PointAt(12), b = record.PointAt(108);
  Dravio::CADSelectParams window{};
  window.Size = sizeof(window);
  window.DrawTarget = form.DrawTarget();
  window.Mode = 1;
  window.Select = input && input->Kind == Utensa::kRequestRelease && input->Shift ? 0 : 1;
  window.Pt1 = {a.DrawingX, a.DrawingY};
  window.Pt2 = {b.DrawingX, b.DrawingY};
  window.Tolerance = kSelectTolerancePx / ToolViewScale(&form);
  window.Add = 1;
  window.Filter = filter;
  window.FilterUser = filterUser;
  if (const int r = drawing->Select(&window); r != 0) return r;
  if (window.Changed == 0) return Utensa::kNo;
  if (refresh) refresh();
  form.InvalidateCommands(false);
  return Utensa::kOk;
}

int ToolZoomDone(TBaseImageForm& form, const Utensa::ITool& tool,
                 const Utensa::ToolNotification& record) {
  const Utensa::ToolPoint a = record.PointAt(Ferrux::ICADToolZoomImp::kCornerAt[0]);
  const Utensa::ToolPoint b = record.PointAt(Ferrux::ICADToolZoomImp::kCornerAt[1]);
  const Kartex::T_POINT2D p{a.DrawingX, a.DrawingY};
  if (tool.GetName() == u"_zoomin") {
    form.ZoomInStep(&p);
  } else if (tool.GetName() == u"_zoomout") {
    form.ZoomOutStep(&p);
  } else {
    // Any other tool name zooms to the rectangle. Its corners are put in order first: a drag from
    // (30, 40) to (10, 5) gives 10, 5, 30, 40.
    form.ZoomToRect({std::min(a.DrawingX, b.DrawingX), std::min(a.DrawingY, b.DrawingY),
                     std::max(a.DrawingX, b.DrawingX), std::max(a.DrawingY, b.DrawingY)});
  }
  return Utensa::kOk;
}

// Both outputs are written only on success, so a caller must not read them after false. Negative
// indexes are refused before the cast, which would turn -1 into 4294967295.
bool HandleMoverGrip(IVelumoHandleMoverToolImp& mover, std::uintptr_t* entity,
                     std::uint32_t* grip) {
  TSnapHit hit;
  if (mover.GetBestHit(&hit) != 0 || hit.Code != kGripSnapCode || hit.Index < 0) return false;
  *entity = hit.EntityId;
  *grip = std::uint32_t(hit.Index);
  return true;
}

}  // namespace velumo
