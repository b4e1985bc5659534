#include "velumo/foundation/messages.h"
