/*
 * Keeps one process-wide set of hooks, empty at first and replaced as a whole; without a write
 * hook every file may be written over.
 */
#include "velumo/imagewin/source_tool_hooks.h"

#include <utility>

namespace velumo {
namespace {

TSourceToolHooks& Hooks() {
  static TSourceToolHooks hooks;
  return hooks;
}

}  // namespace

void SetSourceToolHooks(TSourceToolHooks hooks) {
  Hooks() = std::move(hooks);
}

const TSourceToolHooks& SourceToolHooks() {
  return Hooks();
}

bool MayWriteImageFile(VelumoLib::IVelumoImage* image) {
  return !Hooks().mayWriteFile || Hooks().mayWriteFile(image);
}

}  // namespace velumo
