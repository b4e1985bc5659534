#include "velumo/foundation/folders.h"
