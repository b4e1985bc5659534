/*
 * Shows the framing parameters of a rectification in the user's units and takes them back after
 * checking. The constructor builds the form and calls FormShow itself, so the fields are filled
 * before the dialog is run. OkButtonClick reads all four fields, stops at the first one out of
 * range, and writes to the record only when all have passed, so a refusal never leaves it half
 * changed. InstallFramingParametersDialog registers a function that runs this dialog as the editor
 * of these parameters.
 */
#include "velumo/srcimg/edit_rctf_coeffs_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <numbers>

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {
namespace {

constexpr char kClass[] = "TEditRctfCoeffsDialog";
constexpr double kDefaultMaxDFocMm = 500.0;
constexpr double kMaxAngle = 60.0;
// Text that is not one number counts as a value below every range.
constexpr double kNotANumber = -1e100;

QString Fixed6(double v) {
  // Six decimals are also what OK reads back, so accepting an untouched field can shift an angle
  // by up to half a millionth of a degree.
  char text[64];
  std::snprintf(text, sizeof text, "%0.6f", v);
  return QString::fromLatin1(text);
}

double Read(const QLineEdit* edit) {
  // The substitute fails the lower bound of the angles and of the focal distance alike, so
  // unreadable text gets the same message as a value out of range.
  return ParseRealStrict(edit->text()).value_or(kNotANumber);
}

}  // namespace

TEditRctfCoeffsDialog::TEditRctfCoeffsDialog(QWidget* owner, TFramingParameters* parms)
    : QDialog(owner), parms_(parms) {
  setObjectName(QStringLiteral("EditRctfCoeffsDialog"));
  Varix::TIniFile* ini = AppGlobals ? AppGlobals->IniFile.get() : nullptr;
  // The setting is in millimetres and the member in metres: the default 500 becomes 0.5. The
  // default also serves when there are no globals or no ini file.
  maxDFoc_ =
      (ini ? ini->ReadFloat(u"Fixes", u"MaxDFoc", kDefaultMaxDFocMm) : kDefaultMaxDFocMm) * 0.001;
  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("ParmsGroupBox"));
  auto* grid = new QGridLayout(group);
  const QString deg = "[" + GetMsg(msg::m601) + "]";
  // Builds one line of the form and returns its edit field. The caption and unit are set here
  // once; FormShow does not refresh them.
  auto row = [&](int at, MsgRef<> caption, const char* name, const QString& unit) {
    auto* label = new QLabel(GetMsg(caption), group);
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QLatin1String(name));
    grid->addWidget(label, at, 0);
    grid->addWidget(edit, at, 1);
    grid->addWidget(new QLabel(unit, group), at, 2);
    return edit;
  };
  omega_ = row(0, msg::m1502, "OmegaEdit", deg);
  phi_ = row(1, msg::m1503, "PhiEdit", deg);
  kappa_ = row(2, msg::m1504, "KappaEdit", deg);
  dfoc_ = row(3, msg::m1505, "DFocEdit", "[" + GetMsg(msg::m1515) + "]");
  ok_ = new QPushButton(this);
  ok_->setObjectName(QStringLiteral("OkButton"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
  // OK goes to the checking slot, not straight to accept, so the dialog cannot close as accepted
  // with a value that was not checked.
  connect(ok_, &QPushButton::clicked, this, &TEditRctfCoeffsDialog::OkButtonClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  FormShow();
}

TEditRctfCoeffsDialog::~TEditRctfCoeffsDialog() = default;

void TEditRctfCoeffsDialog::FormShow() {
  VelumoGuard(kClass, "FormShow", [&] {
    setWindowTitle(GetMsg(msg::m1500));
    // The group box is not kept in a member but found by the object name given in the constructor;
    // the two names must stay the same or the title is not set.
    if (auto* group = findChild<QGroupBox*>(QStringLiteral("ParmsGroupBox")))
      group->setTitle(" " + GetMsg(msg::m1501) + " ");
    ok_->setText(GetMsg(msg::m500));
    cancel_->setText(GetMsg(msg::m501));
    if (!parms_) return;
    // An omega of pi / 6 shows as 30.000000 and a focal distance of 0.15 m as 150.000000. Calling
    // this slot again overwrites whatever has been typed.
    const double toDeg = 180.0 / std::numbers::pi;
    omega_->setText(Fixed6(parms_->omega * toDeg));
    phi_->setText(Fixed6(parms_->phi * toDeg));
    kappa_->setText(Fixed6(parms_->kappa * toDeg));
    dfoc_->setText(Fixed6(parms_->focalDist * 1000.0));
  });
}

void TEditRctfCoeffsDialog::OkButtonClick() {
  VelumoGuard(kClass, "OkButtonClick", [&] {
    if (!parms_) return;
    const double omega = Read(omega_), phi = Read(phi_), kappa = Read(kappa_);
    const double dfoc = Read(dfoc_);
    // Each refusal returns from the guarded lambda, so accept is not reached and the dialog stays
    // open with the focus on the offending field.
    auto refuse = [](QLineEdit* edit, const QString& text) {
      TMsgBox::Show(text, TMsgIcon::kCritical);
      edit->setFocus();
    };
    auto angle = [](double v) { return v >= -kMaxAngle && v <= kMaxAngle; };
    if (!angle(omega)) return refuse(omega_, GetMsg(msg::m1506) + "\n\n" + GetMsg(msg::m1507));
    if (!angle(phi)) return refuse(phi_, GetMsg(msg::m1508) + "\n\n" + GetMsg(msg::m1509));
    if (!angle(kappa)) return refuse(kappa_, GetMsg(msg::m1510) + "\n\n" + GetMsg(msg::m1511));
    const double maxMm = maxDFoc_ * 1000.0;
    // Stated as a negated range so that a NaN is refused as well. The extra 0.001 mm absorbs
    // rounding from converting the limit to metres and back; with the default limit 500.001 is
    // about the largest value taken.
    if (!(dfoc >= 1.0 && dfoc <= maxMm + 0.001))
      return refuse(dfoc_, GetMsg(msg::m1512) + "\n\n" + FormatMsg(msg::m1513, maxMm));
    const double toRad = std::numbers::pi / 180.0;
    parms_->omega = omega * toRad;
    parms_->phi = phi * toRad;
    parms_->kappa = kappa * toRad;
    parms_->focalDist = dfoc * 0.001;
    accept();
  });
}

void InstallFramingParametersDialog() {
  // The dialog works directly on the caller's parameters, which change only when this returns
  // true.
  SetFramingParametersEditor([](QWidget* owner, TFramingParameters& parms) {
    TEditRctfCoeffsDialog dialog(owner, &parms);
    return TDialogRunner::Exec(dialog) == QDialog::Accepted;
  });
}

}  // namespace velumo
