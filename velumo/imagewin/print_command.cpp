/*
 * Keeps one borrowed pointer to the project window and passes the print command on to it; that
 * window must reset the pointer to null before it goes away.
 */
#include "velumo/imagewin/print_command.h"

#include "velumo/foundation/fenzo_cmd_set.h"

namespace velumo {

namespace {

IImageWindowProject*& Owner() {
  static IImageWindowProject* owner = nullptr;
  return owner;
}

}  // namespace

void SetPrintCommandOwner(IImageWindowProject* owner) {
  Owner() = owner;
}

IImageWindowProject* PrintCommandOwner() {
  return Owner();
}

void IncludePrintCommand(TFenzoCmdSet& enabled) {
  if (IImageWindowProject* owner = Owner(); owner && owner->ProjectOpen())
    enabled.Include(kFilePrintCmd);
}

bool HandlePrintCommand(std::uint16_t id, std::uint32_t srcId, std::uint32_t cmpId) {
  if (id != kFilePrintCmd) return false;
  if (IImageWindowProject* owner = Owner(); owner && owner->ProjectOpen())
    owner->DoCmd_Print(srcId, cmpId);
  // The command counts as handled even when no open project was there to print.
  return true;
}

}  // namespace velumo
