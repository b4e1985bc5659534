#pragma once
// The project window: owns the open project, shows it as a tree with
// thumbnails in the main window's project dock, and runs New, Open, Save,
// Save as, Close and adding source images for the main window's commands.
// Dialogs and message boxes go through seams that tests replace.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/fondix/std_ref.h"
#include "velumo/project/project_tree.h"
#include "velumolib/project/project.h"

class QListWidget;
class QTreeWidget;

namespace velumo {

class TMainForm;
struct TMainFormHooks;
struct TVelumoHooks;

enum class TPrjAnswer { kYes, kNo, kCancel };

struct TProjectFormSeams {
  // A file name to save under; empty when cancelled.
  std::function<QString(const QString& filter, const QString& defExt)> askSaveName;
  // A project to open; empty when cancelled.
  std::function<QString(const QString& filter)> askOpenName;
  // Pictures to add; empty when cancelled.
  std::function<QStringList(const QString& filter)> askImageNames;
  // Shows an error.
  std::function<void(const QString& text)> showError;
  // Shows a note.
  std::function<void(const QString& text)> showInfo;
  // Yes / No / Cancel.
  std::function<TPrjAnswer(const QString& text)> askYesNoCancel;
  // Real dialogs and message boxes.
  static TProjectFormSeams Dialogs();
};

class TProjectForm : public QObject {
  Q_OBJECT
 public:
  explicit TProjectForm(TProjectFormSeams seams = TProjectFormSeams::Dialogs());
  ~TProjectForm() override;

  // Fills the main window's project hooks and builds the panel at the
  // first idle pass (the previous first-idle hook runs after it).
  void Install(TVelumoHooks& hooks);
  void FillHooks(TMainFormHooks& hooks);
  // Puts the tree and the thumbnails into the project dock.
  void Attach(TMainForm& form);

  bool ProjectOpen() const { return bool(project_); }
  VelumoLib::IVelumoProject* Project() const { return project_.get(); }
  bool Modified() const;
  // The work file; empty for a project never saved.
  QString FileName() const { return fileName_; }
  QTreeWidget* Tree() const { return tree_; }
  QListWidget* Thumbs() const { return thumbs_; }

  // Each answers whether it did what it was asked.
  bool DoCmd_New();
  bool DoCmd_Open(const QString& path, int recentIndex);
  bool DoCmd_Save();
  bool DoCmd_SaveAs();
  bool DoCmd_Close();
  bool DoCmd_AddSrcImages();
  // Adds the pictures as source images, without copying; answers how
  // many were added.
  int AddSourceImages(const QStringList& files);
  bool AddSourceImage(const QString& file);
  bool ProcessOnClick(std::uint16_t id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnsureAttached();
  bool SaveUnder(const QString& path);
  bool AskAndSaveAs();
  void SetProject(Fondix::StdRef<VelumoLib::IVelumoProjectImp> project, const QString& file);
  void AddThumbnail(int sourceIndex);
  void RememberRecent(const QString& path);

  TProjectFormSeams seams_;
  Fondix::StdRef<VelumoLib::IVelumoProjectImp> project_;
  QString fileName_;
  TMainForm* form_ = nullptr;
  QWidget* pages_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QListWidget* thumbs_ = nullptr;
  std::unique_ptr<TProjectTree> view_;
};

}  // namespace velumo
