#pragma once
// Opens a document with the desktop's own viewer. Tests install a
// recorder so that nothing is launched.
#include <QString>
#include <functional>

namespace velumo {

class TDesktopOpener {
 public:
  using THandler = std::function<bool(const QString& path)>;
  static bool Open(const QString& path);
  // Null restores the desktop. Answers the handler it replaces.
  static THandler Install(THandler handler);
};

}  // namespace velumo
