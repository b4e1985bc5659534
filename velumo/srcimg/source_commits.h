#pragma once
// Commits of the source-image window's placing tools: the optical axis,
// horizontal and vertical plumb lines, control points (through the
// control-point dialog), arc distortion markers and construction lines.
// Each changes the image, makes the object's entity and writes its undo
// record in one go; a commit that fails takes its own model change back,
// so no object is left without its entity. The drag and grip commits are
// in source_drags.h; CommitSrcTool dispatches to both.
#include <cstdint>

#include "velumo/srcimg/placed_precision.h"
#include "velumo/srcimg/source_tool_host.h"
#include "velumolib/project/image_records.h"

namespace Dravio {
class ICADDrawing;
class ICADEntity;
}  // namespace Dravio

namespace velumo {

class TSourceImageForm;
class ISrcImg_UndoRedo_Handler;

// The commit of a finished tool other than the selection and zoom tools,
// by its name. 1 for a tool with no commit here; else the commit's answer
// (0, or the model's or the drawing's error).
int CommitSrcTool(TSourceImageForm& form, Utensa::ITool* tool,
                  const Utensa::ToolNotification& record);
// The form's commit handler for its tool host:
//   tools->SetCommitHandler(MakeSrcCommitHandler(*this));
ISrcImgFormTools::TCommitHandler MakeSrcCommitHandler(TSourceImageForm& form);

int OnOpticalAxisToolDone(TSourceImageForm& form, const Utensa::ToolNotification& record);
// The placing commits keep each point's precision as `tool` took it (see
// ISrcImgFormTools::TakenPointPrecision); without a tool, as placed now.
int OnCadenteToolDone(TSourceImageForm& form, bool horizontal,
                      const Utensa::ToolNotification& record, const Utensa::ITool* tool = nullptr);
int OnGCPointToolDone(TSourceImageForm& form, const Utensa::ToolNotification& record);
int OnDistMarkerToolDone(TSourceImageForm& form, const Utensa::ToolNotification& record,
                         const Utensa::ITool* tool = nullptr);
int OnVectorToolDone(TSourceImageForm& form, const Utensa::ToolNotification& record);

// ---- shared by the commits and the drags

// The program's source-image undo handler bound to this window (bound
// here when another window or none was), or null without an undo root.
ISrcImg_UndoRedo_Handler* SrcUndoFor(TSourceImageForm& form);

// The display list rebuilt from the drawing, a repaint and, with
// `selection`, the selection's properties shown again.
void RefreshSrcForm(TSourceImageForm& form, bool selection = true);

// The entity's place in the drawing; the no-entity index when unknown.
std::uint32_t EntityIndexOf(Dravio::ICADDrawing* drawing, Dravio::ICADEntity* entity);

// A new object of the image with its entity and its undo record of an
// addition: the record gets ID -1 and a new code, is added, its entity is
// appended; when the entity cannot be made the object is deleted again.
// 0, or the failing call's answer (nothing is then left behind). The
// object's points take the precisions given (none: not known).
unsigned AddSrcObject(TSourceImageForm& form, VelumoLib::VelumoSrcCadente& record,
                      const TPointPrecisions& placed = {});
unsigned AddSrcObject(TSourceImageForm& form, VelumoLib::VelumoSrcGCPoint& record,
                      const TPointPrecisions& placed = {});
unsigned AddSrcObject(TSourceImageForm& form, VelumoLib::VelumoSrcDistortionMarker& record,
                      const TPointPrecisions& placed = {});

// One undo step around several records; closed on every path, and dropped
// when nothing was stored in it.
class TSrcUndoGroup {
 public:
  explicit TSrcUndoGroup(ISrcImg_UndoRedo_Handler* handler);
  ~TSrcUndoGroup();
  TSrcUndoGroup(const TSrcUndoGroup&) = delete;
  TSrcUndoGroup& operator=(const TSrcUndoGroup&) = delete;

 private:
  ISrcImg_UndoRedo_Handler* handler_;
};

}  // namespace velumo
