#include "velumolib/export/dxx_out.h"
