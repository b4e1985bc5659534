#pragma once
// The program's save dialog. The name typed is the one file it names,
// quotes and spaces included, in the folder it names; a name that cannot be
// that file is refused with a message saying why. (Qt's own dialog reads
// quotes as separators of several names and keeps the first.)
#include <QFileDialog>
#include <QString>

namespace velumo {

// What a name typed in a save dialog showing `folder` stands for.
struct TTypedSaveName {
  enum class TKind { kFile, kFolder, kRefused };
  TKind kind = TKind::kRefused;
  QString path;  // the file or the folder, absolute
  QString why;   // the message of a refusal
};
// "~" and "~/" start at the home folder; the default suffix is added, as
// Qt adds it, to a file name without one.
TTypedSaveName ResolveTypedSaveName(const QString& folder, const QString& typed,
                                    const QString& defaultSuffix);

class TSaveFileDialog : public QFileDialog {
 public:
  TSaveFileDialog(const QString& title, const QString& folder, const QString& qtFilters);
  // The file accepted; empty until then.
  QString ChosenFile() const { return chosen_; }

 protected:
  void accept() override;

 private:
  QString chosen_;
};

}  // namespace velumo
