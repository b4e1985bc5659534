#pragma once
// Commits of the rectified window's transform tools: move, copy, mirror,
// rotate, scale, stretch, align and offset of the selection. Control
// points, known and computed measures and vectors change together with
// their entities, all as one undo step. A control point keeps its ground
// X, Y. Under a georeference the transform is done in space, with the
// tool's points put through the georeference, so that lengths in space
// hold on pixels that are not square: a vector's space points are
// transformed there and the drawing points of what moved are where the
// georeference puts them back; a control point's or measure end's drawing
// point goes to space, is transformed there and comes back. A later
// recalculation from the drawing points then moves nothing. Without a
// georeference the space points equal the drawing points. A computed
// measure is measured again.
#include "platform/utensa/tool_records.h"

namespace velumo {

class TRectifiedImageForm;

// The tool host's commits of "_dragmove", "_dragcopy", "_mirror",
// "_rotate", "_scale", "_stretch", "_align" and "_offset".
void InstallRctfdTransformCommits(TRectifiedImageForm& form);

int OnRctfdDragToolDone(TRectifiedImageForm& form, bool copy,
                        const Utensa::ToolNotification& record);
int OnRctfdMirrorToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnRctfdRotateToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnRctfdScaleToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnRctfdStretchToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnRctfdAlignToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);
int OnRctfdOffsetToolDone(TRectifiedImageForm& form, const Utensa::ToolNotification& record);

}  // namespace velumo
