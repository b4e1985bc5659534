#pragma once
// Open and save dialogs of the program, with the VCL-style filters of the
// message files ("text|*.a;*.b|..."). Tests install scripted answers, so no
// test blocks on a file dialog.
#include <QString>
#include <functional>

namespace velumo {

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
};

class TFileDialogs {
 public:
  // The chosen path; empty when cancelled.
  using THandler = std::function<QString(const TFileDialogRequest&)>;
  static QString Open(const TFileDialogRequest& request);
  static QString Save(const TFileDialogRequest& request);
  // Null restores the real dialogs. Each answers the handler it replaces.
  static THandler InstallOpen(THandler handler);
  static THandler InstallSave(THandler handler);
};

// "Text|*.a;*.b|..." as a Qt name filter list, "Text (*.a *.b);;...". A text
// that already ends with its patterns in parentheses shows them once.
QString QtNameFilters(const QString& vclFilter);

}  // namespace velumo
