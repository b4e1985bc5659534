/*
 * Gives the shared command pointers their storage, null from program start.
 */
#include "velumo/foundation/command_line.h"

namespace velumo {

Ordix::ICmdProcessor* CmdProcessor = nullptr;
Ordix::ICmdIOTarget* AppCmdIOTarget = nullptr;
Ordix::ICmdContext* AppRootCmdCtx = nullptr;
ICmdLineContexts* CmdLineContexts = nullptr;

}  // namespace velumo
