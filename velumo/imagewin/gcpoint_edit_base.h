#pragma once
// What the control-point edit dialogs of the source and rectified image
// windows share: the code box, which for a point just placed offers the
// image's points that have no position yet (choosing or typing one of their
// codes makes the record that point: its id, flag bit 2 set on return); the
// position on the image and the object coordinates; OK and Cancel; the code
// checks and the numbers read on OK. The derived dialog adds its own
// controls below the coordinates and says what its record keeps besides.
// Works on the caller's copy of the record.
#include <QDialog>
#include <QString>
#include <cstdint>

#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/msg_ref.h"
#include "velumolib/project/image_records.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velumo {

class TCodeComboBox;

class TGCPointEditBase : public QDialog {
 public:
  // The names of the dialog and of the controls whose names differ.
  struct TNames {
    const char* className;
    const char* dialog;
    const char* photoGroup;
    const char *uCaption, *vCaption, *uUnit, *vUnit;
    const char *xCaption, *yCaption, *zCaption, *xUnit, *yUnit, *zUnit;
  };
  // The dialog's texts and refusals.
  struct TTexts {
    MsgRef<> title, codeGroup, codeLabel, photoGroup, uCaption, vCaption;
    MsgRef<> objectGroup, xCaption, yCaption, zCaption;
    // No code, its hint, a code another point has.
    MsgRef<> noCode, codeHint, codeTaken;
    // Numbers that do not read, with their hints.
    MsgRef<> badU, badV, photoHint, badX, badY, badZ, objectHint;
  };

 protected:
  // Flag of a point that has no position on the image yet.
  static constexpr std::uint32_t kNotPlaced = 0x4;

  // The code, position and object coordinates' controls; the derived
  // dialog adds its own into Layout(), then calls AddButtons().
  TGCPointEditBase(QWidget* owner, const TNames& names, const TTexts& texts);

  QVBoxLayout* Layout() const { return layout_; }
  // OK and Cancel at the foot, the code box and OK connected.
  void AddButtons();
  const char* ClassName() const { return names_.className; }
  // The shared captions in the current language.
  void ShowTexts();
  void ClearCodes();
  void AddCode(const char16_t* code);
  // The record's code, of at most maxLength characters, and position.
  void ShowCodeAndPosition(const char16_t* code, int maxLength, double u, double v);
  void ShowCoordinates(double x, double y, double z);
  QString TypedCode() const;
  // No code typed: the box shows the record's code again, and the refusal.
  void RefuseEmptyCode(const char16_t* code);
  // The code of another point.
  void RefuseTakenCode();
  // The five numbers; false after the first that does not read.
  bool ReadCoordinates(double* u, double* v, double* x, double* y, double* z);

  void showEvent(QShowEvent* event) override;
  virtual void FormShow() = 0;
  virtual void ShowObjectValues() = 0;
  virtual void CodeComboBoxClick() = 0;
  virtual void OkBtnClick() = 0;

  QGroupBox *codeGroupBox_, *photoGroupBox_, *objectGroupBox_;
  QLabel* codeLabel_;
  TCodeComboBox* codeComboBox_;
  QLabel *uCaption_, *vCaption_, *uUnit_, *vUnit_;
  QLineEdit *pUEdit_, *pVEdit_;
  QLabel *xCaption_, *yCaption_, *zCaption_, *xUnit_, *yUnit_, *zUnit_;
  QLineEdit *oXEdit_, *oYEdit_, *oZEdit_;
  QPushButton *okBtn_ = nullptr, *cancelButton_ = nullptr;

 private:
  bool ReadNumber(QLineEdit* edit, double* value, MsgRef<> refusal, MsgRef<> hint);

  TNames names_;
  TTexts texts_;
  QVBoxLayout* layout_;
};

// The record side of the dialogs: TImage's control-point list of TRecords,
// whose position on the image is the member Position.
template <class TImage, class TRecord, auto Position>
class TGCPointEditDlgOf : public TGCPointEditBase {
 protected:
  TGCPointEditDlgOf(QWidget* owner, TImage* image, TRecord* record, bool isNew, const TNames& names,
                    const TTexts& texts)
      : TGCPointEditBase(owner, names, texts), image_(image), record_(record), isNew_(isNew) {}

  // The codes offered, the record's code of at most maxCodeLength
  // characters, its position and object values.
  void ShowRecord(int maxCodeLength) {
    ClearCodes();
    if (isNew_ && image_) {
      std::uint32_t count = 0;
      image_->GetGCPointCount(&count);
      for (std::uint32_t i = 0; i < count; ++i) {
        TRecord point{};
        point.Size = sizeof point;
        if (image_->GetGCPoint(i, &point) == 0 && (point.Flags & kNotPlaced)) AddCode(point.Code);
      }
    }
    const auto& at = record_->*Position;
    ShowCodeAndPosition(record_->Code, maxCodeLength, at.x, at.y);
    ShowObjectValues();
  }

  void CodeComboBoxClick() override {
    if (!isNew_) return;
    TRecord point;
    if (!FindByCode(TypedCode(), &point)) return;
    *record_ = point;
    ShowObjectValues();
  }

  // OK's checks: the code, then the numbers. False after a refusal.
  bool ReadRecord() {
    const QString code = TypedCode();
    if (code.isEmpty()) {
      RefuseEmptyCode(record_->Code);
      return false;
    }
    TRecord other;
    if (FindByCode(code, &other) && other.ID != record_->ID) {
      if (isNew_ && (other.Flags & kNotPlaced)) {
        record_->ID = other.ID;
        record_->Flags |= kNotPlaced;
      } else {
        RefuseTakenCode();
        return false;
      }
    }
    StoreCode(code, record_->Code, VelumoLib::kItemCodeChars);
    auto& at = record_->*Position;
    return ReadCoordinates(&at.x, &at.y, &record_->X, &record_->Y, &record_->Z);
  }

  TImage* image_;
  TRecord* record_;
  bool isNew_;

 private:
  // The point with this code; false when none.
  bool FindByCode(const QString& code, TRecord* found) const {
    if (!image_) return false;
    char16_t key[VelumoLib::kItemCodeChars];
    StoreCode(code, key, VelumoLib::kItemCodeChars);
    std::uint32_t index = 0;
    if (image_->IndexOfGCPointByCode(key, &index) != 0) return false;
    *found = {};
    found->Size = sizeof *found;
    return image_->GetGCPoint(index, found) == 0;
  }
};

}  // namespace velumo
