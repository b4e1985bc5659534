#pragma once
// The vector-export file dialog: a DXF file and its version. Tests install
// a scripted answer in place of the dialog.
#include <QString>
#include <cstdint>
#include <functional>

namespace velumo {

struct TVectorExportChoice {
  QString file;              // empty when cancelled
  std::uint32_t format = 0;  // the writer's format word
};

class TVectorExportDialog {
 public:
  using THandler = std::function<TVectorExportChoice(
      const QString& title, const QString& proposedName, const QString& folder)>;
  // Offers DXF R12 and DXF 2000 (preselected) with the extension "dxf",
  // starting where vectors were last exported or in the project's folder.
  static TVectorExportChoice Ask(const QString& title, const QString& proposedName);
  // Null restores the real dialog. Answers the handler it replaces.
  static THandler Install(THandler handler);

 private:
  static TVectorExportChoice Run(const QString& title, const QString& proposedName,
                                 const QString& folder);
};

}  // namespace velumo
