#pragma once
// Draws one entity at a time through a draw target.
#include "platform/fondix/std_interface.h"

namespace Dravio {

class ICADDrawingRenderer : public virtual Fondix::IStdInterface {};

}  // namespace Dravio
