#pragma once
// Creates the graphics model's objects by interface id.
#include "platform/fondix/guid.h"

namespace Pixara {

// A new object holding one reference, as the interface asked for (cast the
// answer to it), or null for an unknown interface or without memory.
void* pixaraAllocIntf(const Fondix::Guid& iid);

}  // namespace Pixara
