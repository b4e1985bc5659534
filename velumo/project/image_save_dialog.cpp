/*
 * Asks where to save an image: an installed handler answers if there is one, otherwise a file
 * dialog does.
 */
#include "velumo/project/image_save_dialog.h"

#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/save_file_dialog.h"
#include "velumo/foundation/seams.h"

namespace velumo {
namespace {

// Built on first use, so installing works even during another file's static initialisation.
TImageSaveDialog::THandler& Handler() {
  static TImageSaveDialog::THandler handler;
  return handler;
}

}  // namespace

QString TImageSaveDialog::Ask(const QString& title, const QString& filter, const QString& defExt,
                              const QString& fileName) {
  if (Handler()) return Handler()(title, filter, defExt, fileName);
  TSaveFileDialog dialog(title, QString(), QtNameFilters(filter));
  dialog.setDefaultSuffix(defExt);
  dialog.selectFile(fileName);
  if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return {};
  return dialog.ChosenFile();
}

// Installing the returned handler again undoes the change.
TImageSaveDialog::THandler TImageSaveDialog::Install(THandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

}  // namespace velumo
