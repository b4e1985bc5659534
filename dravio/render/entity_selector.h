#pragma once
// Hit tests of single entities for the drawing's selection.
#include "platform/fondix/std_interface.h"

namespace Dravio {

struct CADSelectParams;

class ICADEntitySelector : public virtual Fondix::IStdInterface {};

}  // namespace Dravio
