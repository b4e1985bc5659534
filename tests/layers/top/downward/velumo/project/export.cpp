#include "dravio/render/draw_target.h"
#include "platform/kartex/types.h"
#include "velumolib/export/dxx_out.h"
#include "velumolib/project/vectors.h"
