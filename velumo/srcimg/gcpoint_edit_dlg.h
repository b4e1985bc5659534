#pragma once
// Edits one control point of a source image: code, photo position, object
// coordinates, weight and options. For a new point the code list offers the
// points not yet placed; choosing one of them makes the record that point
// (flags bit 2 set on return). Works on the caller's copy of the record.
#include "velumo/imagewin/gcpoint_edit_base.h"
#include "velumolib/project/images.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;

namespace velumo {

using TSrcGCPointEditBase =
    TGCPointEditDlgOf<VelumoLib::IVelumoSrcImage, VelumoLib::VelumoSrcGCPoint,
                      &VelumoLib::VelumoSrcGCPoint::Position>;

class TGCPointEditDlg : public TSrcGCPointEditBase {
  Q_OBJECT
 public:
  TGCPointEditDlg(QWidget* owner, VelumoLib::IVelumoSrcImage* image,
                  VelumoLib::VelumoSrcGCPoint* record, bool newPoint);

 private:
  void FormShow() override;
  void OkBtnClick() override;
  void WeightTrackBarChange();
  void ShowObjectValues() override;

  QGroupBox *weightGroupBox_, *optionsGroupBox_;
  QSlider* weightTrackBar_;
  QLabel* weightLabel_;
  QCheckBox *dontUseInCalcCB_, *dontTxToRImgCB_;
};

}  // namespace velumo
