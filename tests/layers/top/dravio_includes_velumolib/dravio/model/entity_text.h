#pragma once
#include "velumolib/project/vector.h"
