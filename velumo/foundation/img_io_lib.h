#pragma once
// The image input/output library for the whole run: started once by the
// main window, shared by the project, its window and the image windows,
// stopped at shut-down.
#include "platform/rasfil/img_io_expert.h"

namespace velumo {

// Null before the start, after a failed start and after the stop. Holds
// one reference of its own; users borrow it.
extern Imarex::IImgIOExpert* ImgIOExpert;

// A failed start is silent: later users find no expert and report it.
void InitImgIOLib();
// Releases the expert; a second call does nothing.
void ShutDownImgIOLib();

}  // namespace velumo
