/*
 * Answers requests for file names, either from an installed handler or from a Qt dialog. Each
 * request passes through the same steps: Started fills in an empty start folder, the handler or
 * Run gives the answer, and Remember stores the answer's folder for the next request of that kind.
 * The handlers and the folders are shared by the whole process, so a change made by one caller
 * shows in the next request of another.
 */
#include "velumo/foundation/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <map>
#include <memory>
#include <utility>

#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/save_file_dialog.h"
#include "velumo/foundation/seams.h"

namespace velumo {

QString savePrjFilter;
QString savePrjDefExt;
namespace {

// The static is built on first use, so a handler can be installed whatever the order in which
// globals are set up. The reference lets InstallOpen swap it in place.
TFileDialogs::THandler& OpenHandler() {
  static TFileDialogs::THandler handler;
  return handler;
}

TFileDialogs::THandler& SaveHandler() {
  static TFileDialogs::THandler handler;
  return handler;
}

// An empty project folder means no open project; a kind without an entry in chosen has no
// remembered folder yet.
struct TFolders {
  QString project;
  std::map<TFileKind, QString> chosen;
};

TFolders& DialogFolders() {
  static TFolders folders;
  return folders;
}

// An empty list means cancelled. The many flag counts only for opening; a save gives one name.
QStringList Run(const TFileDialogRequest& request, bool save, bool many = false) {
  const QString filters = QtNameFilters(request.filter);
  std::unique_ptr<QFileDialog> dialog;
  TSaveFileDialog* saveDialog = nullptr;
  if (save) {
    dialog = std::make_unique<TSaveFileDialog>(request.title, request.folder, filters);
    saveDialog = static_cast<TSaveFileDialog*>(dialog.get());
  } else {
    dialog = std::make_unique<QFileDialog>(nullptr, request.title, request.folder, filters);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(many ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  dialog->setDefaultSuffix(request.defaultExt);
  const QStringList names = dialog->nameFilters();
  // filterIndex counts from 1: with "A|*.a|B|*.b" an index of 2 picks names[1], "B (*.b)". An
  // index outside the list leaves the dialog's own choice.
  if (request.filterIndex >= 1 && request.filterIndex <= names.size())
    dialog->selectNameFilter(names[request.filterIndex - 1]);
  if (!request.fileName.isEmpty()) dialog->selectFile(request.fileName);
  if (TDialogRunner::Exec(*dialog) != QDialog::Accepted) return {};
  // The save dialog's file is the name typed, not Qt's reading of it.
  if (saveDialog) return {saveDialog->ChosenFile()};
  return dialog->selectedFiles();
}

}  // namespace

QString QtNameFilters(const QString& vclFilter) {
  const QStringList parts = vclFilter.split('|');
  QStringList out;
  // Texts and patterns come in pairs; a last text without patterns is dropped, and an empty filter
  // gives an empty result. "Images (*.png;*.jpg)|*.png;*.jpg" is cut to "Images" and comes out as
  // "Images (*.png *.jpg)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // A text that already ends with its patterns shows them once, with the
    // spaces Qt reads between patterns.
    QString text = parts[i].trimmed();
    if (text.endsWith(')'))
      if (const qsizetype open = text.lastIndexOf('('); open >= 0) text = text.left(open).trimmed();
    const QString patterns = QString(parts[i + 1]).replace(';', ' ').simplified();
    // Both arguments go in with one call, so a "%1" or "%2" inside the text is not replaced in
    // turn.
    out << QStringLiteral("%1 (%2)").arg(text, patterns);
  }
  return out.join(QStringLiteral(";;"));
}

QString TFileDialogs::StartFolder(TFileKind kind) {
  const TFolders& f = DialogFolders();
  // Projects are looked for beside the open one first.
  if (kind == TFileKind::kProject && !f.project.isEmpty()) return f.project;
  // With a project in /w/a and images last chosen from /pics, images start in /pics and tables,
  // not yet chosen, in /w/a.
  if (const auto it = f.chosen.find(kind); it != f.chosen.end()) return it->second;
  return f.project.isEmpty() ? QDir::homePath() : f.project;
}

void TFileDialogs::SetProjectFile(const QString& workFile) {
  TFolders& f = DialogFolders();
  const QString folder =
      workFile.isEmpty() ? QString() : QFileInfo(AbsoluteFileName(workFile)).absolutePath();
  // Saving the project under another name in the same folder changes nothing, so the other kinds
  // keep their chosen folders.
  if (folder == f.project) return;
  f.project = folder;
  // The other kinds start again from the new project's folder.
  std::erase_if(f.chosen, [](const auto& entry) { return entry.first != TFileKind::kProject; });
}

// An empty name, the answer of a cancelled dialog, leaves the remembered folder alone, so callers
// need not test for it first.
void TFileDialogs::Remember(TFileKind kind, const QString& file) {
  if (kind != TFileKind::kOther && !file.isEmpty())
    DialogFolders().chosen[kind] = QFileInfo(AbsoluteFileName(file)).absolutePath();
}

namespace {

// The request, starting in its kind's folder when it names none.
TFileDialogRequest Started(const TFileDialogRequest& request) {
  TFileDialogRequest r = request;
  if (r.folder.isEmpty()) r.folder = TFileDialogs::StartFolder(r.kind);
  return r;
}

QString Ask(const TFileDialogRequest& request, bool save) {
  const TFileDialogRequest r = Started(request);
  const TFileDialogs::THandler& handler = save ? SaveHandler() : OpenHandler();
  // value(0) turns the empty list of a cancelled dialog into an empty string.
  const QString file = handler ? handler(r) : Run(r, save).value(0);
  TFileDialogs::Remember(r.kind, file);
  return file;
}

}  // namespace

QString TFileDialogs::Open(const TFileDialogRequest& request) {
  return Ask(request, false);
}

QString TFileDialogs::Save(const TFileDialogRequest& request) {
  return Ask(request, true);
}

QStringList TFileDialogs::OpenFiles(const TFileDialogRequest& request) {
  const TFileDialogRequest r = Started(request);
  QStringList files;
  if (const THandler& handler = OpenHandler()) {
    if (const QString file = handler(r); !file.isEmpty()) files << file;
  } else {
    files = Run(r, false, true);
  }
  // Only the first file sets the folder for the kind; on an empty list value(0) gives an empty
  // name, which Remember ignores.
  Remember(r.kind, files.value(0));
  return files;
}

// Installing the answered handler again brings back the earlier state, so installs can be nested.
TFileDialogs::THandler TFileDialogs::InstallOpen(THandler handler) {
  return std::exchange(OpenHandler(), std::move(handler));
}

TFileDialogs::THandler TFileDialogs::InstallSave(THandler handler) {
  return std::exchange(SaveHandler(), std::move(handler));
}

}  // namespace velumo
