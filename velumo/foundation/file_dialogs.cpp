#include "velumo/foundation/file_dialogs.h"

#include <QFileDialog>
#include <QStringList>
#include <utility>

namespace velumo {

QString savePrjFilter;
QString savePrjDefExt;
namespace {

TFileDialogs::THandler& OpenHandler() {
  static TFileDialogs::THandler handler;
  return handler;
}

TFileDialogs::THandler& SaveHandler() {
  static TFileDialogs::THandler handler;
  return handler;
}

QString Run(const TFileDialogRequest& request, bool save) {
  QFileDialog dialog(nullptr, request.title, QString(), QtNameFilters(request.filter));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.defaultExt);
  const QStringList filters = dialog.nameFilters();
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.filterIndex - 1]);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

QString QtNameFilters(const QString& vclFilter) {
  const QStringList parts = vclFilter.split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // A text that already ends with its patterns shows them once, with the
    // spaces Qt reads between patterns.
    QString text = parts[i].trimmed();
    if (text.endsWith(')'))
      if (const qsizetype open = text.lastIndexOf('('); open >= 0) text = text.left(open).trimmed();
    const QString patterns = QString(parts[i + 1]).replace(';', ' ').simplified();
    out << QStringLiteral("%1 (%2)").arg(text, patterns);
  }
  return out.join(QStringLiteral(";;"));
}

QString TFileDialogs::Open(const TFileDialogRequest& request) {
  return OpenHandler() ? OpenHandler()(request) : Run(request, false);
}

QString TFileDialogs::Save(const TFileDialogRequest& request) {
  return SaveHandler() ? SaveHandler()(request) : Run(request, true);
}

TFileDialogs::THandler TFileDialogs::InstallOpen(THandler handler) {
  return std::exchange(OpenHandler(), std::move(handler));
}

TFileDialogs::THandler TFileDialogs::InstallSave(THandler handler) {
  return std::exchange(SaveHandler(), std::move(handler));
}

}  // namespace velumo
