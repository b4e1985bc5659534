#include "velumo/project/vector_export_dialog.h"
