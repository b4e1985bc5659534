#pragma once
// The residual table of a rectified image's georeference: for every
// control point used in calculations its image position, its known world
// position, both carried through the roto-translation and the residuals,
// then the mean residuals and the counts, as fixed-width text that can be
// saved to a file.
#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "platform/kartex/types.h"

class QPlainTextEdit;
class QPushButton;

namespace Pixara {
class IGfxRotoTrans;
}
namespace VelumoLib {
class IVelumoRectifiedImage;
}

namespace velumo {

// One control point used in calculations: its image position p and known
// world position k, w = p carried to the world and the direct residual
// w - k (world units), i = k carried to the image and the inverse residual
// i - p (pixels).
struct TGeoRefResidualRow {
  QString code;
  Kartex::T_POINT2D image, world, direct, known, back, inverse;
};
struct TGeoRefResiduals {
  std::vector<TGeoRefResidualRow> rows;
  // Means of the residuals' lengths; 0 without a used point.
  double meanDirect = 0, meanInverse = 0;
  std::uint32_t total = 0;  // every control point of the image
  std::uint32_t kind = 0;   // the roto-translation's calculation kind
};
TGeoRefResiduals ComputeGeoRefResiduals(VelumoLib::IVelumoRectifiedImage* image,
                                        Pixara::IGfxRotoTrans* rotoTrans);
// The table's lines.
QStringList GeoRefErrTableLines(const TGeoRefResiduals& residuals);

class TGeoRefErrTableDialog : public QDialog {
  Q_OBJECT
 public:
  // Neither pointer is owned; the roto-translation is the window's.
  TGeoRefErrTableDialog(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                        Pixara::IGfxRotoTrans* rotoTrans);

  QPlainTextEdit* ResRE() const { return text_; }
  QPushButton* SaveAsTextButton() const { return save_; }
  QPushButton* CloseButton() const { return close_; }

 public slots:
  // Saves the table as plain text to a file the user chooses; true when
  // written.
  bool SaveAsTextButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();

  VelumoLib::IVelumoRectifiedImage* image_;
  Pixara::IGfxRotoTrans* rotoTrans_;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace velumo
