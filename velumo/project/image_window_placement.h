#pragma once
// Where an image window opens: in the main window's MDI area, filling it,
// and active; as a window of its own when there is no MDI area.
class QMdiSubWindow;

namespace velumo {

class TFenzoMDIChildForm;

// The frame the form was placed in, or null when it shows on its own.
QMdiSubWindow* ShowImageWindow(TFenzoMDIChildForm& form);

}  // namespace velumo
