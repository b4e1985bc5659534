#pragma once
// The sheets of a print job on the screen, as the printer will make them:
// the paper's edge, the printable rectangle inside the margins, the raster
// and the vectors. Sheets come in printing order. Print closes it accepted,
// Close rejected.
#include <QDialog>
#include <memory>

#include "velumo/project/print_job.h"
#include "velumo/project/print_sheet_painter.h"
#include "velumo/project/sheet_layout.h"

class QAction;
class QLineEdit;
class QScrollArea;
class QToolBar;

namespace velumo {

class TPrnPreviewForm : public QDialog {
  Q_OBJECT
 public:
  // The job is borrowed for the life of the window.
  TPrnPreviewForm(QWidget* owner, const TImagePrintJob& job);
  ~TPrnPreviewForm() override;

  const TSheetLayout& Layout() const { return *layout_; }
  double Zoom() const { return zoom_; }
  int CurrentSheet() const { return current_; }
  // Paper and printable rectangle in 96-dpi units.
  int PageWidth() const { return pageW_; }
  int PageHeight() const { return pageH_; }
  QLineEdit* PgNumEdit() const { return pgNum_; }
  QWidget* PreviewPaintBox() const { return canvas_; }
  QAction* Action(const char* name) const;

  // The sheet shown, painted at the zoom with its paper edge and margins.
  void PaintPreview(QPainter& painter);

 public slots:
  void PrintBtnClick();
  void FirstPgBtnClick();
  void PrevPgBtnClick();
  void NextPgBtnClick();
  void LastPgBtnClick();
  void ZoomAllBtnClick();
  void FitWidthBtnClick();
  void FitHeightBtnClick();
  void ZoomInBtnClick();
  void ZoomOutBtnClick();
  void BtnCloseClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetScrollRanges();
  void ShowSheet(int index);
  void FitZoom(bool width, bool height);

  const TImagePrintJob* job_;
  std::unique_ptr<TSheetLayout> layout_;
  TPrintContent content_;
  double zoom_ = 0.2;
  int current_ = 0;
  int pageW_ = 0, pageH_ = 0;
  // Margins to the printable rectangle, 96-dpi units.
  double marginL_ = 0, marginT_ = 0, marginR_ = 0, marginB_ = 0;
  QToolBar* toolBar_ = nullptr;
  QLineEdit* pgNum_ = nullptr;
  QScrollArea* box_ = nullptr;
  QWidget* canvas_ = nullptr;
};

}  // namespace velumo
