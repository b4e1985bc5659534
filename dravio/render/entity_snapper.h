#pragma once
// Snap routines of single entities for the drawing's snap search.
#include "platform/fondix/std_interface.h"

namespace Dravio {

struct CADFindSnapParms;

class ICADEntitySnapper : public virtual Fondix::IStdInterface {};

}  // namespace Dravio
