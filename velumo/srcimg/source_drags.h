#pragma once
// Commits of the source-image window's drag tools and grip mover: a drag
// moves or copies every selected object by the vector between its two
// points, as one undo step; a grip move changes one object through one of
// its grips and writes one record. The object behind an entity is found by
// the entity's (type, application id) pair and word 0.
#include "platform/utensa/tool_records.h"

namespace velumo {

class TSourceImageForm;

// "_dragmove" (copy false) and "_dragcopy" (copy true); the selection tool
// is active afterwards. Answers 0.
int OnDragToolDone(TSourceImageForm& form, bool copy, const Utensa::ToolNotification& record);
// "_handlemover": the grip's target at the first point, the entity id at
// 108, the grip at 116. A grip its object does not follow changes nothing.
// Answers 0.
int OnHandleMoved(TSourceImageForm& form, const Utensa::ToolNotification& record);

}  // namespace velumo
