/*
 * Searches for snap points as the mouse moves and writes the first one found into the mouse
 * request. A move runs QuerySnap, which collects the entities near the cursor and the known
 * elements and keeps the outcome in results_; Apply then overwrites the request's point. A press
 * reuses the results of the last move without a new search. A new result reaches the window only
 * with a null request that follows the move, while Reset wipes the old mark at once. The derived
 * class adds the snap switch, the select tool's conditions and the Z of the hit.
 */
#include "velumo/imagewin/snap_friend_tool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/render/draw_target.h"
#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tabrex.h"
#include "velumo/imagewin/velumo_display_list.h"

namespace velumo {

using Dravio::CADSnapResult;
using Kartex::T_POINT2D;
using Utensa::ITool;
using Utensa::MouseToolRequest;

namespace {

// The names are compared with the active tool's name in BuildKnownElements; a match lets the
// tool's input point 0 join the search as a reference. This list is the next one without _v_xline
// and _offset.
constexpr const char16_t* kRctfImgGripTools[] = {
    u"_add_k_measure", u"_query_measure", u"_v_line",     u"_v_pline", u"_v_pgon", u"_v_rect",
    u"_v_square",      u"_v_circle2p",    u"_v_circle3p", u"_v_arc3p", u"_v_text"};
constexpr const char16_t* kRctfImgSnapTools[] = {
    u"_add_k_measure", u"_query_measure", u"_v_line",     u"_v_pline",    u"_v_pgon",
    u"_v_rect",        u"_v_square",      u"_v_circle2p", u"_v_circle3p", u"_v_arc3p",
    u"_v_text",        u"_v_xline",       u"_offset"};
constexpr const char16_t* kSrcImgTools[] = {u"_cadenteh", u"_cadentev"};

// Compares the counts and the first results only, so a change further down the list goes
// unnoticed. Two empty records do not count as the same.
bool SameFirstResult(const TSnapResultsRecord& a, const TSnapResultsRecord& b) {
  if (a.Count() != b.Count() || a.Count() == 0) return false;
  const CADSnapResult& x = a.At(0);
  const CADSnapResult& y = b.At(0);
  return x.EntityID == y.EntityID && x.Code == y.Code && x.ModeIndex == y.ModeIndex &&
         x.Info == y.Info && x.KnownIndex == y.KnownIndex &&
         std::fabs(x.Point.x - y.Point.x) <= kSameSnapPoint &&
         std::fabs(x.Point.y - y.Point.y) <= kSameSnapPoint;
}

// Bits outside 8 to 15 are masked off, so codes that differ only there count as one ortho family.
bool IsOrtho(std::uint32_t code) {
  return (code & 0xFF00u) == Dravio::CAD_SNAP_ORTHO_90;
}

}  // namespace

// The spans view static arrays, so a setup may keep them for the life of the program.
std::span<const char16_t* const> RctfImgGripReferenceTools() {
  return kRctfImgGripTools;
}
std::span<const char16_t* const> RctfImgSnapReferenceTools() {
  return kRctfImgSnapTools;
}
std::span<const char16_t* const> SrcImgReferenceTools() {
  return kSrcImgTools;
}

// The result is a squared distance in drawing units: 10 pixels at scale 2 are 5 units and give 25.
// The negated test also catches a NaN scale, and 0 is returned before the division.
double SnapToleranceFor(double pixels, double scale) {
  if (!(scale > 0)) return 0;
  const double d = pixels / scale;
  return d * d;
}

// Everything the caller had in the settings is replaced, and Entries then points at a shared entry
// that the settings do not own.
void MakeGripSnapSettings(Dravio::CADSnapEnableParms& settings, double scale) {
  settings = {};
  settings.Tolerance = SnapToleranceFor(kGripTolerancePixels, scale);
  settings.Count = 1;
  settings.Entries = &kGripSnapEntry;
}

// Capacity has to be in place before the record goes to FindSnap as the buffer for its results.
TSnapResultsRecord::TSnapResultsRecord() {
  Get()->Capacity = kSnapResultCapacity;
}

TSnapResultsRecord& TSnapResultsRecord::operator=(const TSnapResultsRecord& other) {
  storage_ = other.storage_;
  return *this;
}

// The Inter and Ortho details are read only under the code they belong to; for other codes those
// mark fields keep their defaults.
TSnapMark ToSnapMark(const CADSnapResult& result) {
  TSnapMark mark;
  mark.Code = result.Code;
  mark.Point = result.Point;
  mark.Z = result.Z;
  if (result.Code == Dravio::CAD_SNAP_INTERSECTION) {
    mark.OnExtension = result.Info == 1 ? 1 : 0;
    mark.ExtKind = result.Inter.ExtKind;
    mark.P1 = result.Inter.ExtStart;
    mark.P2 = result.Inter.ExtEnd;
    mark.P3 = result.Inter.ExtMid;
  } else if (IsOrtho(result.Code)) {
    mark.P1 = result.Ortho.RefPoint;
  }
  return mark;
}

TSnapState ToSnapState(const Dravio::CADSnapResults& results) {
  TSnapState state;
  // Results beyond the state's capacity are dropped from the end, so the first one, which Apply
  // uses, is kept as long as there is any room.
  state.Count = std::min<std::uint32_t>(results.Count, kSnapStateCapacity);
  for (std::uint32_t i = 0; i < state.Count; ++i) state.Results[i] = ToSnapMark(results.Results[i]);
  return state;
}

// A full array drops the element without a word, so the elements that matter most have to be added
// first.
void TSnapKnownElements::Add(std::uint32_t kind, const T_POINT2D& p1) {
  if (Elems.Count >= Items.size()) return;
  Items[Elems.Count++] = {kind, p1, {0, 0}};
  Elems.Elements = Items.data();
}

void TSnapKnownElements::AddList(Tabrex::IPtrList* list) {
  if (Elems.Count >= Items.size()) return;
  Dravio::CADSnapKnownElement& e = Items[Elems.Count++];
  e = {Dravio::CAD_SNAP_KE_ENTITYLIST, {0, 0}, {0, 0}};
  static_assert(sizeof list <= sizeof e.P1);
  // The list pointer itself is stored in the bytes of P1, not a point. No reference is taken here,
  // so the caller must keep the list alive until the search is over.
  std::memcpy(&e.P1, &list, sizeof list);
  Elems.Elements = Items.data();
}

bool IsRectangleTool(const std::u16string& name) {
  return name == u"_v_rect" || name == u"_v_square";
}

bool IsToolNamed(ITool* tool, const char16_t* name) {
  return tool && tool->GetName() == name;
}

TSnapFriendTool::TSnapFriendTool(ISnapToolWindow* window, const TSetup& setup)
    : window_(window), setup_(setup) {}

// A null request shows the pending result of the last move, once. The kind is stored before the
// mouse kinds are picked out, so any other request in between keeps a pending result from being
// shown.
int TSnapFriendTool::HandleEvent(ITool* tool, Utensa::ToolRequestHeader* request) {
  if (!request) {
    if (lastKind_ == Utensa::kRequestMove && results_.Count() > 0 && pendingShow_) {
      pendingShow_ = false;
      ShowSnapResult(*results_.Get());
    }
    return 0;
  }
  if (request->Size < sizeof(Utensa::ToolRequestHeader)) return Utensa::kBadArgument;
  lastKind_ = request->Kind;
  if (request->Kind > Utensa::kRequestClick) return 0;
  if (request->Size < sizeof(MouseToolRequest)) return Utensa::kBadArgument;
  return Before(tool, *reinterpret_cast<MouseToolRequest*>(request));
}

int TSnapFriendTool::Before(ITool* tool, MouseToolRequest& request) {
  switch (request.Kind) {
    case Utensa::kRequestPress:
      Apply(request);
      break;
    case Utensa::kRequestMove: {
      if (!SearchesOnMove(tool)) break;
      T_POINT2D pixel{0, 0};
      const T_POINT2D drawing{request.Point.DrawingX, request.Point.DrawingY};
      Dravio::ICADDrawTarget* target = window_ ? window_->SnapDrawTarget() : nullptr;
      // Without a target or a pixel position there is no search, and the request keeps its own
      // point.
      if (!target || target->CvtDrawing2Device(&drawing, &pixel) != 0) break;
      std::uint32_t found = 0;
      QuerySnap(tool, &request, pixel, &found);
      // A search that ran and found nothing has emptied the results, so this call then changes
      // nothing.
      Apply(request);
      break;
    }
    default:  // release and double click end the gesture
      Apply(request);
      // Must follow Apply, which needs the results that this clears.
      Reset();
      break;
  }
  return 0;
}

// Ctrl held in the request keeps the user's own point, even though a result may be on show.
void TSnapFriendTool::Apply(MouseToolRequest& request) {
  if (results_.Count() == 0 || request.Ctrl != 0) return;
  Utensa::ToolPoint& point = request.Point;
  // Taken before the point is overwritten, so that UpdateSpacePoint can put back the space
  // coordinates it does not map.
  const Utensa::ToolPoint saved = point;
  const CADSnapResult& first = results_.At(0);
  const T_POINT2D oldDrawing{point.DrawingX, point.DrawingY};
  point.DrawingX = first.Point.x;
  point.DrawingY = first.Point.y;
  point.Flags |= Utensa::kPointSnapped;
  point.SnapMode = first.Code;
  point.SnapEntity = reinterpret_cast<std::uintptr_t>(first.EntityID);
  UpdateSpacePoint(oldDrawing, first.Point, point, saved);
}

void TSnapFriendTool::UpdateSpacePoint(const T_POINT2D& /*oldDrawing*/, const T_POINT2D& newDrawing,
                                       Utensa::ToolPoint& point, const Utensa::ToolPoint& saved) {
  if (setup_.MapsSpace && window_) {
    const T_POINT2D space = window_->DrawingToSpace(newDrawing);
    point.SpaceX = space.x;
    point.SpaceY = space.y;
  } else {
    point.SpaceX = saved.SpaceX;
    point.SpaceY = saved.SpaceY;
  }
  // Z is carried over in both cases; a Z that the derived Before put into the request thus
  // survives the snap.
  point.SpaceZ = saved.SpaceZ;
}

int TSnapFriendTool::BuildKnownElements(ITool* tool, const MouseToolRequest& request,
                                        Tabrex::IPtrList* candidates, TSnapKnownElements& out) {
  if (!tool) return Utensa::kBadArgument;
  const T_POINT2D cursor{request.Point.DrawingX, request.Point.DrawingY};
  out = TSnapKnownElements{};
  out.Elems.Cursor = cursor;
  // The assignment above replaced the whole struct, so Elements is pointed at this object's own
  // array again.
  out.Elems.Elements = out.Items.data();
  const std::u16string& name = tool->GetName();
  const bool referenced =
      name != u"_select" && std::any_of(setup_.ReferenceTools.begin(), setup_.ReferenceTools.end(),
                                        [&](const char16_t* n) { return name == n; });
  Utensa::ToolPoint last{};
  // A nonzero return means the tool has no such point yet, and the search goes without a
  // reference.
  if (referenced && tool->GetInputPoint(0, &last) == 0) {
    const T_POINT2D p{last.DrawingX, last.DrawingY};
    // The references are the two corners still open: with the first point at (10, 20) and the
    // cursor at (30, 50) they are (10, 50) and (30, 20).
    if (IsRectangleTool(name)) {
      out.Add(Dravio::CAD_SNAP_KE_REFPOINT, {p.x, cursor.y});
      out.Add(Dravio::CAD_SNAP_KE_REFPOINT, {cursor.x, p.y});
    } else {
      out.Add(Dravio::CAD_SNAP_KE_REFPOINT, p);
    }
  }
  out.Add(Dravio::CAD_SNAP_KE_CURSOR);
  if (candidates) out.AddList(candidates);
  return 0;
}

// Bad arguments return before out or the stored results are touched. After that, out receives the
// count of the results kept, which may be those of an earlier search.
int TSnapFriendTool::QuerySnap(ITool* tool, const MouseToolRequest* request, const T_POINT2D& pixel,
                               std::uint32_t* out) {
  if (!tool || !request || request->Size < sizeof(MouseToolRequest) || !out)
    return Utensa::kBadArgument;
  *out = 0;
  // Only the entities drawn near the cursor are tried.
  Fondix::StdRef<Tabrex::IPtrList> candidates;
  if (IVelumoDisplayList* list = window_ ? window_->SnapDisplayList() : nullptr) {
    list->Recorder().GetGroupRefsByClipRectAndPt(nullptr, static_cast<std::int32_t>(pixel.x),
                                                 static_cast<std::int32_t>(pixel.y),
                                                 kSnapGroupQueryLimit, groups_);
    if (!groups_.empty()) {
      candidates = Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
      if (candidates)
        for (const auto& g : groups_)
          if (g.AppRef) candidates->Append(reinterpret_cast<void*>(g.AppRef));
    }
  }
  // This struct and the candidate list are passed by pointer, so both have to live until FindSnap
  // returns.
  TSnapKnownElements known;
  if (const int rc = BuildKnownElements(tool, *request, candidates.get(), known); rc != 0)
    return rc;

  TSnapResultsRecord found;
  Dravio::CADFindSnapParms parms{};
  parms.Size = sizeof parms;
  parms.EntityList = candidates.get();
  parms.KnownElems = &known.Elems;
  parms.EnableParms = setup_.Settings;
  parms.MaxResults = kSnapResultCapacity;
  parms.Results = found.Get();
  parms.OnlySelected = setup_.SelectedOnly ? 1 : 0;
  parms.UseList = 1;
  Dravio::ICADDrawing* drawing = window_ ? window_->SnapDrawing() : nullptr;
  // A null drawing or null settings is handled like a failed search: the old results and their
  // mark go.
  const int rc = drawing && setup_.Settings ? drawing->FindSnap(&parms) : Utensa::kBadArgument;
  if (rc == 0 && found.Count() > 0) {
    // While the first hit stays the same, the stored results and the mark on the window are kept,
    // which spares a redraw on each small move.
    unchanged_ = results_.Count() > 0 && SameFirstResult(results_, found) ? 1 : 0;
    if (unchanged_ == 0) {
      // Reset goes first: it wipes the old mark while results_ still has a count, and it clears
      // pendingShow_, which is set again below.
      Reset();
      results_ = found;
      pendingShow_ = true;
    }
  } else {
    unchanged_ = 0;
    Reset();
  }
  *out = results_.Count();
  return rc;
}

int TSnapFriendTool::GetResults(TSnapResultsRecord* out) const {
  if (!out) return Utensa::kBadArgument;
  *out = results_;
  return 0;
}

// Returns 1 with an emptied hit when there is no result, so callers can tell a miss from a bad
// argument.
int TSnapFriendTool::GetBestHit(TSnapHit* out) const {
  if (!out) return Utensa::kBadArgument;
  *out = TSnapHit{};
  if (results_.Count() == 0) return 1;
  const CADSnapResult& first = results_.At(0);
  out->EntityId = reinterpret_cast<std::uintptr_t>(first.EntityID);
  out->Code = first.Code;
  out->Index = first.Info;
  out->Point = first.Point;
  out->Z = first.Z;
  return 0;
}

int TSnapFriendTool::Reset() {
  pendingShow_ = false;
  if (results_.Count() > 0) {
    // The count is zeroed before the call so that the window receives an empty state. A second
    // Reset finds no results and sends nothing.
    results_.Get()->Count = 0;
    ShowSnapResult(*results_.Get());
  }
  return 0;
}

int TSnapFriendTool::ShowSnapResult(const Dravio::CADSnapResults& results) {
  if (!window_) return 0;
  const TSnapState state = ToSnapState(results);
  // The state is a local, so the pointer is good only during this call.
  window_->ShowSnapState(&state);
  return 0;
}

IVelumoSnapToolImp::IVelumoSnapToolImp(ISnapToolWindow* window, const TSetup& setup,
                                       bool takesSnapZ)
    : TSnapFriendTool(window, setup), takesSnapZ_(takesSnapZ) {}

// With the switch off, requests return before the base class sees them, and points stay as they
// are. The select tool gets snapping only while Ctrl is down and something is selected; otherwise
// each call, null requests included, clears the results.
int IVelumoSnapToolImp::HandleEvent(ITool* tool, Utensa::ToolRequestHeader* request) {
  ISnapToolWindow* window = Window();
  if (window && !window->SnapSwitchOn()) return 0;
  if (IsToolNamed(tool, u"_select")) {
    unsigned selected = 0;
    Dravio::ICADDrawing* drawing = window ? window->SnapDrawing() : nullptr;
    const bool ctrl = window && window->CtrlKeyDown();
    if (ctrl && drawing) drawing->GetSelectedCount(&selected);
    if (!ctrl || selected == 0) {
      Reset();
      return 0;
    }
  }
  return TSnapFriendTool::HandleEvent(tool, request);
}

int IVelumoSnapToolImp::Before(ITool* tool, MouseToolRequest& request) {
  // The Z comes from the last move's result and has to be set before the base call, because Apply
  // copies the point first and restores Z from that copy.
  if (takesSnapZ_ && (IsToolNamed(tool, u"_setz") || IsToolNamed(tool, u"_setzdef")) &&
      request.Kind == Utensa::kRequestPress && Results().Count() > 0)
    request.Point.SpaceZ = Results().At(0).Z;
  return TSnapFriendTool::Before(tool, request);
}

// The final true lets a press with _setz or _setzdef take its Z from the hit.
IVelumoSnapToolImp_RctfImg::IVelumoSnapToolImp_RctfImg(ISnapToolWindow* window,
                                                       const Dravio::CADSnapEnableParms* settings)
    : IVelumoSnapToolImp(window, {settings, false, RctfImgSnapReferenceTools(), true}, true) {}

// Here the final false leaves the Z of each press alone, and only the two _cadente tools supply a
// reference point.
IVelumoSnapToolImp_SrcImg::IVelumoSnapToolImp_SrcImg(ISnapToolWindow* window,
                                                     const Dravio::CADSnapEnableParms* settings)
    : IVelumoSnapToolImp(window, {settings, false, SrcImgReferenceTools(), false}, false) {}

}  // namespace velumo
