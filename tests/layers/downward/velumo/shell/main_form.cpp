#include "velumo/foundation/messages.h"
#include "velumo/shell/main_form.h"
