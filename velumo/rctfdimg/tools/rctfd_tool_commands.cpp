// The rectified window's commands that start tools: their enabled and
// checked states, their dispatch with the georeference check of the vector
// tools and the main polygon's lookup.
#include <QString>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace rctcmd {

// Returns the first row of the command table with this id. Null is a normal answer, for an id the
// table does not hold, so callers test it before reading the row.
const TToolCommand* ToolCommandOf(std::uint16_t id) {
  for (const TToolCommand& c : kToolCommands)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace rctcmd

namespace {

// The entity of the main polygon: type 3 of application 5900.
constexpr unsigned kMainPolygonType = 3, kMainPolygonApp = 5900;

}  // namespace

// Answers whether the drawing holds a main polygon or, with mustBeSelected, whether that polygon
// is also selected. The application data is written before the selection test, so appData can be
// filled although the answer is false.
bool TRectifiedImageForm::FindMainPolygon(bool mustBeSelected, std::uint32_t* appData) const {
  // Cleared first so that each early return leaves 0 rather than the caller's old value.
  if (appData) *appData = 0;
  if (!drawing_) return false;
  Dravio::ICADEntity* raw = nullptr;
  unsigned pos = Dravio::CAD_POS_NONE;
  if (drawing_->GetEntityByType(kMainPolygonType, kMainPolygonApp, &raw, &pos) != 0 || !raw)
    return false;
  const auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
  if (appData) {
    void* word = nullptr;
    entity->GetAppData(0, &word);
    *appData = std::uint32_t(reinterpret_cast<std::uintptr_t>(word));
  }
  return !mustBeSelected || entity->CheckSelected() == 0;
}

// The checks run in a fixed order: the georeference, then the single main polygon, then the two
// commands with handlers of their own, and last the command table.
void TRectifiedImageForm::DoCmd_VectorTool(std::uint16_t id) {
  if (!IsGeoreferenced()) {
    // The information block has its own offer.
    const QString text =
        id == rctcmd::kImgInfosBlock
            ? GetMsg(msg::m5349) + "\n" + GetMsg(msg::m5350) + "\n" + GetMsg(msg::m5351)
            : GetMsg(msg::m5330) + "\n" + GetMsg(msg::m5331) + "\n" + GetMsg(msg::m5332) + "\n" +
                  GetMsg(msg::m5333);
    if (TMsgBox::Show(text, TMsgIcon::kInformation, TMsgButtons::kOkCancel) == TMsgAnswer::kOk)
      ExecCommand(rctcmd::kGeoReference);
    // Returns after either answer: OK starts georeferencing but does not resume the vector
    // command, which has to be given again.
    return;
  }
  // With false an unselected polygon counts too, so a second one is refused whenever the drawing
  // already has one.
  if (id == rctcmd::kMainPolygon && FindMainPolygon(false, nullptr)) {
    TMsgBox::Show(GetMsg(msg::m5334) + "\n" + GetMsg(msg::m5335) + "\n" + GetMsg(msg::m5336) +
                  "\n" + GetMsg(msg::m5337));
    return;
  }
  if (id == rctcmd::kDrawHatch) return DoCmd_Hatch();
  if (id == rctcmd::kImgInfosBlock) return DoCmd_ImgInfosBlock();
  const rctcmd::TToolCommand* command = rctcmd::ToolCommandOf(id);
  if (command && command->vector) ActivateTool(command->tool, 0);
}

// Answers whether the id is handled here, not whether a tool started: a vector command turned down
// for lack of a georeference still gives true.
bool TRectifiedImageForm::ProcessToolCmd(std::uint16_t id) {
  if (id == rctcmd::kImgInfosBlock) {
    DoCmd_VectorTool(id);
    return true;
  }
  const rctcmd::TToolCommand* command = rctcmd::ToolCommandOf(id);
  if (!command) return false;
  if (command->vector)
    DoCmd_VectorTool(id);
  else
    ActivateTool(command->tool, 0);
  return true;
}

// Only adds ids to the two sets and removes none. Without the tools, the image or the drawing both
// sets come back untouched.
void TRectifiedImageForm::UpdateToolSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) {
  if (!tools_ || !image_ || !drawing_) return;
  // One counter serves the four list queries, since each && reads it right after its own call. A
  // failed query counts as no room, and so does a count equal to the maximum.
  std::uint32_t count = 0;
  const bool gcpRoom = image_->GetGCPointCount(&count) == 0 && count < kMaxRctfdGCPoints;
  const bool kmRoom = image_->GetKnownMeasureCount(&count) == 0 && count < kMaxKnownMeasures;
  const bool cmRoom = image_->GetComputedMeasureCount(&count) == 0 && count < kMaxComputedMeasures;
  const bool vectorRoom = vectors_ && vectors_->GetCount(&count) == 0 && count < kMaxRctfdVectors;
  unsigned selected = 0;
  const bool selection = drawing_->GetSelectedCount(&selected) == 0 && selected != 0;
  Utensa::IToolManager* manager = tools_->Manager();
  for (const rctcmd::TToolCommand& c : rctcmd::kToolCommands) {
    bool room = true;
    switch (c.room) {
      case rctcmd::TToolRoom::kAlways:
        break;
      case rctcmd::TToolRoom::kGCPoints:
        room = gcpRoom;
        break;
      case rctcmd::TToolRoom::kKnownMeasures:
        room = kmRoom;
        break;
      case rctcmd::TToolRoom::kComputedMeasures:
        room = cmRoom;
        break;
      case rctcmd::TToolRoom::kVectors:
        room = vectorRoom;
        break;
      case rctcmd::TToolRoom::kSelection:
        room = selection;
        break;
    }
    // A tool whose figures nothing stores yet stays off.
    if (room && tools_->HasCommitHandler(c.tool)) enabled.Include(c.id);
    // The checked mark ignores room and commit handlers, so a tool can be checked while its
    // command is not enabled.
    Utensa::ITool* tool = tools_->Tool(c.tool);
    if (tool && manager && (manager->IsToolActive(tool) == 0 || manager->QueryToolState(tool) == 0))
      checked.Include(c.id);
  }
  // The block takes the place of the image's old one.
  enabled.Include(rctcmd::kImgInfosBlock);
  // Tools whose list is full give way to "_select".
  const bool full = (!gcpRoom && IsActiveTool(u"_gcpoint")) ||
                    (!kmRoom && IsActiveTool(u"_add_k_measure")) ||
                    (!cmRoom && IsActiveTool(u"_query_measure"));
  Utensa::ITool* active = tools_->ActiveTool();
  // The prefix also matches "_v_wd_mainpgon" and "_v_wd_legend", so a full vector list ends those
  // tools as well.
  const bool vectorFull = !vectorRoom && active && active->GetName().substr(0, 3) == u"_v_";
  if (full || vectorFull) ActivateTool(u"_select", 0);
}

}  // namespace velumo
