/*
 * Builds the sentences that tell the user what a rewritten image file loses. One function asks
 * what the existing file holds, another reads the record of the newly made file, and both add one
 * sentence per loss found, so an empty list means nothing to report. Numbers are written in the
 * user's locale.
 */
#include "velumo/imagewin/image_loss_texts.h"

#include <string>

#include <QLocale>

#include "velumo/foundation/messages.h"
#include "velumo/imagewin/image_file_write.h"

namespace velumo {

namespace {

// Goes through UTF-16 so that letters outside the narrow character set survive on each platform.
QString NameOf(const std::filesystem::path& file) {
  return QString::fromStdU16String(file.filename().u16string());
}

QString Joined(const std::vector<std::string>& items) {
  QStringList texts;
  for (const std::string& item : items) texts << QString::fromStdString(item);
  return texts.join(QStringLiteral("; "));
}

}  // namespace

QStringList FormatLossTexts(const std::filesystem::path& file) {
  const TFileHolds holds = UncarriedOf(file);
  const QString name = NameOf(file);
  const QLocale locale;
  QStringList texts;
  // A single page is no loss; the text starts at two.
  if (holds.pages > 1)
    texts << FormatMsg(msg::m6292, Text(name), Text(locale.toString(holds.pages)));
  if (holds.pagesBeyond) texts << FormatMsg(msg::m6363, Text(name));
  if (holds.previews > 0)
    texts << FormatMsg(msg::m6362, Text(name), Text(locale.toString(holds.previews)));
  // Up to 8 bits a sample pass silently; 16 is reported.
  if (holds.bitsPerSample > 8)
    texts << FormatMsg(msg::m6293, Text(name), Text(locale.toString(holds.bitsPerSample)));
  return texts;
}

QStringList NewFileLossTexts(const std::filesystem::path& file, const TNewImageFile& made) {
  const QString name = NameOf(file);
  QStringList texts;
  if (made.codedAgain) texts << FormatMsg(msg::m6360, Text(name));
  if (made.inksLost) texts << FormatMsg(msg::m6361, Text(name));
  if (!made.lost.empty()) texts << FormatMsg(msg::m6290, Text(name), Text(Joined(made.lost)));
  if (!made.warnings.empty())
    texts << FormatMsg(msg::m6364, Text(name), Text(Joined(made.warnings)));
  return texts;
}

// The side indexes both tables directly, so it must be 0 to 3. A count of 1 takes the singular
// text; 0 and the rest take the plural.
QString EdgeText(std::int64_t count, int side) {
  static const MsgRef<Text> kMany[] = {msg::m6285, msg::m6286, msg::m6287, msg::m6288};
  static const MsgRef<Text> kOne[] = {msg::m6365, msg::m6366, msg::m6367, msg::m6368};
  const QString n = QLocale().toString(qlonglong(count));
  return FormatMsg(count == 1 ? kOne[side] : kMany[side], Text(n));
}

}  // namespace velumo
