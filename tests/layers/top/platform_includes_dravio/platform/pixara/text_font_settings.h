#pragma once
#include "dravio/render/draw_target.h"
