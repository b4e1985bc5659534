#pragma once
// The dialog that describes one image of the project: its editable record
// (code, subject, description, author, date, time, distances), the file's
// format, its EXIF data, how a computed image was made and the framing of
// a georeferenced one. Only the record is written back, and only by OK.
#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/exifra/exif_set.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/rasfil/image_info.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/photo_focal.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidget;

namespace velumo {

class TImgInfoDialog : public QDialog {
  Q_OBJECT
 public:
  // The project and the image stay the caller's; raster is the picture of
  // the window that asks, or null.
  TImgInfoDialog(QWidget* owner, VelumoLib::IVelumoProject* project, VelumoLib::IVelumoImage* image,
                 Imarex::IRasterImage* raster, uint32_t sourceImageId);
  ~TImgInfoDialog() override;

  QTabWidget* Pages() const { return pages_; }
  QTreeWidget* ExifTree() const { return exifTree_; }
  QCheckBox* ShowAllExif() const { return showAll_; }
  const VelumoLib::VelumoImageInfo& Info() const { return info_; }

  void OkBtnClick();
  void PgSetup_EXIF();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void LoadExifInfo();
  void AllPagesSetup();
  void PgSetup_Generale();
  void PgSetup_Formato();
  void PgSetup_Elaborazioni();
  void PgSetup_Scala();
  // The file's information under its stored name, else in the project's
  // folder; the name used is left in `file`.
  bool ReadFileInfo(std::u16string& file, RXL_IMGINFO* info) const;
  std::u16string ImageFile() const;
  // The file of the source image sourceImageId_; none when it has none.
  std::optional<std::u16string> SourceFile() const;
  // The frame the focal distance of the record is for: the source image's,
  // also for an image made from it; false when its file cannot be read.
  bool FocalFrame(VelumoLib::TPhotoFrame* frame) const;
  // A field's error box; the field then takes the focus.
  void Refuse(QWidget* field, uint32_t msgId);
  void BuildForm();

  VelumoLib::IVelumoProject* project_;
  VelumoLib::IVelumoImage* image_;
  Imarex::IRasterImage* raster_;
  uint32_t sourceImageId_;
  VelumoLib::VelumoImageInfo info_{};
  Fondix::StdRef<Exifra::IExifSet> exif_;
  bool busy_ = false;
  bool shown_ = false;

  QTabWidget* pages_ = nullptr;
  QTreeWidget* exifTree_ = nullptr;
  QCheckBox* showAll_ = nullptr;
  QLabel* workLabel2_ = nullptr;
  QLabel* imageLabel2_ = nullptr;
  QLineEdit* code_ = nullptr;
  QLineEdit* subject_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QLineEdit* author_ = nullptr;
  QLineEdit* day_ = nullptr;
  QLineEdit* month_ = nullptr;
  QLineEdit* year_ = nullptr;
  QLineEdit* hour_ = nullptr;
  QLineEdit* minute_ = nullptr;
  QLineEdit* second_ = nullptr;
  QLineEdit* focal_ = nullptr;
  // The focal distance's frame, and the text shown for the stored value:
  // left as it is, the value stays as stored.
  VelumoLib::TPhotoFrame focalFrame_;
  bool focalFrameKnown_ = false;
  QString focalShown_;
  QLineEdit* distance_ = nullptr;
};

}  // namespace velumo
