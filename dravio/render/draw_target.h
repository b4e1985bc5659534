#pragma once
// The abstract draw target that drawings and renderers draw through.
#include "platform/fondix/std_interface.h"

namespace Dravio {

class ICADDrawTarget : public virtual Fondix::IStdInterface {};

}  // namespace Dravio
