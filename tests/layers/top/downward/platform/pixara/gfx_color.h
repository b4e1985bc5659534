#pragma once
#include "platform/kartex/types.h"
