#pragma once
// The commands of a source-image window that act on its selection: edit
// the selected plumb lines and control points through their dialogs, and
// delete the selected objects and vectors; each is one undo step.
#include <cstdint>

namespace Dravio {
class ICADEntity;
}

namespace velumo {

class TSourceImageForm;

// Properties (701): one dialog per selected plumb line or control point,
// in selection order; a cancelled dialog ends the walk. A step that
// recorded nothing is dropped.
void EditSelectedSrcObjects(TSourceImageForm& form);
// Delete (206): the selected objects and vectors leave the model and the
// drawing; with everything selected the display list is rebuilt once at
// the end instead of entity by entity.
void DeleteSelectedSrcObjects(TSourceImageForm& form);

// The selection's properties into the main window's property controls:
// the properties for new objects without a selection, else the summary of
// the selection (mixed where the selected objects disagree).
void ShowSrcSelectionProps(TSourceImageForm& form);

// The enumeration callbacks, for the drawing's walks: 1 goes on, 0 stops.
int EditSrcEntityCB(Dravio::ICADEntity* entity, void* context);
int DeleteSrcEntityCB(Dravio::ICADEntity* entity, void* context);

}  // namespace velumo
