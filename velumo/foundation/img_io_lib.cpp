/*
 * Keeps one shared expert: starting again leaves the existing one in place, and stopping empties
 * the pointer before releasing its single reference.
 */
#include "velumo/foundation/img_io_lib.h"

#include "velumo/foundation/velumo_guard.h"

namespace velumo {

Imarex::IImgIOExpert* ImgIOExpert = nullptr;

void InitImgIOLib() {
  VelumoGuard("TNewMainForm", "InitImgIOLib", [] {
    if (!ImgIOExpert) ImgIOExpert = Rasfil::CreateImgIOExpert();
  });
}

void ShutDownImgIOLib() {
  VelumoGuard("TNewMainForm", "ShutDownImgIOLib", [] {
    if (Imarex::IImgIOExpert* expert = std::exchange(ImgIOExpert, nullptr)) expert->Release();
  });
}

}  // namespace velumo
