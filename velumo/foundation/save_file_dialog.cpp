/*
 * Interprets the typed name itself instead of leaving that to QFileDialog. On accept, the raw text
 * of the line edit goes to ResolveTypedSaveName, which sorts it into a file, a folder or a
 * refusal. A folder is opened and a refusal is explained, both with the dialog still open. A file
 * is stored in chosen_ once any overwrite question is answered with yes.
 */
#include "velumo/foundation/save_file_dialog.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"

namespace velumo {

namespace {

// The longest name the folder's file system takes, in bytes.
long MaxNameBytes(const QString& folder) {
  // pathconf answers -1 both on failure and when there is no fixed limit; 255 then stands in.
  const long n = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
  return n > 0 ? n : 255;
}

}  // namespace

TTypedSaveName ResolveTypedSaveName(const QString& folder, const QString& typed,
                                    const QString& defaultSuffix) {
  using TKind = TTypedSaveName::TKind;
  QString name = typed;
  if (name == QStringLiteral("~") || name.startsWith(QStringLiteral("~/")))
    name = QDir::homePath() + name.mid(1);
  // Read from the typed name, because AbsoluteFileName can drop the trailing slash.
  const bool endsAsFolder = name.endsWith(u'/');
  // ".." after a link to a folder leads where the system goes.
  QString path = AbsoluteFileName(QDir(folder).absoluteFilePath(name));
  QFileInfo info(path);
  if (info.isDir()) return {TKind::kFolder, path, {}};
  const QString parent = info.absolutePath();
  if (endsAsFolder || !QFileInfo(parent).isDir())
    return {TKind::kRefused,
            {},
            FormatMsg(msg::m24312, Text(QDir::toNativeSeparators(endsAsFolder ? path : parent)))};
  // With the suffix "txt", "plan" becomes "plan.txt" while "plan.v2" stays. The longer name may be
  // an existing folder, hence the second test.
  if (!defaultSuffix.isEmpty() && info.suffix().isEmpty()) {
    path += u'.' + defaultSuffix;
    info = QFileInfo(path);
    if (info.isDir()) return {TKind::kFolder, path, {}};
  }
  const long maxBytes = MaxNameBytes(parent);
  if (QFile::encodeName(info.fileName()).size() > maxBytes)
    return {TKind::kRefused, {}, FormatMsg(msg::m24313, int(maxBytes))};
  return {TKind::kFile, path, {}};
}

TSaveFileDialog::TSaveFileDialog(const QString& title, const QString& folder,
                                 const QString& qtFilters)
    : QFileDialog(nullptr, title, folder, qtFilters) {
  // The lookup of "fileNameEdit" in accept needs Qt's own widgets; a native dialog has no such
  // child.
  setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
}

void TSaveFileDialog::accept() {
  auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  const QString typed = edit ? edit->text() : QString();
  // A missing line edit also ends here, so edit is not null further down.
  if (typed.isEmpty()) return;
  const TTypedSaveName r = ResolveTypedSaveName(directory().absolutePath(), typed, defaultSuffix());
  switch (r.kind) {
    case TTypedSaveName::TKind::kFolder:
      setDirectory(r.path);
      edit->clear();
      return;
    case TTypedSaveName::TKind::kRefused:
      TMsgBox::Show(r.why, TMsgIcon::kWarning);
      return;
    case TTypedSaveName::TKind::kFile:
      break;
  }
  if (QFileInfo::exists(r.path) && !testOption(QFileDialog::DontConfirmOverwrite) &&
      TMsgBox::Show(FormatMsg(msg::m24314, Text(QFileInfo(r.path).fileName())), TMsgIcon::kWarning,
                    TMsgButtons::kYesNo) != TMsgAnswer::kYes)
    return;
  chosen_ = r.path;
  // Goes past QFileDialog::accept, which would parse the typed text again.
  QDialog::accept();
}

}  // namespace velumo
