#pragma once
// Edits one control point of a rectified image: code, position on the
// image, object coordinates and whether it is used in the calculations.
// For a point just placed the code list offers the image's points that have
// no position yet; choosing or typing one of their codes makes the record
// that point (its id, flag bit 2 set on return). Works on the caller's copy.
#include "velumo/imagewin/gcpoint_edit_base.h"
#include "velumolib/project/images.h"

class QCheckBox;
class QGroupBox;

namespace velumo {

using TRctfdGCPointEditBase =
    TGCPointEditDlgOf<VelumoLib::IVelumoRectifiedImage, VelumoLib::VelumoRctfdGCPoint,
                      &VelumoLib::VelumoRctfdGCPoint::ImagePt>;

class TRctfdGCPointEditDlg : public TRctfdGCPointEditBase {
  Q_OBJECT
 public:
  TRctfdGCPointEditDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                       VelumoLib::VelumoRctfdGCPoint* record, bool isNew);

 private:
  void FormShow() override;
  void OkBtnClick() override;
  void ShowObjectValues() override;

  QGroupBox* optsGroupBox_;
  QCheckBox *dontUseInCalcCB_, *ptRefOfPlaneCB_;
};

}  // namespace velumo
