#pragma once
// The mosaic set-up wizard: the kind of mosaic, two or more rectified
// images in the order they are laid, the quality, placement, border and
// transparency parameters. Finish builds the configured mosaicator into
// the caller's record and closes accepted.
#include <QDialog>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "velumo/project/mosaic_params.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace VelumoLib {
class IVelumoMosaicator;
class IVelumoProject;
}  // namespace VelumoLib

namespace velumo {

class TProjectForm;

class TMosaicSetupDlg : public QDialog {
  Q_OBJECT
 public:
  enum TPage { PG_INTRO, PG_MOSTYPE, PG_SELIMGS, PG_PARAMS, PG_PARAMS2 };

  TMosaicSetupDlg(QWidget* owner, VelumoLib::IVelumoProject* project, TProjectForm* projectForm,
                  MosaicParams* params);
  ~TMosaicSetupDlg() override;

  int Page() const;
  std::uint32_t MosaicKind() const { return kind_; }
  const std::vector<MosaicCandidate>& Candidates() const { return candidates_; }

  QPushButton* PrevBtn() const { return prev_; }
  QPushButton* NextBtn() const { return next_; }
  QPushButton* CancelButton() const { return cancel_; }
  QRadioButton* RegisteredRB() const { return registered_; }
  QRadioButton* GeoReferencedRB() const { return georeferenced_; }
  QListWidget* AllImgsListBox() const { return all_; }
  QListWidget* SelImgsListBox() const { return selected_; }
  QPushButton* AddAllImgsButton() const { return addAll_; }
  QPushButton* AddImgButton() const { return add_; }
  QPushButton* RemoveImgButton() const { return remove_; }
  QPushButton* RemoveAllImgsButton() const { return removeAll_; }
  QComboBox* MaxColorsCB() const { return maxColors_; }
  QComboBox* DigitalMethodCB() const { return digitalMethod_; }
  QComboBox* ImgPosMethodCB() const { return imgPosMethod_; }
  QSlider* CutBorderSzTB() const { return cutBorder_; }
  QSlider* OverlayBorderSzTB() const { return overlayBorder_; }
  QLabel* CutBorderSzLabel() const { return cutBorderLabel_; }
  QLabel* OverlayBorderSzLabel() const { return overlayBorderLabel_; }
  QCheckBox* TranspColorCheckBox() const { return transpCheck_; }
  QPushButton* TranspColorPanel() const { return transpPanel_; }
  // The selection page's note on images left out for too few points.
  QLabel* FewPointsLabel() const { return fewPoints_; }

  // The wizard's last parameters, kept for the rest of the run.
  static void ForgetRememberedParams();

 public slots:
  void NextBtnClick();
  void PrevBtnClick();
  void AllImgsListBoxDblClick();
  void SelImgsListBoxDblClick();
  void AddAllImgsButtonClick();
  void RemoveAllImgsButtonClick();
  void CutBorderSzTBChange();
  void OverlayBorderSzTBChange();
  void TranspColorCheckBoxClick();
  void TranspColorPanelClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildPages();
  void SetPage(int page);
  void MainNotebookPageChanged();
  void CheckPage();
  void SetMosaicKind(std::uint32_t kind);
  void FillImageLists();
  QListWidgetItem* MakeItem(int candidate);
  void MoveItem(QListWidget* from, QListWidget* to, QListWidgetItem* item, bool selected);
  void ShowTranspColor();
  // Reads the controls into the record and builds the mosaicator; false
  // (the user told) when an image's pixels cannot be had.
  bool SetupMosaicator();
  // For a mosaic by points: whether the built mosaicator's points link
  // every image; else the user is told why, the mosaicator is freed and
  // the page that can mend it is shown.
  bool PointChainsHold();
  void ShowFewPointImages();

  VelumoLib::IVelumoProject* project_;
  TProjectForm* projectForm_;
  MosaicParams* params_;
  std::uint32_t kind_ = kMosaicByPoints;
  bool haveCandidates_ = false;
  std::vector<MosaicCandidate> candidates_;
  std::uint32_t transpColor_ = 0xFF00FF;

  QStackedWidget* notebook_ = nullptr;
  QPushButton* prev_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QRadioButton* registered_ = nullptr;
  QRadioButton* georeferenced_ = nullptr;
  QListWidget* all_ = nullptr;
  QListWidget* selected_ = nullptr;
  QPushButton* addAll_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* removeAll_ = nullptr;
  QComboBox* maxColors_ = nullptr;
  QComboBox* digitalMethod_ = nullptr;
  QComboBox* imgPosMethod_ = nullptr;
  QSlider* cutBorder_ = nullptr;
  QSlider* overlayBorder_ = nullptr;
  QLabel* cutBorderLabel_ = nullptr;
  QLabel* overlayBorderLabel_ = nullptr;
  QCheckBox* transpCheck_ = nullptr;
  QLabel* transpColorLabel2_ = nullptr;
  QPushButton* transpPanel_ = nullptr;
  QLabel* fewPoints_ = nullptr;
};

// Why a mosaic by points failed for its points, in words: the pair whose
// common points lie on one line, or the image no chain reaches, with the
// points' codes; empty for other causes.
QString MosaicChainRefusalText(VelumoLib::IVelumoMosaicator& mosaicator);

// What the mosaic's parts say of how well their shape is known (the note of
// each rectified image's information), a line a part that has one, each
// headed by the part's file name; empty when none has one.
QString MosaicPartsNote(VelumoLib::IVelumoMosaicator& mosaicator);

}  // namespace velumo
