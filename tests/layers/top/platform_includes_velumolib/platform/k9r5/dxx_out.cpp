#include "velumolib/project/vectors.h"
