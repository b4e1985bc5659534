#include "platform/kartex/types.h"
#include "velumolib/project/vectors.h"
