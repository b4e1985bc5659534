/*
 * Constructs the block list, giving it a pointer list that blocks_ then owns.
 */
#include "dravio/model/block_list.h"

#include "platform/tabrex/tabrex.h"

namespace Dravio {

ICADEntityBlockListImp::ICADEntityBlockListImp(ICADDrawing* drawing)
    : drawing_(drawing), blocks_(Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList())) {}

}  // namespace Dravio
