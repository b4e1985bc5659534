#pragma once
// The layers dialog: the layer table of a rectified image's vectors, edited
// in place. Every change goes to the model at once and to the window's undo
// as part of one group per opening, which the dialog closes when it goes.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/layer_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace VelumoLib {
class IVelumoLayers;
class IVelumoVectors;
}  // namespace VelumoLib

namespace velumo {

// What the dialog writes on the window's undo stack: one group (begun at the
// first change, ended when the dialog goes) of layer records.
class ILayerUndoWriter {
 public:
  virtual ~ILayerUndoWriter() = default;
  virtual void BeginUndo() = 0;
  virtual void EndUndo() = 0;
  virtual void StoreLayerAdded(std::uint32_t index,
                               const VelumoLib::VelumoLayerSettings& added) = 0;
  virtual void StoreLayerDeleted(std::uint32_t index,
                                 const VelumoLib::VelumoLayerSettings& deleted) = 0;
  virtual void StoreLayerModified(std::uint32_t index, const VelumoLib::VelumoLayerSettings& before,
                                  const VelumoLib::VelumoLayerSettings& after) = 0;
};

inline constexpr std::uint32_t kMaxLayers = 1024;
// Status bits of a layer record.
inline constexpr std::uint32_t kLayerVisible = 0x01, kLayerLocked = 0x04, kLayerPrintable = 0x08,
                               kLayerDeletable = 0x10, kLayerCostEstimating = 0x20;

class TLayersDialog : public QDialog {
  Q_OBJECT
 public:
  // The undo writer may be null: the changes are then not undoable.
  TLayersDialog(QWidget* owner, VelumoLib::IVelumoVectors* vectors, ILayerUndoWriter* undo);
  ~TLayersDialog() override;

  void SetupTexts();
  void FillLayersGrid();
  void EnableControls();
  void ShowLayerDetails(int index);
  // The cost-estimating fields into the layer the details show; always
  // records a step for it. True also without one.
  bool StoreLayerDetails();

  // The user's actions, as the buttons and the grid run them.
  void NewLayerBtnClick();
  void DelLayerBtnClick();
  void MakeCurrLayerBtnClick();
  void CloseBtnClick();
  void LayersGridSelectCell(int column, int row);
  void LayersGridDblClick();
  // The typed name checked and stored; an invalid one is refused with a
  // message and the stored name comes back.
  bool CommitLayerName();

  // The selected layer (-1 without one).
  int SelectedLayer() const;
  QTableWidget* Grid() const { return grid_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  QComboBox* ColorCombo() const { return colorCB_; }
  QComboBox* LineTypeCombo() const { return lTypeCB_; }
  QCheckBox* VisibleBox() const { return visibleCB_; }
  QCheckBox* LockedBox() const { return lockedCB_; }
  QCheckBox* PrintableBox() const { return printableCB_; }
  QCheckBox* CostBox() const { return costCB_; }
  QComboBox* CostItemCombo() const { return voiceCB_; }
  QLineEdit* PriceEdit() const { return priceEdit_; }
  QComboBox* UnitCombo() const { return unitCB_; }
  QPushButton* NewButton() const { return newBtn_; }
  QPushButton* DeleteButton() const { return delBtn_; }
  QPushButton* CurrentButton() const { return currBtn_; }
  QPushButton* CloseButton() const { return closeBtn_; }
  QLabel* CurrentLayerLabel() const { return currName_; }
  QLabel* TotalLabel() const { return totalLabel_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  bool ReadLayer(int index, VelumoLib::VelumoLayerSettings& out) const;
  int LayerCount() const;
  // Writes the layer and records the change in the dialog's group.
  void WriteLayer(int index, const VelumoLib::VelumoLayerSettings& before,
                  const VelumoLib::VelumoLayerSettings& after);
  void OpenGroup();
  void ChangeSelected(const std::function<void(VelumoLib::VelumoLayerSettings&)>& change);
  void RepaintLayerRow(int row);
  void FillRow(int row, const VelumoLib::VelumoLayerSettings& layer);
  void EnableCostFields(bool on);
  void SelectRow(int row);

  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors_;
  Fondix::StdRef<VelumoLib::IVelumoLayers> layers_;
  ILayerUndoWriter* undo_;
  bool filling_ = false;
  // The layer whose details the controls show (-1: none).
  int shownLayer_ = -1;
  bool groupOpen_ = false;
  // A click on the cell that is already current selects it again.
  bool cellJustMoved_ = false;

  QLabel* currLabel_ = nullptr;
  QLabel* currName_ = nullptr;
  QPushButton* newBtn_ = nullptr;
  QPushButton* delBtn_ = nullptr;
  QPushButton* currBtn_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QGroupBox* details_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QLabel* colorLabel_ = nullptr;
  QComboBox* colorCB_ = nullptr;
  QToolButton* colorsDlgBtn_ = nullptr;
  QLabel* lTypeLabel_ = nullptr;
  QComboBox* lTypeCB_ = nullptr;
  QCheckBox* visibleCB_ = nullptr;
  QCheckBox* lockedCB_ = nullptr;
  QCheckBox* printableCB_ = nullptr;
  QCheckBox* costCB_ = nullptr;
  QGroupBox* costGroup_ = nullptr;
  QLabel* voiceLabel_ = nullptr;
  QComboBox* voiceCB_ = nullptr;
  QLabel* priceLabel_ = nullptr;
  QLineEdit* priceEdit_ = nullptr;
  QLabel* unitLabel_ = nullptr;
  QComboBox* unitCB_ = nullptr;
  QLabel* totalLabel_ = nullptr;
  QLabel* shownLabel_ = nullptr;
  QPushButton* closeBtn_ = nullptr;
};

// Price per square metre from its text: one number above 0, else 0.
double ParseLayerPrice(const QString& text);

}  // namespace velumo
