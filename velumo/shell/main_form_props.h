#pragma once
// The main window's side of the property linker: the property combos, the
// text tool bar, the selection's counts and the three data grids, shown from
// the current window's record; and the user's choices in the combos and the
// text tool bar written back into that record.
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "velumo/imagewin/data_linker.h"

class QLabel;
class QTableView;

namespace velumo {

class TMainForm;
class TDataTabModel;
class TVectorsTabModel;

class TMainFormPropControls : public QObject, public IPropControls {
  Q_OBJECT
 public:
  TMainFormPropControls(TMainForm& form, IDataLinker& linker);
  ~TMainFormPropControls() override;

  void LockCommands() override { ++locks_; }
  void UnlockCommands() override {
    if (locks_ > 0) --locks_;
  }
  bool Locked() const { return locks_ > 0; }
  void SetColorItem(int item) override;
  void SetLineStyleItem(int item) override;
  void SetLineWidthItem(int item) override;
  void SetLayerCount(int count) override;
  void SetLayerItem(int item) override;
  void SelectFont(const QString& face, const QString& size) override;
  void ClearFont() override;
  void SetText(const QString& text) override;
  void ShowMoreInfos(bool show, int selected, int present, int common) override;
  void ShowGrid(TPropGrid grid, int rows) override;

  // The user changed a property combo (1618 to 1621) or the text tool bar
  // (1601 to 1609): the current record takes the control's value; false
  // without a current window.
  bool ApplyControlChange(std::uint16_t id);
  // Rows recounted and the visible cells read again, after edits and undo.
  void SyncGrids();
  // After a language switch: headings and the item texts.
  void ApplyLanguage();

  QTableView* Grid(TPropGrid grid) const;
  TDataTabModel* Model(TPropGrid grid) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildGrids();
  void BuildMoreInfos();
  void SetupOwnerDrawnCombos();
  // A row chosen with the keys held: Shift or Alt edits the drawing's
  // selection.
  void RowChosen(int grid, int row, Qt::KeyboardModifiers held);
  bool CurrentRecord(ObjPropsRecord& record) const;

  TMainForm& form_;
  IDataLinker& linker_;
  int locks_ = 0;
  bool syncing_ = false;
  TDataTabModel* models_[3] = {};
  QPointer<QTableView> grids_[3];
  QPointer<QLabel> emptyLabels_[3];
  QPointer<QLabel> moreInfos_;
  // Modifiers of the last key pressed in a grid, for the row change it
  // makes.
  Qt::KeyboardModifiers lastModifiers_;
};

}  // namespace velumo
