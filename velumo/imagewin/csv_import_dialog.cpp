/*
 * Lets the user say how the columns of a CSV file are to be read: the separator, the header lines
 * to skip and the kind of each field. FormCreate fills the boxes, taking separator and line count
 * from the CSV manager; a predefined layout sets all the field boxes at once, and OK writes the
 * choices back to the manager. In the separator and field boxes an item's position is its index in
 * the constant tables, so lists and tables must keep the same order.
 */
#include "velumo/imagewin/csv_import_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>

#include "platform/colvex/csv_manager.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/csv_point_list.h"

namespace velumo {
namespace {

constexpr char kClass[] = "TCSVImportDialog";
constexpr char16_t kSeparators[] = {u',', u';', u'|', u'\t', u' '};

// Value type and tag of each field kind: ignore, code, X, Y, Z.
constexpr Colvex::CSVFIELDDEF kKinds[] = {{Colvex::kValueIgnore, 0},
                                          {Colvex::kValueText, kCsvTagCode},
                                          {Colvex::kValueNumber, kCsvTagX},
                                          {Colvex::kValueNumber, kCsvTagY},
                                          {Colvex::kValueNumber, kCsvTagZ}};
constexpr int kKindCount = int(std::size(kKinds));

// A whole number at the start of the trimmed text.
bool LeadingWhole(const QString& text, long long* value) {
  const QString t = text.trimmed();
  int i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const int digits = i;
  long long v = 0;
  while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
    // The cap leaves room for another digit without overflow and is still far above UINT_MAX, so
    // OkBtnClick refuses an overlong number.
    v = std::min<long long>(v * 10 + (t[i].unicode() - '0'), LLONG_MAX / 100);
    ++i;
  }
  // A lone sign or a text without leading digits fails with the value untouched, while 12abc gives
  // 12.
  if (i == digits) return false;
  *value = negative ? -v : v;
  return true;
}

}  // namespace

TCSVImportDialog::TCSVImportDialog(QWidget* owner, Colvex::CColvexMgr* csv)
    : QDialog(owner), csv_(csv) {
  setObjectName(QStringLiteral("CSVImportDialog"));
  setWindowTitle(GetMsg(msg::m22200));
  auto* grid = new QGridLayout(this);
  auto label = [this](MsgRef<> text, const char* name) {
    auto* l = new QLabel(GetMsg(text), this);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  sep_ = new QComboBox(this);
  sep_->setObjectName(QStringLiteral("SepCB"));
  rows_ = new QLineEdit(this);
  rows_->setObjectName(QStringLiteral("NoRowsToSkipEdit"));
  grid->addWidget(label(msg::m22201, "SepLabel"), 0, 0);
  grid->addWidget(sep_, 0, 1);
  grid->addWidget(label(msg::m22202, "NoRowsLabel"), 1, 0);
  grid->addWidget(rows_, 1, 1);
  grid->addWidget(label(msg::m22203, "FieldsLabel"), 2, 0, 1, 2);
  // Fields take the rows from 3 on and the layout box sits in row 11, so at most eight fit.
  for (int i = 0; i < kCsvImportFields; ++i) {
    auto* l = new QLabel(GetMsg(msg::FromRange(22204, std::uint32_t(i))), this);
    l->setObjectName(QStringLiteral("F%1Label").arg(i + 1));
    fields_[std::size_t(i)] = new QComboBox(this);
    fields_[std::size_t(i)]->setObjectName(QStringLiteral("F%1CB").arg(i + 1));
    grid->addWidget(l, 3 + i, 0);
    grid->addWidget(fields_[std::size_t(i)], 3 + i, 1);
  }
  predef_ = new QComboBox(this);
  predef_->setObjectName(QStringLiteral("PredefCB"));
  grid->addWidget(label(msg::m22218, "RecallPredefLabel"), 11, 0);
  grid->addWidget(predef_, 11, 1);
  ok_ = new QPushButton(GetMsg(msg::m500), this);
  ok_->setObjectName(QStringLiteral("OkBtn"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(GetMsg(msg::m501), this);
  cancel_->setObjectName(QStringLiteral("CancelBtn"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  grid->addLayout(buttons, 12, 0, 1, 2);
  // Runs before the connections below, so that filling the boxes sets off no handler.
  FormCreate();
  connect(predef_, &QComboBox::currentIndexChanged, this, &TCSVImportDialog::PredefCBChange);
  connect(ok_, &QPushButton::clicked, this, &TCSVImportDialog::OkBtnClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

TCSVImportDialog::~TCSVImportDialog() = default;

void TCSVImportDialog::FormCreate() {
  VelumoGuard(kClass, "FormCreate", [&] {
    sep_->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("|"),
                    GetMsg(msg::m22245), GetMsg(msg::m22246)});
    for (QComboBox* f : fields_)
      for (int k = 0; k < kKindCount; ++k)
        f->addItem(GetMsg(msg::FromRange(22213, std::uint32_t(k))));
    for (std::uint32_t k = 0; k <= 16; ++k) predef_->addItem(GetMsg(msg::FromRange(22219, k)));
    // A separator that is not in the table falls back to the first, the comma.
    int sep = 0;
    const char16_t current = csv_ ? csv_->GetSeparator() : u',';
    for (int i = 0; i < int(std::size(kSeparators)); ++i)
      if (kSeparators[i] == current) sep = i;
    sep_->setCurrentIndex(sep);
    rows_->setText(QString::number(csv_ ? csv_->GetHeaderLinesCount() : 0u));
    for (QComboBox* f : fields_) f->setCurrentIndex(0);
    predef_->setCurrentIndex(0);
  });
}

void TCSVImportDialog::PredefCBChange() {
  VelumoGuard(kClass, "PredefCBChange", [&] {
    const int item = predef_->currentIndex();
    // Item 0 is no layout and leaves the field boxes as they are.
    if (item <= 0) return;
    const QString layout = predef_->itemText(item);
    const QString letters = GetMsg(msg::m22212);
    // Letters stand at even positions with a comma between them. A layout of the form a,b,c has
    // two commas, so count is 3, the letters are at 0, 2 and 4, and the fields from the fourth on
    // are set to ignore. A letter's place in the letters text is its kind number.
    const int count = int(layout.count(QLatin1Char(','))) + 1;
    for (int i = 0; i < kCsvImportFields; ++i) {
      int kind = 0;
      // A letter the list does not know, or a layout too short, means
      // "ignore".
      if (i < count && 2 * i < layout.size()) {
        const int at = letters.indexOf(layout[2 * i]);
        if (at >= 0 && at < kKindCount) kind = at;
      }
      fields_[std::size_t(i)]->setCurrentIndex(kind);
    }
  });
}

void TCSVImportDialog::OkBtnClick() {
  VelumoGuard(kClass, "OkBtnClick", [&] {
    // With no manager OK does nothing and the dialog stays open.
    if (!csv_) return;
    auto refuse = [](MsgRef<> first, MsgRef<> second) {
      TMsgBox::Show(GetMsg(first) + "\n" + GetMsg(second), TMsgIcon::kCritical);
    };
    const int sep = sep_->currentIndex();
    csv_->SetSeparator(kSeparators[sep >= 0 && sep < int(std::size(kSeparators)) ? sep : 0], true);
    long long skip = -1;
    if (!LeadingWhole(rows_->text(), &skip) || skip < 0 || skip > UINT_MAX) {
      refuse(msg::m22236, msg::m22237);
      rows_->setFocus();
      return;
    }
    csv_->SetHeaderLinesCount(unsigned(skip));
    // Definitions left by an earlier, refused OK are dropped here, before this attempt adds its
    // own.
    csv_->ClearFieldDefs();
    int counts[kKindCount] = {};
    for (QComboBox* f : fields_) {
      int kind = f->currentIndex();
      if (kind < 0 || kind >= kKindCount) kind = 0;
      // Ignored fields are added too, so that each definition keeps the position of its box.
      csv_->AddFieldDef(kKinds[kind]);
      ++counts[kind];
    }
    if (counts[0] == kCsvImportFields) return refuse(msg::m22239, msg::m22240);
    // Starts at 1 because several fields may be ignored.
    for (int k = 1; k < kKindCount; ++k)
      if (counts[k] > 1) return refuse(msg::m22241, msg::m22242);
    // No count is above 1 by now, so this finds a missing X or Y; code and Z may be left out.
    if (counts[2] != 1 || counts[3] != 1) return refuse(msg::m22243, msg::m22244);
    accept();
  });
}

}  // namespace velumo
