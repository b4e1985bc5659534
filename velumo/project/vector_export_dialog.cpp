/*
 * Asks for a DXF file and its version. Ask works out the start folder, takes the answer from the
 * installed handler or else from the real dialog in Run, and reports the chosen file back to the
 * folder memory on both paths.
 */
#include "velumo/project/vector_export_dialog.h"

#include <QStringList>
#include <utility>

#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/save_file_dialog.h"
#include "velumo/foundation/seams.h"
#include "velumolib/export/dxx_out.h"

namespace velumo {

namespace {

TVectorExportDialog::THandler& Handler() {
  static TVectorExportDialog::THandler handler;
  return handler;
}

// Entries in order with their format words. DWG and the later DXF versions
// have no writer on this platform and are not offered.
constexpr std::pair<const char*, std::uint32_t> kEntries[] = {
    {"DXF R12 (*.dxf)", K9R5::kFormatDxfR12},
    {"DXF 2000 (*.dxf)", K9R5::kFormatDxf2000},
};

}  // namespace

TVectorExportChoice TVectorExportDialog::Ask(const QString& title, const QString& proposedName) {
  const QString folder = TFileDialogs::StartFolder(TFileKind::kVectors);
  const TVectorExportChoice choice =
      Handler() ? Handler()(title, proposedName, folder) : Run(title, proposedName, folder);
  TFileDialogs::Remember(TFileKind::kVectors, choice.file);
  return choice;
}

TVectorExportChoice TVectorExportDialog::Run(const QString& title, const QString& proposedName,
                                             const QString& folder) {
  QStringList filters;
  for (const auto& entry : kEntries) filters << QString::fromLatin1(entry.first);
  TSaveFileDialog dialog(title, folder, QString());
  dialog.setNameFilters(filters);
  // The last entry of kEntries is the preselected one, so an entry appended to the table takes
  // over that role.
  dialog.selectNameFilter(filters.back());
  dialog.setDefaultSuffix(QStringLiteral("dxf"));
  dialog.selectFile(proposedName);
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return {};
  TVectorExportChoice choice{dialog.ChosenFile(), 0};
  // The filters were added in table order, so a position in one list is valid in the other. A
  // filter that is not found leaves the format 0.
  const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
  if (index >= 0) choice.format = kEntries[index].second;
  return choice;
}

TVectorExportDialog::THandler TVectorExportDialog::Install(THandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

}  // namespace velumo
