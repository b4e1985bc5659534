#pragma once
// The installed outline font families, listed once for the program's life
// the first time they are asked for.
#include <QStringList>

#include "platform/tt4dev/font_list.h"

namespace velumo {

const TT4Dev::TTTFontList& InstalledFonts();
// The families of the list, each once, in list order.
QStringList InstalledFontFamilies();

}  // namespace velumo
