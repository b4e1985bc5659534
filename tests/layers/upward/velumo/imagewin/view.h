#pragma once
#include "velumo/shell/main_form.h"
