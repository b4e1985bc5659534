/*
 * Rewrites catalogue filter strings for Qt's dialogs, one text and pattern pair at a time.
 */
#include "velumo/project/file_filter.h"

#include <QStringList>

namespace velumo {

QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split('|');
  QStringList out;
  // An unpaired last text is dropped, and an empty filter yields an empty string.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i].trimmed();
    if (text.endsWith(')'))
      if (const qsizetype open = text.lastIndexOf('('); open >= 0)
        text = text.left(open).trimmed();
    const QString patterns = QString(parts[i + 1]).replace(';', ' ').simplified();
    out << QStringLiteral("%1 (%2)").arg(text, patterns);
  }
  return out.join(QStringLiteral(";;"));
}

}  // namespace velumo
