#pragma once
// The handle mover: while "_select" runs and takes no input, finds a grip of
// a selected entity under the cursor and shows it with the snap marker. A
// press on it lets the tool host start "_handlemover" with the grip that
// GetBestHit names, after DropHit.
#include "velumo/imagewin/snap_friend_tool.h"

namespace velumo {

class IVelumoHandleMoverToolImp : public TSnapFriendTool {
 public:
  // Forgets the grip found (the host took it for the grip drag).
  int DropHit() { return Reset(); }

 protected:
  IVelumoHandleMoverToolImp(ISnapToolWindow* window, const TSetup& setup);
  // Only while the active tool has no input in progress.
  bool SearchesOnMove(Utensa::ITool* tool) const override;
};

class IVelumoHandleMoverToolImp_RctfImg : public IVelumoHandleMoverToolImp {
 public:
  IVelumoHandleMoverToolImp_RctfImg(ISnapToolWindow* window,
                                    const Dravio::CADSnapEnableParms* gripSettings);
};

class IVelumoHandleMoverToolImp_SrcImg : public IVelumoHandleMoverToolImp {
 public:
  IVelumoHandleMoverToolImp_SrcImg(ISnapToolWindow* window,
                                   const Dravio::CADSnapEnableParms* gripSettings);
};

}  // namespace velumo
