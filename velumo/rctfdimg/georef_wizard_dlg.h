#pragma once
// The georeferencing wizard of a rectified image: absolute georeferencing
// from the image's control points, scaling from its known measures, or the
// removal of either. It works on the image directly: at creation it takes
// the image's georeference away and keeps it; a successful computation
// installs its result at once; closing with OK keeps what is installed, and
// Cancel (the button, Escape or the close box) puts the kept one back.
#include <QDialog>

#include "platform/fondix/std_ref.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace Imarex {
class IRasterImage;
}
namespace Pixara {
class IGfxRotoTrans;
}
namespace VelumoLib {
class IVelumoRectifiedImage;
}

namespace velumo {

class TGeoRefWizardDlg : public QDialog {
  Q_OBJECT
 public:
  enum TPage {
    PG_MAIN,
    PG_GEOREFBYPT_INTRO,
    PG_GEOREFBTPT_RESOK,
    PG_GEOREFBTPT_RESBAD,
    PG_SCALEBYMS_INTRO,
    PG_SCALEBYMS_RESOK,
    PG_SCALEBYMS_RESBAD,
    PG_REMOVE,
  };

  TGeoRefWizardDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                   Imarex::IRasterImage* raster);
  ~TGeoRefWizardDlg() override;

  int Page() const;
  QStackedWidget* MainNotebook() const { return notebook_; }
  QPushButton* PrevBtn() const { return prev_; }
  QPushButton* NextBtn() const { return next_; }
  QPushButton* CancelButton() const { return cancel_; }
  QRadioButton* Main_Kind_PtAbs() const { return kindPoints_; }
  QRadioButton* Main_Kind_ScaleMs() const { return kindMeasures_; }
  QRadioButton* Main_Kind_RemoveRotoTrans() const { return kindRemove_; }
  // A label of the form by its name, e.g. "GeoRefByPt_DirSQM".
  QLabel* Label(const char* name) const;
  Imarex::IRasterImage* RasterImage() const { return raster_; }

 public slots:
  void NextBtnClick();
  void PrevBtnClick();
  void MainNotebookPageChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way of closing comes here: OK, Cancel, Escape, the close box.
  void done(int result) override;

 private:
  void Build();
  void FormShow();
  void FormClose(int result);
  void UpdateButtons();
  void SetPage(TPage page);
  // Computes by `method` into the image, which holds nothing before; true
  // when the image then has a georeference.
  bool Compute(unsigned method);
  void FillPointFigures(Pixara::IGfxRotoTrans* rotoTrans);
  void FillMeasureFigures(Pixara::IGfxRotoTrans* rotoTrans);

  VelumoLib::IVelumoRectifiedImage* image_;
  Imarex::IRasterImage* raster_;
  Fondix::StdRef<Pixara::IGfxRotoTrans> saved_;
  bool closed_ = false;
  QStackedWidget* notebook_ = nullptr;
  QPushButton* prev_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QRadioButton* kindPoints_ = nullptr;
  QRadioButton* kindMeasures_ = nullptr;
  QRadioButton* kindRemove_ = nullptr;
};

// A number as the wizard shows it: rounded to `precision` significant
// digits and written with `decimals` decimals; exponent form when the
// integer part has more digits than the precision.
QString GeoRefFigureText(double value, int precision = 5, int decimals = 4);

}  // namespace velumo
