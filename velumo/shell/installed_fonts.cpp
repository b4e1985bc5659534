/*
 * Builds the font list on the first call and hands out that same object afterwards, and reduces it
 * to distinct family names that are not empty.
 */
#include "velumo/shell/installed_fonts.h"

#include <QSet>

namespace velumo {

const TT4Dev::TTTFontList& InstalledFonts() {
  static const TT4Dev::TTTFontList list = [] {
    TT4Dev::TTTFontList l;
    l.Build();
    return l;
  }();
  return list;
}

QStringList InstalledFontFamilies() {
  const TT4Dev::TTTFontList& list = InstalledFonts();
  QStringList out;
  // Used for the membership test alone; the order comes from the list.
  QSet<QString> seen;
  for (std::size_t i = 0; i < list.GetCount(); ++i) {
    TT4Dev::TTFontRecord r{};
    list.GetItem(i, &r);
    const QString family = QString::fromUtf16(r.FaceName);
    if (!family.isEmpty() && !seen.contains(family)) {
      seen.insert(family);
      out << family;
    }
  }
  return out;
}

}  // namespace velumo
