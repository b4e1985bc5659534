/*
 * Holds the one maker that gives a window its edit recorder; until a maker is set, the answer is
 * null.
 */
#include "velumo/rctfdimg/rctfd_edit_recorder.h"

namespace velumo {

namespace {
TRctfdEditRecorderMaker& Maker() {
  static TRctfdEditRecorderMaker maker;
  return maker;
}
}  // namespace

void SetRctfdEditRecorderMaker(TRctfdEditRecorderMaker maker) {
  Maker() = std::move(maker);
}

std::unique_ptr<IRctfdEditRecorder> RctfdEditRecorderFor(TRectifiedImageForm& form) {
  return Maker() ? Maker()(form) : nullptr;
}

}  // namespace velumo
