/*
 * Keeps one pointer to the project window, through which image windows enable and run the print
 * command; both act only while a project is open.
 */
#include "velumo/project/print_command.h"

#include "velumo/project/project_form.h"
#include "velumo/shell/fenzo_cmd_set.h"

namespace velumo {

namespace {

TProjectForm*& Owner() {
  static TProjectForm* owner = nullptr;
  return owner;
}

}  // namespace

void SetPrintCommandOwner(TProjectForm* owner) {
  Owner() = owner;
}

TProjectForm* PrintCommandOwner() {
  return Owner();
}

void IncludePrintCommand(TFenzoCmdSet& enabled) {
  if (TProjectForm* owner = Owner(); owner && owner->ProjectOpen()) enabled.Include(kFilePrintCmd);
}

bool HandlePrintCommand(std::uint16_t id, std::uint32_t srcId, std::uint32_t cmpId) {
  if (id != kFilePrintCmd) return false;
  if (TProjectForm* owner = Owner(); owner && owner->ProjectOpen())
    owner->DoCmd_Print(srcId, cmpId);
  // True even when nothing could be printed: it says whose command it was.
  return true;
}

}  // namespace velumo
