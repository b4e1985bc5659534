/*
 * Builds the two scanner dialogs and keeps the name of the chosen device in the program's
 * settings. The device dialog preselects the stored name, but accepting it stores nothing: the
 * caller takes Selected and hands it to SetChosenScanner. The scan dialog likewise only holds the
 * values entered, for the caller to read.
 */
#include "velumo/project/scan_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/messages.h"

namespace velumo {

namespace {

constexpr char16_t kSection[] = u"Scanner";
constexpr char16_t kKey[] = u"Device";
constexpr int kDefaultDpi = 300;

}  // namespace

// Without the program's globals or settings file the answer is empty, just as when no device was
// stored.
QString ChosenScanner() {
  Varix::TIniFile* ini = AppGlobals ? AppGlobals->IniFile.get() : nullptr;
  return ini ? QString::fromStdU16String(ini->ReadString(kSection, kKey, u"")) : QString();
}

void SetChosenScanner(const QString& name) {
  if (Varix::TIniFile* ini = AppGlobals ? AppGlobals->IniFile.get() : nullptr)
    ini->WriteString(kSection, kKey, name.toStdU16String());
}

TScanSourceDlg::TScanSourceDlg(QWidget* owner, const std::vector<Sanex::TDeviceInfo>& devices)
    : QDialog(owner) {
  setObjectName(QStringLiteral("ScanSourceDlg"));
  setWindowTitle(GetMsg(msg::m4521));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("DeviceList"));
  const QString chosen = ChosenScanner();
  for (const Sanex::TDeviceInfo& d : devices) {
    // The label is for reading, such as "Maker Model (dev:1)"; the role data holds the bare
    // "dev:1", which is what gets stored and compared.
    auto* item = new QListWidgetItem(
        QString::fromStdString(d.vendor + " " + d.model + " (" + d.name + ")"), list_);
    item->setData(Qt::UserRole, QString::fromStdString(d.name));
    if (item->data(Qt::UserRole).toString() == chosen) list_->setCurrentItem(item);
  }
  // When the stored device is not in the list, the first one is preselected.
  if (!list_->currentItem() && list_->count() > 0) list_->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setEnabled(list_->count() > 0);
  buttons->button(QDialogButtonBox::Cancel)->setText(GetMsg(msg::m501));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The signal comes only with an item, so an empty list, whose OK button is disabled, cannot be
  // accepted this way either.
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(GetMsg(msg::m4522), this));
  layout->addWidget(list_);
  layout->addWidget(buttons);
}

QString TScanSourceDlg::Selected() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(Qt::UserRole).toString() : QString();
}

TScanDlg::TScanDlg(QWidget* owner, const QString& device) : QDialog(owner) {
  setObjectName(QStringLiteral("ScanDlg"));
  setWindowTitle(GetMsg(msg::m4523));
  resolution_ = new QSpinBox(this);
  resolution_->setObjectName(QStringLiteral("ResolutionEdit"));
  // The range has to be set before the value: a new spin box ends at 99 and would cut 300 down to
  // that.
  resolution_->setRange(25, 4800);
  resolution_->setValue(kDefaultDpi);
  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("ModeCombo"));
  // The visible text is translated while the data keeps the fixed word that ModeName returns. The
  // first entry added becomes the current one, so colour is the default.
  mode_->addItem(GetMsg(msg::m4524), QStringLiteral("Color"));
  mode_->addItem(GetMsg(msg::m4525), QStringLiteral("Gray"));
  auto* form = new QFormLayout;
  form->addRow(GetMsg(msg::m4526), new QLabel(device, this));
  form->addRow(GetMsg(msg::m4527), resolution_);
  form->addRow(GetMsg(msg::m4528), mode_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  scan_ = buttons->button(QDialogButtonBox::Ok);
  // Only the text changes; the button keeps its OK role and still triggers accepted.
  scan_->setText(GetMsg(msg::m4529));
  buttons->button(QDialogButtonBox::Cancel)->setText(GetMsg(msg::m501));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

std::string TScanDlg::ModeName() const {
  return mode_->currentData().toString().toStdString();
}

}  // namespace velumo
