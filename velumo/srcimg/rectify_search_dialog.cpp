/*
 * Keeps the settings of the iterative search within bounds in two places: RepairSearchParms checks
 * what the project already holds and puts defaults in place of bad values, while TRctfParmsDialog
 * lets the user edit them. The project holds radians and metres, the dialog shows degrees and
 * millimetres. The dialog works on a private copy, parms_: ShowParms fills the edits from it,
 * CheckParms reads them back and replaces it only when all values pass, and OkButtonClick then
 * hands it to the project. Both take the upper focal limit from MaxFocalDistanceSetting.
 */
#include "velumo/srcimg/rectify_search_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Millimetres, as the setting is stored; kLeastMaxDFoc below is in metres.
constexpr double kDefaultMaxDFocMm = 2000.0;
constexpr double kLeastMaxDFoc = 2.0;

QString Unit(const QString& text) {
  return QLatin1Char('[') + text + QLatin1Char(']');
}

// Cycles the dialog's list offers at most.
constexpr std::uint32_t kMostCycles = 1500;

// Within [lo, hi] but for the rounding of a value stored in other units;
// false for NaN.
bool Within(double v, double lo, double hi) {
  // Relative to the bound: a limit of 0.001 m gives way by 1e-12 m. Without it a value entered
  // exactly at a limit could fail after its conversion from degrees or millimetres.
  constexpr double kSlack = 1e-9;
  return v >= lo - std::abs(lo) * kSlack && v <= hi + std::abs(hi) * kSlack;
}

}  // namespace

double MaxFocalDistanceSetting() {
  Varix::TIniFile* ini = AppGlobals ? AppGlobals->IniFile.get() : nullptr;
  const double maxDFoc =
      (ini ? ini->ReadFloat(u"Fixes", u"MaxDFoc", kDefaultMaxDFocMm) : kDefaultMaxDFocMm) * 0.001;
  // A NaN fails this test too and ends at the least value. A setting of 1500 is 1.5 m, so 2000 is
  // written back and 2.0 returned.
  if (maxDFoc >= kLeastMaxDFoc) return maxDFoc;
  if (ini) ini->WriteFloat(u"Fixes", u"MaxDFoc", kLeastMaxDFoc * 1000.0);
  return kLeastMaxDFoc;
}

// The checks depend on their order, because later bounds are built from values already settled:
// the step from the window, FocalMax from FocalMin, and FocalStep from the distance between the
// two.
QString RepairSearchParms(VelumoLib::IVelumoProject* project) {
  if (!project) return {};
  VelumoLib::VelumoRctfISearchParms p{}, d{};
  p.Size = d.Size = sizeof p;
  // If either record cannot be read, the project stays as it is and the empty text reads like
  // "nothing reset".
  if (project->GetRctfISearchParms(&p) != 0 || project->GetDefRctfISearchParms(&d) != 0) return {};
  const double maxDFoc = MaxFocalDistanceSetting();
  bool window = false, step = false, focalMin = false, focalMax = false, focalStep = false;
  // In the dialog's order; a setting reset to its default that does not
  // fit an earlier one kept takes that one back to its default too.
  for (double range : {p.OmegaRange, p.FiRange, p.KappaRange})
    window = window || !Within(range, 0.1 * kDegree, 60.00001 * kDegree);
  // One bad angle resets all three, and each takes the default of OmegaRange, because the dialog
  // has a single edit for the three.
  if (window) p.OmegaRange = p.FiRange = p.KappaRange = d.OmegaRange;
  // The three kept ranges may differ, so the step has to fit the smallest.
  const double narrowest = std::min({p.OmegaRange, p.FiRange, p.KappaRange});
  step = !Within(p.AngleStep, 0.009 * kDegree, narrowest);
  if (step) p.AngleStep = d.AngleStep;
  // Reached when a step just reset is wider than the window kept. With a window of 0.5 degrees and
  // a default step of, say, 1 degree, the window goes back to its default as well.
  if (p.AngleStep > narrowest) {
    window = true;
    p.OmegaRange = p.FiRange = p.KappaRange = d.OmegaRange;
  }
  focalMin = !Within(p.FocalMin, 0.001, maxDFoc + 0.00000001);
  if (focalMin) p.FocalMin = d.FocalMin;
  focalMax = !Within(p.FocalMax, p.FocalMin, maxDFoc + 0.00000001);
  if (focalMax) p.FocalMax = d.FocalMax;
  // A default maximum can lie below a minimum that passed its own check: with 0.5 m kept and a
  // default maximum of, say, 0.3 m, the minimum is reset too.
  if (p.FocalMax < p.FocalMin) {
    focalMin = true;
    p.FocalMin = d.FocalMin;
  }
  // The extra 0.00001 m lets equal focal limits pass: with both at 0.05 m a step of up to 0.01 mm
  // is still accepted.
  focalStep = !Within(p.FocalStep, 0.00000099, p.FocalMax - p.FocalMin + 0.00001);
  if (focalStep) p.FocalStep = d.FocalStep;
  // The default step may be too long for a narrow focal range that was kept; then both limits
  // return to their defaults.
  if (p.FocalStep > p.FocalMax - p.FocalMin + 0.00001) {
    focalMin = focalMax = true;
    p.FocalMin = d.FocalMin;
    p.FocalMax = d.FocalMax;
  }
  // FocalSpan is derived from the limits and has to follow them; a stored span is left alone when
  // no focal value was reset.
  if (focalMin || focalMax || focalStep) p.FocalSpan = p.FocalMax - p.FocalMin;
  const bool next = !Within(p.RangeFactor, 0.1, 2.0);
  if (next) p.RangeFactor = d.RangeFactor;
  const bool divisor = !Within(p.StepDivisor, 1.0, 8.0);
  if (divisor) p.StepDivisor = d.StepDivisor;
  // The dialog edits both precisions as one value, so a fault in either resets the pair.
  const bool error =
      !Within(p.FocalPrec, 0.00000001, 0.10001) || !Within(p.AnglePrec, 0.00000001, 0.10001);
  if (error) {
    p.FocalPrec = d.FocalPrec;
    p.AnglePrec = d.AnglePrec;
  }
  // Only an upper bound: 0 is valid and is the first entry of the dialog's list.
  const bool cycles = p.Iterations > kMostCycles;
  if (cycles) p.Iterations = d.Iterations;

  QStringList reset;
  const std::pair<bool, QString> settings[] = {
      {window, GetMsg(msg::m5714)},    {step, GetMsg(msg::m5716)},
      {focalMin, GetMsg(msg::m5718)},  {focalMax, GetMsg(msg::m5720)},
      {focalStep, GetMsg(msg::m5722)}, {next, GetMsg(msg::m5724)},
      {divisor, GetMsg(msg::m5726)},   {error, GetMsg(msg::m5728)},
      {cycles, GetMsg(msg::m5745)},
  };
  for (const auto& [bad, text] : settings)
    if (bad) reset << text;
  if (reset.isEmpty()) return {};
  // Written only when something was reset, so a project with sound settings is not touched.
  project->SetRctfISearchParms(&p);
  return GetMsg(msg::m5744) + QStringLiteral("\n\n") + reset.join(QLatin1Char('\n'));
}

TRctfParmsDialog::TRctfParmsDialog(QWidget* owner, VelumoLib::IVelumoProject* project)
    : QDialog(owner), project_(Fondix::StdRef<VelumoLib::IVelumoProject>::Share(project)) {
  setObjectName(QStringLiteral("RctfParmsDialog"));
  parms_.Size = sizeof parms_;
  // Without a project parms_ stays zero apart from Size.
  if (project_) project_->GetRctfISearchParms(&parms_);
  maxDFoc_ = MaxFocalDistanceSetting();

  struct TRow {
    TField field;
    const char* name;
    QString label;
    QString unit;
  };
  const QString degrees = Unit(GetMsg(msg::m601));
  const QString mm = Unit(GetMsg(msg::m605));
  // The order here sets only the layout, as edits_ is indexed by field. Each TField value needs a
  // row, because ShowParms and CheckParms use every edit without testing for null.
  const TRow rows[] = {
      {kWindow, "AWndEdit", GetMsg(msg::m5702), degrees},
      {kAngleStep, "AStepEdit", GetMsg(msg::m5703), degrees},
      {kFocalMin, "FDMinEdit", GetMsg(msg::m5704), mm},
      {kFocalMax, "FDMaxEdit", GetMsg(msg::m5705), mm},
      {kFocalStep, "FDStepEdit", GetMsg(msg::m5706), mm},
      {kNextWindow, "StepsXWndEdit", GetMsg(msg::m5707), GetMsg(msg::m5708)},
      {kStepDivisor, "StepDivEdit", GetMsg(msg::m5709), QString()},
      {kMaxError, "MaxErrorEdit", GetMsg(msg::m5710), GetMsg(msg::m5711)},
  };
  auto* grid = new QGridLayout(this);
  int row = 0;
  for (const TRow& r : rows) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(r.name));
    edits_[r.field] = edit;
    grid->addWidget(new QLabel(r.label, this), row, 0);
    grid->addWidget(edit, row, 1);
    if (!r.unit.isEmpty()) grid->addWidget(new QLabel(r.unit, this), row, 2);
    ++row;
  }
  maxCycles_ = new QComboBox(this);
  maxCycles_->setObjectName(QStringLiteral("MaxCyclesCombo"));
  grid->addWidget(new QLabel(GetMsg(msg::m5712), this), row, 0);
  grid->addWidget(maxCycles_, row, 1);
  ++row;

  ok_ = new QPushButton(this);
  ok_->setObjectName(QStringLiteral("OkButton"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  restore_ = new QPushButton(this);
  restore_->setObjectName(QStringLiteral("RestoreDefsButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(restore_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  grid->addLayout(buttons, row, 0, 1, 3);

  connect(ok_, &QPushButton::clicked, this, &TRctfParmsDialog::OkButtonClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(restore_, &QPushButton::clicked, this, &TRctfParmsDialog::RestoreDefsButtonClick);
  resize(478, 288);
  // Comes last, since it writes to the edits, the list and the buttons created above.
  ShowParms();
}

TRctfParmsDialog::~TRctfParmsDialog() = default;

void TRctfParmsDialog::showEvent(QShowEvent* event) {
  VelumoGuard("TRctfParmsDialog", "FormShow", [&] { ShowParms(); });
  QDialog::showEvent(event);
}

// Remembers the exact value beside its rounded text for ReadField. A step of 0.123 degrees shows
// as 0.12, and as long as the edit still reads 0.12 the value stays 0.123.
void TRctfParmsDialog::SetField(TField f, double shownValue, const char* format) {
  shownValue_[f] = shownValue;
  shownText_[f] = QString::asprintf(format, shownValue);
  edits_[f]->setText(shownText_[f]);
}

void TRctfParmsDialog::ShowParms() {
  setWindowTitle(GetMsg(msg::m5700));
  ok_->setText(GetMsg(msg::m500));
  cancel_->setText(GetMsg(msg::m501));
  restore_->setText(GetMsg(msg::m5701));
  // Of the three ranges only OmegaRange is shown, and of the two precisions only FocalPrec;
  // CheckParms writes the edited value to all members of each set.
  SetField(kWindow, parms_.OmegaRange / kDegree, "%0.2f");
  SetField(kAngleStep, parms_.AngleStep / kDegree, "%0.2f");
  SetField(kFocalMin, parms_.FocalMin * 1000.0, "%0.2f");
  SetField(kFocalMax, parms_.FocalMax * 1000.0, "%0.2f");
  SetField(kFocalStep, parms_.FocalStep * 1000.0, "%0.4f");
  SetField(kNextWindow, parms_.RangeFactor, "%0.3f");
  SetField(kStepDivisor, parms_.StepDivisor, "%0.3f");
  SetField(kMaxError, parms_.FocalPrec, "%0.5f");
  maxCycles_->clear();
  maxCycles_->addItems(GetMsg(msg::m5713).split(QLatin1Char('\n')));
  // Entries are picked in steps of 100 with the remainder dropped: 500 and 550 both give entry 5.
  // An index past the end of the list selects nothing, which CheckParms takes as 1000 cycles.
  const int index = parms_.Iterations == 0 ? 0 : static_cast<int>(parms_.Iterations / 100);
  maxCycles_->setCurrentIndex(index < maxCycles_->count() ? index : -1);
}

// An untouched field keeps the value it showed; typed text is read as a
// single-precision number, and text that is not one number reads below
// every range.
double TRctfParmsDialog::ReadField(TField f) const {
  const QString text = edits_[f]->text();
  // Compared as text, so a field changed and then typed back to what it showed counts as
  // untouched.
  if (text == shownText_[f]) return shownValue_[f];
  const auto value = ParseRealStrict(text);
  // Minus infinity fails every lower bound, so CheckParms refuses such text with its ordinary
  // range message.
  if (!value) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(static_cast<float>(*value));
}

// Works in the units shown and stops at the first bad field, leaving parms_ unchanged. The
// conditions are written as negated ranges so that a NaN, which fails every comparison, is
// refused.
bool TRctfParmsDialog::CheckParms() {
  const double window = ReadField(kWindow);
  const double step = ReadField(kAngleStep);
  const double focalMin = ReadField(kFocalMin);
  const double focalMax = ReadField(kFocalMax);
  const double focalStep = ReadField(kFocalStep);
  const double nextWindow = ReadField(kNextWindow);
  const double divisor = ReadField(kStepDivisor);
  const double maxError = ReadField(kMaxError);
  const double maxDFocMm = maxDFoc_ * 1000.0;
  // Returns false so that a check can report, move the focus and leave in one statement.
  auto refuse = [this](TField f, const QString& first, const QString& second) {
    TMsgBox::Show(first + QStringLiteral("\n\n") + second, TMsgIcon::kCritical);
    edits_[f]->setFocus();
    return false;
  };
  if (!(window >= 0.1 && window <= 60.00001))
    return refuse(kWindow, GetMsg(msg::m5714), GetMsg(msg::m5715));
  if (!(step >= 0.009 && step * kDegree <= window * kDegree))
    return refuse(kAngleStep, GetMsg(msg::m5716), FormatMsg(msg::m5717, window));
  if (!(focalMin >= 1.0 && focalMin <= maxDFocMm + 0.00001))
    return refuse(kFocalMin, GetMsg(msg::m5718), FormatMsg(msg::m5719, maxDFocMm));
  if (!(focalMax >= focalMin && focalMax * 0.001 <= maxDFoc_ + 0.00001))
    return refuse(kFocalMax, GetMsg(msg::m5720), FormatMsg(msg::m5721, focalMin, maxDFocMm));
  // With limits of 50 and 60 mm the step may reach 10.01 mm.
  if (!(focalStep >= 0.00099 && focalStep * 0.001 <= (focalMax - focalMin) * 0.001 + 0.00001))
    return refuse(kFocalStep, GetMsg(msg::m5722), FormatMsg(msg::m5723, focalMax - focalMin));
  if (!(nextWindow >= 0.1 && nextWindow <= 2.0))
    return refuse(kNextWindow, GetMsg(msg::m5724), GetMsg(msg::m5725));
  if (!(divisor >= 1.0 && divisor <= 8.0))
    return refuse(kStepDivisor, GetMsg(msg::m5726), GetMsg(msg::m5727));
  if (!(maxError >= 0.00000001 && maxError <= 0.10001))
    return refuse(kMaxError, GetMsg(msg::m5728), GetMsg(msg::m5729));

  // Entry 0 means 0 cycles; for another entry the number is read from its text. No selection, or
  // text that is not a valid count, gives 1000.
  std::uint32_t cycles = 0;
  if (maxCycles_->currentIndex() != 0) {
    cycles = 1000;
    const auto n = ParseIntStrict(maxCycles_->currentText());
    if (maxCycles_->currentIndex() > 0 && n && *n >= 0 && *n <= 0xFFFFFFFFLL)
      cycles = static_cast<std::uint32_t>(*n);
  }
  // Starts from zeros, not from parms_, so a field not assigned below is stored as 0; a new
  // setting must be added here too.
  VelumoLib::VelumoRctfISearchParms p{};
  p.Size = sizeof p;
  p.Iterations = cycles;
  p.FocalMin = focalMin * 0.001;
  p.FocalMax = focalMax * 0.001;
  p.FocalSpan = p.FocalMax - p.FocalMin;
  p.FocalStep = focalStep * 0.001;
  p.FocalPrec = p.AnglePrec = maxError;
  p.AngleStep = step * kDegree;
  p.OmegaRange = p.FiRange = p.KappaRange = window * kDegree;
  p.RangeFactor = nextWindow;
  p.StepDivisor = divisor;
  parms_ = p;
  return true;
}

// A refused value keeps the dialog open. Without a project the checked values are still available
// through Parms().
void TRctfParmsDialog::OkButtonClick() {
  VelumoGuard("TRctfParmsDialog", "OkButtonClick", [&] {
    if (!CheckParms()) return;
    if (project_) project_->SetRctfISearchParms(&parms_);
    accept();
  });
}

void TRctfParmsDialog::RestoreDefsButtonClick() {
  VelumoGuard("TRctfParmsDialog", "RestoreDefsButtonClick", [&] {
    // The defaults reach only the private copy; the project changes when OK is pressed, so Cancel
    // still leaves it as it was.
    if (project_) project_->GetDefRctfISearchParms(&parms_);
    ShowParms();
    edits_[kWindow]->setFocus();
  });
}

}  // namespace velumo
