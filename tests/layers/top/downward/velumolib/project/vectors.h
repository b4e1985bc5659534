#pragma once
#include "platform/pixara/gfx_color.h"
