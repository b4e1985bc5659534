#include "velumo/rctfdimg/form.h"
