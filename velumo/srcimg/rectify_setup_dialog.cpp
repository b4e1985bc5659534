/*
 * Lets the user choose how a photograph is rectified and keeps the choices in the global
 * RectificationSetupDlgLP, where the next dialog finds them. The constructor selects the stored
 * choices, and CalcModeCBChange disables the two option groups for methods 2 and 3. OkBtnClick
 * writes the three choices back, while Cancel leaves them as they were. The Parameters button
 * opens the search dialog or the installed framing editor, depending on the method; confirmed
 * framing values enter the record at once, whichever button later closes this dialog.
 */
#include "velumo/srcimg/rectify_setup_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/srcimg/rectify_search_dialog.h"

namespace velumo {

TRectificationSetup RectificationSetupDlgLP;

namespace {

// Built on first use, so an editor can be installed during the static initialisation of another
// source file without depending on its order.
TFramingParametersEditor& FramingEditor() {
  static TFramingParametersEditor editor;
  return editor;
}

QString Spaced(const QString& text) {
  return QLatin1Char(' ') + text + QLatin1Char(' ');
}

// A group box of radio buttons numbered from 0.
QGroupBox* RadioGroup(QWidget* parent, const QString& caption, std::initializer_list<QString> items,
                      const char* name, QButtonGroup** group) {
  auto* box = new QGroupBox(Spaced(caption), parent);
  box->setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(box);
  *group = new QButtonGroup(box);
  // These ids are the numbers kept in the set-up record, so reordering the items changes what a
  // stored choice means.
  int id = 0;
  for (const QString& text : items) {
    auto* button = new QRadioButton(text, box);
    layout->addWidget(button);
    (*group)->addButton(button, id++);
  }
  return box;
}

void Select(QButtonGroup* group, std::uint32_t index) {
  // An index without a button selects nothing. A missing choice is stored as -1 cast to unsigned;
  // cast back, it finds no button, and the group opens empty again.
  if (QAbstractButton* b = group->button(static_cast<int>(index))) b->setChecked(true);
}

}  // namespace

void SetFramingParametersEditor(TFramingParametersEditor editor) {
  FramingEditor() = std::move(editor);
}

TRectificationSetupDlg::TRectificationSetupDlg(QWidget* owner, VelumoLib::IVelumoProject* project,
                                               VelumoLib::IVelumoSrcImage* image)
    : QDialog(owner),
      project_(Fondix::StdRef<VelumoLib::IVelumoProject>::Share(project)),
      image_(Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Share(image)) {
  setObjectName(QStringLiteral("RectificationSetupDlg"));
  QString name = ImageFileTitle(image);
  if (name.isEmpty()) name = GetMsg(msg::m5801);
  setWindowTitle(FormatMsg(msg::m5800, Text(name)));

  auto* methodBox = new QGroupBox(Spaced(GetMsg(msg::m5802)), this);
  methodBox->setObjectName(QStringLiteral("CalcMethodGroupBox"));
  calcMode_ = new QComboBox(methodBox);
  calcMode_->setObjectName(QStringLiteral("CalcModeCB"));
  calcMode_->addItems(
      {GetMsg(msg::m5803), GetMsg(msg::m5804), GetMsg(msg::m5805), GetMsg(msg::m5806)});
  params_ = new QPushButton(GetMsg(msg::m5807), methodBox);
  params_->setObjectName(QStringLiteral("ParamsButton"));
  auto* methodLayout = new QHBoxLayout(methodBox);
  methodLayout->addWidget(calcMode_, 1);
  methodLayout->addWidget(params_);

  algoBox_ = RadioGroup(this, GetMsg(msg::m5808),
                        {GetMsg(msg::m5809), GetMsg(msg::m5810), GetMsg(msg::m5811)},
                        "DigitalAlgoRG", &algo_);
  focalBox_ = RadioGroup(this, GetMsg(msg::m5812),
                         {GetMsg(msg::m5813), GetMsg(msg::m5814), GetMsg(msg::m5815)},
                         "FocDistOptsRG", &focal_);

  ok_ = new QPushButton(GetMsg(msg::m511), this);
  ok_->setObjectName(QStringLiteral("OkBtn"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(GetMsg(msg::m501), this);
  cancel_->setObjectName(QStringLiteral("CancelBtn"));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);

  auto* grid = new QGridLayout(this);
  grid->addWidget(methodBox, 0, 0);
  grid->addWidget(algoBox_, 1, 0);
  grid->addWidget(focalBox_, 2, 0);
  grid->addLayout(buttons, 0, 1, 3, 1);

  // A stored "no selection" is 4294967295 as unsigned, so it fails the test and leaves the list
  // without a current entry.
  calcMode_->setCurrentIndex(
      RectificationSetupDlgLP.method < 4 ? static_cast<int>(RectificationSetupDlgLP.method) : -1);
  Select(algo_, RectificationSetupDlgLP.interpolation);
  Select(focal_, RectificationSetupDlgLP.focalOption);
  // Called directly because the signal is connected only below; without it the two groups would
  // not match the starting method.
  CalcModeCBChange();

  connect(calcMode_, &QComboBox::currentIndexChanged, this,
          &TRectificationSetupDlg::CalcModeCBChange);
  connect(ok_, &QPushButton::clicked, this, &TRectificationSetupDlg::OkBtnClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(params_, &QPushButton::clicked, this, &TRectificationSetupDlg::ParamsButtonClick);
  resize(502, 320);
}

TRectificationSetupDlg::~TRectificationSetupDlg() = default;

void TRectificationSetupDlg::CalcModeCBChange() {
  VelumoGuard("TRectificationSetupDlg", "CalcModeCBChange", [&] {
    // With nothing selected the index is -1, which leaves both groups enabled.
    const bool computed = calcMode_->currentIndex() <= 1;
    algoBox_->setEnabled(computed);
    focalBox_->setEnabled(computed);
  });
}

void TRectificationSetupDlg::OkBtnClick() {
  VelumoGuard("TRectificationSetupDlg", "OkBtnClick", [&] {
    // No selection stores -1, which no later step takes for a choice.
    RectificationSetupDlgLP.method = static_cast<std::uint32_t>(calcMode_->currentIndex());
    RectificationSetupDlgLP.interpolation = static_cast<std::uint32_t>(algo_->checkedId());
    RectificationSetupDlgLP.focalOption = static_cast<std::uint32_t>(focal_->checkedId());
    accept();
  });
}

void TRectificationSetupDlg::ParamsButtonClick() {
  VelumoGuard("TRectificationSetupDlg", "ParamsButtonClick", [&] {
    const int method = calcMode_->currentIndex();
    // The search dialog stores its values in the project itself on OK, so its result is not needed
    // here.
    if (method == 0 || method == 1) {
      TRctfParmsDialog dialog(this, project_.get());
      TDialogRunner::Exec(dialog);
    } else if (method == 2 || method == 3) {
      TRectificationSetup& lp = RectificationSetupDlgLP;
      // The editor gets a copy, so the record keeps its old values when the user cancels.
      TFramingParameters parms{lp.omega, lp.phi, lp.kappa, lp.focalDist};
      // The installed editor is tested first, because calling an empty std::function throws.
      if (FramingEditor() && FramingEditor()(this, parms)) {
        lp.omega = parms.omega;
        lp.phi = parms.phi;
        lp.kappa = parms.kappa;
        lp.focalDist = parms.focalDist;
        // Set only after a confirmed edit, which tells entered framing values from the initial
        // ones.
        lp.framingEntered = true;
      }
    }
  });
}

}  // namespace velumo
