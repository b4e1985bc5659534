#pragma once
// Open and save dialogs of the program, with the VCL-style filters of the
// message files ("text|*.a;*.b|..."). Tests install scripted answers, so no
// test blocks on a file dialog.
#include <QString>
#include <QStringList>
#include <functional>

namespace velumo {

// Kinds of file whose dialogs each start where the user last went.
enum class TFileKind {
  kOther,
  kProject,
  kVectors,
  kWorldFile,
  kControlPoints,
  kTable,
  kAreas,
  kImages,
  kPrint
};

// Filter and default extension of the project save dialog, in the current
// language.
extern QString savePrjFilter;
extern QString savePrjDefExt;

struct TFileDialogRequest {
  QString title;
  QString filter;
  int filterIndex = 1;
  QString defaultExt;
  QString fileName = {};  // proposed name; empty for none
  TFileKind kind = TFileKind::kOther;
  QString folder = {};  // where the dialog starts; empty: StartFolder(kind)
};

class TFileDialogs {
 public:
  // Where a dialog for the kind starts: the folder of the last file chosen
  // for it, else the open project's folder, else the home folder; for
  // projects the open one's folder comes first. Only the project kind
  // keeps its chosen folder when another project opens.
  static QString StartFolder(TFileKind kind);
  static void SetProjectFile(const QString& workFile);
  // The chosen file's folder becomes the kind's (not for kOther).
  static void Remember(TFileKind kind, const QString& file);

  // The chosen path; empty when cancelled. The handler gets the request
  // with its start folder filled in.
  using THandler = std::function<QString(const TFileDialogRequest&)>;
  static QString Open(const TFileDialogRequest& request);
  static QString Save(const TFileDialogRequest& request);
  // Several existing files; an installed open handler answers one.
  static QStringList OpenFiles(const TFileDialogRequest& request);
  // Null restores the real dialogs. Each answers the handler it replaces.
  static THandler InstallOpen(THandler handler);
  static THandler InstallSave(THandler handler);
};

// "Text|*.a;*.b|..." as a Qt name filter list, "Text (*.a *.b);;...". A text
// that already ends with its patterns in parentheses shows them once.
QString QtNameFilters(const QString& vclFilter);

}  // namespace velumo
