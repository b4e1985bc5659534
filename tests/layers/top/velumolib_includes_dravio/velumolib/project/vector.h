#pragma once
#include "dravio/render/text_font_settings.h"
