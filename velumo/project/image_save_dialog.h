#pragma once
// The project window's save-image dialog as a seam: the program shows a
// file dialog, tests install an answer.
#include <QString>
#include <functional>

namespace velumo {

class TImageSaveDialog {
 public:
  // title, filter ("text|*.a;*.b|..."), default extension, proposed name;
  // answers the chosen path, empty when cancelled.
  using THandler = std::function<QString(const QString& title, const QString& filter,
                                         const QString& defExt, const QString& fileName)>;
  static QString Ask(const QString& title, const QString& filter, const QString& defExt,
                     const QString& fileName);
  // Null restores the file dialog. Answers the handler it replaces.
  static THandler Install(THandler handler);
};

}  // namespace velumo
