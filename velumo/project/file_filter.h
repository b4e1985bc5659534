#pragma once
// File-dialog filters: the catalogue keeps them as "text|patterns|text|..."
// with patterns split by ';'; Qt's dialogs take "text (patterns);;...".
#include <QString>

namespace velumo {

// One Qt filter per text and pattern pair. A text that already ends with
// its patterns in parentheses shows them once, with Qt's spaces between.
QString QtFileFilter(const QString& filter);

}  // namespace velumo
