/*
 * Picks the message for a failed write from its error code: first the private metadata code, then
 * the errno values of the generic and system categories, last a general message with the code's
 * own text. A refused permission is looked into on the file itself, so that a read-only file, its
 * folder and a read-only file system get different words.
 */
#include "velumo/foundation/write_failure_text.h"

#include <cerrno>

#include "platform/fondix/real_file.h"
#include "velumo/foundation/messages.h"

namespace velumo {

namespace {

class TMetadataCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "picture metadata"; }
  std::string message(int) const override { return "metadata not carried"; }
};

}  // namespace

std::error_code MetadataNotCarried() {
  // Error categories compare by address, so this one static object is what makes the == in
  // WriteFailureText hold.
  static const TMetadataCategory category;
  return {1, category};
}

QString WriteFailureText(const std::filesystem::path& file, std::error_code why) {
  if (!why) return {};
  if (why == MetadataNotCarried())
    return FormatMsg(msg::m6236, Text(QString::fromStdU16String(file.filename().u16string())));
  const QString folder = QString::fromStdU16String(file.parent_path().u16string());
  if (why.category() == std::generic_category() || why.category() == std::system_category()) {
    switch (why.value()) {
      case EACCES:
      case EPERM:
        // The file itself, not its folder, may be what refuses.
        if (const int refusal = Fondix::WriteRefusal(file); refusal == EACCES)
          return FormatMsg(msg::m6155, Text(QString::fromStdU16String(file.u16string())));
        else if (refusal != EROFS)
          return FormatMsg(msg::m6158, Text(folder));
        // Reached with EROFS alone: permission was refused because of the mount, so the next case
        // has the right words.
        [[fallthrough]];
      case EROFS:
        return FormatMsg(msg::m6153, Text(folder));
      case ENOSPC:
      case EDQUOT:
        return FormatMsg(msg::m6159, Text(folder));
      case ENOENT:
      case ENOTDIR:
        return FormatMsg(msg::m6186, Text(folder));
      case ENAMETOOLONG:
        return FormatMsg(msg::m6260, Text(QString::fromStdU16String(file.filename().u16string())));
      default:
        break;
    }
  }
  return FormatMsg(msg::m6156, Text(QString::fromStdU16String(file.u16string())),
                   Text(QString::fromStdString(why.message())));
}

QString NotAddedText(const QString& heading, const QString& why, unsigned code) {
  // An empty reason leaves out its whole line, and the code follows the heading directly.
  return heading + '\n' + (why.isEmpty() ? QString() : why + '\n') +
         FormatMsg(msg::m4407, int(code));
}

}  // namespace velumo
