/*
 * Sets up the grip search for two windows, which differ in the reference tools and the last setup
 * flag given to TSnapFriendTool.
 */
#include "velumo/imagewin/handle_mover_tool.h"

namespace velumo {

IVelumoHandleMoverToolImp::IVelumoHandleMoverToolImp(ISnapToolWindow* window, const TSetup& setup)
    : TSnapFriendTool(window, setup) {}

bool IVelumoHandleMoverToolImp::SearchesOnMove(Utensa::ITool* tool) const {
  // Starting at 1 makes a call that succeeds without writing a state count as input in progress.
  std::uint32_t state = 1;
  return tool && tool->GetInputState(&state) == 0 && state == 0;
}

IVelumoHandleMoverToolImp_RctfImg::IVelumoHandleMoverToolImp_RctfImg(
    ISnapToolWindow* window, const Dravio::CADSnapEnableParms* gripSettings)
    : IVelumoHandleMoverToolImp(window, {gripSettings, true, RctfImgGripReferenceTools(), true}) {}

IVelumoHandleMoverToolImp_SrcImg::IVelumoHandleMoverToolImp_SrcImg(
    ISnapToolWindow* window, const Dravio::CADSnapEnableParms* gripSettings)
    : IVelumoHandleMoverToolImp(window, {gripSettings, true, SrcImgReferenceTools(), false}) {}

}  // namespace velumo
