/*
 * Runs a five-page wizard that collects the settings of a mosaic and ends with a mosaicator loaded
 * with the chosen images. The constructor takes remembered or default parameters, and showing the
 * dialog copies them into the controls. Moves between pages go through SetPage, which refreshes
 * lists and buttons. The candidate vector records which images are chosen; the two list boxes show
 * it through an index kept in each row. The last step reads the controls back, builds the
 * mosaicator, checks its point chains and remembers the settings. Two free functions turn a
 * mosaicator's state into text.
 */
#include "velumo/project/mosaic_setup_dlg.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <string>

#include "platform/imarex/raster_image.h"
#include "platform/lintra/wide_text.h"
#include "velumo/foundation/color_ref.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/base_image_form.h"
#include "velumo/imagewin/raster_presenter.h"
#include "velumo/project/image_refs.h"
#include "velumo/project/project_form.h"
#include "velumo/project/project_save.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/mosaicator.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TMosaicSetupDlg";
constexpr int kItemHeight = 83;

// Settings of the last finished wizard. While valid is false, the constructor ignores params and
// starts from the defaults.
struct TRemembered {
  MosaicParams params;
  bool valid = false;
};

// One instance is shared by all dialogs and lives until the program ends. Being a function static,
// it is built on first use.
TRemembered& Remembered() {
  static TRemembered remembered;
  return remembered;
}

QString Join(std::initializer_list<MsgRef<>> ids) {
  QString text;
  for (const MsgRef<>& id : ids) {
    // The space goes in front of a text only when something precedes it, so a leading empty text
    // leaves no stray blank.
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += GetMsg(id);
  }
  return text;
}

// The file name of a project image, without its folder.
QString ImageName(VelumoLib::IVelumoImage* image) {
  return QString::fromStdU16String(ImageFileName(image).filename().u16string());
}

// The page becomes the label's parent and deletes it, so callers may drop the pointer. A title is
// bold and 1.2 times the normal size, for example 12 points instead of 10.
QLabel* Label(QWidget* page, const char* name, const QString& text, bool title = false) {
  auto* label = new QLabel(text, page);
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  if (title) {
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    label->setFont(f);
  }
  return label;
}

}  // namespace

// Resets the flag along with the values, so the next dialog starts from the defaults. The
// mosaicator pointer is dropped without a release, because it belongs to the command that received
// it.
void TMosaicSetupDlg::ForgetRememberedParams() {
  Remembered() = {};
}

// Writes the starting values into the caller's params at once, so these are overwritten even if
// the user cancels later. With a null params the controls keep the state BuildPages gives them.
TMosaicSetupDlg::TMosaicSetupDlg(QWidget* owner, VelumoLib::IVelumoProject* project,
                                 TProjectForm* projectForm, MosaicParams* params)
    : QDialog(owner), project_(project), projectForm_(projectForm), params_(params) {
  setObjectName(QStringLiteral("MosaicSetupDlg"));
  if (params_) {
    if (Remembered().valid) {
      // The remembered mosaicator belonged to an earlier run.
      Remembered().params.Mosaicator = nullptr;
      *params_ = Remembered().params;
    } else {
      *params_ = MosaicParams{};
    }
    // This alone does not build the candidate list; SetMosaicKind does that on the way to the
    // image page, even when the kind stays the same.
    kind_ = params_->MosaicKind;
  }
  BuildPages();
}

TMosaicSetupDlg::~TMosaicSetupDlg() = default;

// Creates the pages and buttons once and connects their signals. Values from params_ and the texts
// of the bottom buttons come later, in showEvent.
void TMosaicSetupDlg::BuildPages() {
  notebook_ = new QStackedWidget(this);
  notebook_->setObjectName(QStringLiteral("MainNotebook"));

  auto* intro = new QWidget(notebook_);
  intro->setObjectName(QStringLiteral("PG_INTRO"));
  auto* introLayout = new QVBoxLayout(intro);
  introLayout->addWidget(Label(intro, "PG_INTRO_TitleLabel", GetMsg(msg::m4150), true));
  // Two texts each, held by value: a list in braces would end with the
  // statement that builds the table.
  struct TIntroText {
    const char* name;
    MsgRef<> first, second;
  };
  const TIntroText introTexts[] = {
      {"PG_INTRO_Label1", msg::m4151, msg::m4152}, {"PG_INTRO_Label2", msg::m4153, msg::m4154},
      {"PG_INTRO_Label3", msg::m4155, msg::m4156}, {"PG_INTRO_Label4", msg::m4157, msg::m4158},
      {"PG_INTRO_Label5", msg::m4159, msg::m4160}, {"PG_INTRO_Label6", msg::m4161, msg::m4162},
      {"PG_INTRO_Label7", msg::m4163, msg::m4164}, {"PG_INTRO_Label8", msg::m4165, msg::m4166},
      {"PG_INTRO_Label9", msg::m4167, msg::m4168},
  };
  for (const TIntroText& t : introTexts)
    introLayout->addWidget(Label(intro, t.name, Join({t.first, t.second})));
  introLayout->addStretch();

  auto* type = new QWidget(notebook_);
  type->setObjectName(QStringLiteral("PG_MOSTYPE"));
  auto* typeLayout = new QVBoxLayout(type);
  typeLayout->addWidget(Label(type, "PG_MOSTYPE_TitleLabel", GetMsg(msg::m4200), true));
  typeLayout->addWidget(Label(type, "PG_MOSTYPE_Label1", Join({msg::m4201, msg::m4202})));
  typeLayout->addWidget(
      Label(type, "PG_MOSTYPE_Label2", Join({msg::m4203, msg::m4204, msg::m4205})));
  typeLayout->addWidget(
      Label(type, "PG_MOSTYPE_Label3", Join({msg::m4206, msg::m4207, msg::m4208})));
  typeLayout->addWidget(Label(type, "PG_MOSTYPE_Label4", Join({msg::m4209, msg::m4210})));
  typeLayout->addWidget(Label(type, "PG_MOSTYPE_Label5", Join({msg::m4211, msg::m4212})));
  typeLayout->addWidget(Label(type, "PG_MOSTYPE_Label6", GetMsg(msg::m4213)));
  registered_ = new QRadioButton(GetMsg(msg::m4214), type);
  registered_->setObjectName(QStringLiteral("MosType_Registered_RB"));
  registered_->setChecked(true);
  georeferenced_ = new QRadioButton(GetMsg(msg::m4215), type);
  georeferenced_->setObjectName(QStringLiteral("MosType_GeoReferenced_RB"));
  typeLayout->addWidget(registered_);
  typeLayout->addWidget(georeferenced_);
  typeLayout->addWidget(Label(type, "PG_MOSTYPE_Label7", Join({msg::m4216, msg::m4217})));
  typeLayout->addStretch();

  auto* sel = new QWidget(notebook_);
  sel->setObjectName(QStringLiteral("PG_SELIMGS"));
  auto* selGrid = new QGridLayout(sel);
  selGrid->addWidget(Label(sel, "PG_SELIMGS_TitleLabel", GetMsg(msg::m4250), true), 0, 0, 1, 3);
  selGrid->addWidget(Label(sel, "PG_SELIMGS_Label1", GetMsg(msg::m4251)), 1, 0, 1, 3);
  selGrid->addWidget(Label(sel, "PG_SELIMGS_Label2", GetMsg(msg::m4252)), 2, 0);
  selGrid->addWidget(Label(sel, "PG_SELIMGS_Label3", GetMsg(msg::m4253)), 2, 2);
  // The icon is 4 pixels smaller than the row height that MakeItem sets, 79 against 83, so a
  // thumbnail fits inside its row.
  auto makeList = [&](const char* name) {
    auto* list = new QListWidget(sel);
    list->setObjectName(QLatin1String(name));
    list->setIconSize(QSize(kItemHeight - 4, kItemHeight - 4));
    list->setWordWrap(true);
    list->setMinimumWidth(260);
    return list;
  };
  all_ = makeList("AllImgsListBox");
  selected_ = makeList("SelImgsListBox");
  auto* moveButtons = new QVBoxLayout;
  // Each call appends to the column, so the order of the calls is the order on screen. The
  // stretches before and after keep the group centred.
  auto makeButton = [&](const char* name, const char* text) {
    auto* b = new QPushButton(QLatin1String(text), sel);
    b->setObjectName(QLatin1String(name));
    moveButtons->addWidget(b);
    return b;
  };
  moveButtons->addStretch();
  addAll_ = makeButton("AddAllImgsButton", ">>");
  add_ = makeButton("AddImgButton", ">");
  remove_ = makeButton("RemoveImgButton", "<");
  removeAll_ = makeButton("RemoveAllImgsButton", "<<");
  moveButtons->addStretch();
  selGrid->addWidget(all_, 3, 0);
  selGrid->addLayout(moveButtons, 3, 1);
  selGrid->addWidget(selected_, 3, 2);
  selGrid->addWidget(Label(sel, "PG_SELIMGS_Label4", GetMsg(msg::m4254)), 4, 0, 1, 3);
  selGrid->addWidget(Label(sel, "PG_SELIMGS_Label5", Join({msg::m4255, msg::m4256, msg::m4257})), 5,
                     0, 1, 3);
  selGrid->addWidget(Label(sel, "PG_SELIMGS_Label6", GetMsg(msg::m4258)), 6, 0, 1, 3);
  selGrid->addWidget(Label(sel, "PG_SELIMGS_Label7", GetMsg(msg::m4259)), 7, 0, 1, 3);
  // Stays empty and hidden until ShowFewPointImages has something to report.
  fewPoints_ = Label(sel, "PG_SELIMGS_FewPointsLabel", QString());
  fewPoints_->hide();
  selGrid->addWidget(fewPoints_, 8, 0, 1, 3);

  auto* params = new QWidget(notebook_);
  params->setObjectName(QStringLiteral("PG_PARAMS"));
  auto* paramsGrid = new QGridLayout(params);
  paramsGrid->addWidget(Label(params, "PG_PARAMS_TitleLabel", GetMsg(msg::m4300), true), 0, 0, 1,
                        2);
  paramsGrid->addWidget(Label(params, "PG_PARAMS_Label1", GetMsg(msg::m4301)), 1, 0, 1, 2);
  // The order of the items matters: showEvent and SetupMosaicator translate between row numbers
  // and parameter values, so a moved entry would change the meaning of the choice without any
  // error.
  auto makeCombo = [&](const char* name, std::initializer_list<MsgRef<>> items) {
    auto* combo = new QComboBox(params);
    combo->setObjectName(QLatin1String(name));
    for (const MsgRef<>& id : items) combo->addItem(GetMsg(id));
    return combo;
  };
  maxColors_ = makeCombo("MaxColorsCB", {msg::m4326, msg::m4327, msg::m4328});
  digitalMethod_ = makeCombo("DigitalMethodCB", {msg::m4329, msg::m4330, msg::m4331});
  imgPosMethod_ = makeCombo("ImgPosMethodCB", {msg::m4332, msg::m4333, msg::m4334, msg::m4335});
  paramsGrid->addWidget(Label(params, "MaxColorsLabel", GetMsg(msg::m4302)), 2, 0);
  paramsGrid->addWidget(maxColors_, 2, 1);
  paramsGrid->addWidget(Label(params, "DigitalMethodLabel", GetMsg(msg::m4303)), 3, 0);
  paramsGrid->addWidget(digitalMethod_, 3, 1);
  paramsGrid->addWidget(Label(params, "DigitalMethodNoteLabel1", GetMsg(msg::m4304)), 4, 0, 1, 2);
  paramsGrid->addWidget(
      Label(params, "DigitalMethodNoteLabel2", Join({msg::m4305, msg::m4306, msg::m4307})), 5, 0, 1,
      2);
  paramsGrid->addWidget(
      Label(params, "DigitalMethodNoteLabel3", Join({msg::m4308, msg::m4309, msg::m4310})), 6, 0, 1,
      2);
  paramsGrid->addWidget(
      Label(params, "DigitalMethodNoteLabel4", Join({msg::m4311, msg::m4312, msg::m4313})), 7, 0, 1,
      2);
  paramsGrid->addWidget(Label(params, "ImgPosMethodLabel", GetMsg(msg::m4317)), 8, 0);
  paramsGrid->addWidget(imgPosMethod_, 8, 1);
  paramsGrid->addWidget(Label(params, "PG_PARAMS_Label2", Join({msg::m4322, msg::m4323})), 9, 0, 1,
                        2);
  paramsGrid->addWidget(Label(params, "PG_PARAMS_Label3", Join({msg::m4324, msg::m4325})), 10, 0, 1,
                        2);
  paramsGrid->setRowStretch(11, 1);

  auto* params2 = new QWidget(notebook_);
  params2->setObjectName(QStringLiteral("PG_PARAMS2"));
  auto* p2 = new QGridLayout(params2);
  p2->addWidget(Label(params2, "PG_PARAMS2_TitleLabel", GetMsg(msg::m4350), true), 0, 0, 1, 3);
  p2->addWidget(Label(params2, "PG_PARAMS2_Label1", Join({msg::m4351, msg::m4352, msg::m4353})), 1,
                0, 1, 3);
  // The range also limits what showEvent can load, since QSlider clamps a value to it: a stored
  // cut border of 500 would show as 300.
  auto makeSlider = [&](const char* name, int max, int line, int tick) {
    auto* s = new QSlider(Qt::Horizontal, params2);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, max);
    s->setSingleStep(line);
    s->setPageStep(10);
    s->setTickInterval(tick);
    s->setTickPosition(QSlider::TicksBothSides);
    return s;
  };
  cutBorder_ = makeSlider("CutBorderSzTB", 300, 10, 6);
  overlayBorder_ = makeSlider("OverlayBorderSzTB", 100, 3, 2);
  cutBorderLabel_ = Label(params2, "CutBorderSzLabel", QString());
  overlayBorderLabel_ = Label(params2, "OverlayBorderSzLabel", QString());
  p2->addWidget(Label(params2, "CutBorderSzTBLabel", GetMsg(msg::m4354)), 2, 0);
  p2->addWidget(cutBorder_, 2, 1);
  p2->addWidget(cutBorderLabel_, 2, 2);
  p2->addWidget(Label(params2, "OverlayBorderSzTBLabel", GetMsg(msg::m4356)), 3, 0);
  p2->addWidget(overlayBorder_, 3, 1);
  p2->addWidget(overlayBorderLabel_, 3, 2);
  p2->addWidget(Label(params2, "TranspColorLabel1", GetMsg(msg::m23600)), 4, 0);
  transpCheck_ = new QCheckBox(GetMsg(msg::m23601), params2);
  transpCheck_->setObjectName(QStringLiteral("TranspColorCheckBox"));
  p2->addWidget(transpCheck_, 4, 1);
  transpColorLabel2_ = Label(params2, "TranspColorLabell2", GetMsg(msg::m23602));
  p2->addWidget(transpColorLabel2_, 5, 0);
  // A button doubles as the colour swatch: ShowTranspColor paints its background and a click opens
  // the colour dialog.
  transpPanel_ = new QPushButton(params2);
  transpPanel_->setObjectName(QStringLiteral("TranspColorPanel"));
  transpPanel_->setCursor(Qt::PointingHandCursor);
  transpPanel_->setFixedSize(48, 24);
  p2->addWidget(transpPanel_, 5, 1, Qt::AlignLeft);
  p2->addWidget(Label(params2, "PG_PARAMS2_Label2", Join({msg::m4358, msg::m4359, msg::m4360})), 6,
                0, 1, 3);
  p2->addWidget(Label(params2, "PG_PARAMS2_Label3", Join({msg::m4361, msg::m4362, msg::m4363})), 7,
                0, 1, 3);
  p2->setRowStretch(8, 1);

  // The stack index is used as the page number, so this order has to match the PG_ constants.
  for (QWidget* page : {intro, type, sel, params, params2}) notebook_->addWidget(page);

  prev_ = new QPushButton(this);
  prev_->setObjectName(QStringLiteral("PrevBtn"));
  next_ = new QPushButton(this);
  next_->setObjectName(QStringLiteral("NextBtn"));
  next_->setDefault(true);
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(prev_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notebook_);
  layout->addLayout(buttons);

  // Signals are connected after the widgets exist, because the handlers reach for labels, lists
  // and buttons from several pages.
  connect(prev_, &QPushButton::clicked, this, &TMosaicSetupDlg::PrevBtnClick);
  connect(next_, &QPushButton::clicked, this, &TMosaicSetupDlg::NextBtnClick);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(all_, &QListWidget::itemDoubleClicked, this, &TMosaicSetupDlg::AllImgsListBoxDblClick);
  // The button shares the handler of the double-click, which is why that handler works on the
  // current row and takes no item argument.
  connect(add_, &QPushButton::clicked, this, &TMosaicSetupDlg::AllImgsListBoxDblClick);
  connect(selected_, &QListWidget::itemDoubleClicked, this,
          &TMosaicSetupDlg::SelImgsListBoxDblClick);
  connect(remove_, &QPushButton::clicked, this, &TMosaicSetupDlg::SelImgsListBoxDblClick);
  connect(addAll_, &QPushButton::clicked, this, &TMosaicSetupDlg::AddAllImgsButtonClick);
  connect(removeAll_, &QPushButton::clicked, this, &TMosaicSetupDlg::RemoveAllImgsButtonClick);
  connect(cutBorder_, &QSlider::valueChanged, this, &TMosaicSetupDlg::CutBorderSzTBChange);
  connect(overlayBorder_, &QSlider::valueChanged, this, &TMosaicSetupDlg::OverlayBorderSzTBChange);
  // clicked reports user actions and not setChecked, so showEvent has to call the handler itself
  // after loading the box.
  connect(transpCheck_, &QCheckBox::clicked, this, &TMosaicSetupDlg::TranspColorCheckBoxClick);
  connect(transpPanel_, &QPushButton::clicked, this, &TMosaicSetupDlg::TranspColorPanelClick);
  // Rows also change while lists are filled or items move, so CheckPage must cope with lists that
  // are only partly updated.
  connect(all_, &QListWidget::currentRowChanged, this, [this] { CheckPage(); });
  connect(selected_, &QListWidget::currentRowChanged, this, [this] { CheckPage(); });
}

// Copies params_ into the controls, brings the dependent labels and the swatch up to date, and
// goes to the first page. SetupMosaicator is the reverse direction.
void TMosaicSetupDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  VelumoGuard(kClass, "FormShow", [&] {
    prev_->setText(GetMsg(msg::m502));
    next_->setText(GetMsg(msg::m503));
    cancel_->setText(GetMsg(msg::m501));
    setWindowTitle(GetMsg(msg::m4100));
    if (params_) {
      const MosaicParams& p = *params_;
      // Depths other than 8 and 16 select the third entry, which is read back as 24.
      maxColors_->setCurrentIndex(p.BitsPerPixel == 8 ? 0 : p.BitsPerPixel == 16 ? 1 : 2);
      // Methods 1 and 2 equal their row numbers; other values fall back to row 0, nearest
      // neighbour.
      digitalMethod_->setCurrentIndex(p.Resampling == 1 || p.Resampling == 2 ? int(p.Resampling)
                                                                             : 0);
      // The row combines two choices: 1 for a scale per axis and 2 for rotation. The defaults, two
      // scales with rotation, give 1 + 2 = 3, which the switch in SetupMosaicator takes apart
      // again.
      imgPosMethod_->setCurrentIndex((p.ScaleCount == 2 ? 1 : 0) + (p.Rotation ? 2 : 0));
      cutBorder_->setValue(int(p.CutBorder & 0xFFFF));
      overlayBorder_->setValue(int(p.MorphBorder));
      transpCheck_->setChecked(p.TranspEnabled);
      transpColor_ = p.TranspColor;
    }
    // Called directly because setValue emits nothing when the value stays the same. A cut border
    // of 0 on a new slider would otherwise leave its label empty.
    CutBorderSzTBChange();
    OverlayBorderSzTBChange();
    TranspColorCheckBoxClick();
    ShowTranspColor();
    SetPage(PG_INTRO);
  });
}

// The stack is the one record of the current page; there is no separate counter to keep in step.
int TMosaicSetupDlg::Page() const {
  return notebook_->currentIndex();
}

// The follow-up is called by hand, as no signal of the stack is connected. Changing the stack
// index directly would skip filling the lists and updating the buttons.
void TMosaicSetupDlg::SetPage(int page) {
  notebook_->setCurrentIndex(page);
  MainNotebookPageChanged();
}

void TMosaicSetupDlg::MainNotebookPageChanged() {
  switch (Page()) {
    case PG_INTRO:
    case PG_MOSTYPE:
      CheckPage();
      if (next_->isEnabled()) next_->setFocus();
      break;
    case PG_SELIMGS:
      // The lists are rebuilt on each entry, from either direction, and before CheckPage, which
      // derives the button states from their row counts.
      FillImageLists();
      ShowFewPointImages();
      CheckPage();
      if (next_->isEnabled()) next_->setFocus();
      break;
    case PG_PARAMS:
      CheckPage();
      if (maxColors_->isEnabled()) maxColors_->setFocus();
      break;
    // The last page needs nothing here: it is reached from the parameter page, where CheckPage has
    // already enabled both buttons.
    default:
      break;
  }
}

// Sets the buttons from the page and the row counts, without changing the selection. Whatever
// moves rows calls it afterwards.
void TMosaicSetupDlg::CheckPage() {
  const int page = Page();
  prev_->setEnabled(page != PG_INTRO);
  if (page == PG_SELIMGS) {
    addAll_->setEnabled(all_->count() > 0);
    // At 64 chosen images the single add is switched off, even if more images remain on the left.
    add_->setEnabled(addAll_->isEnabled() && selected_->count() < kMaxMosaicImages);
    removeAll_->setEnabled(selected_->count() > 0);
    remove_->setEnabled(removeAll_->isEnabled());
    // A mosaic needs at least two images, so with none or one the wizard cannot go on from here.
    next_->setEnabled(selected_->count() >= 2);
  } else if (page != PG_PARAMS2) {
    next_->setEnabled(true);
  }
}

void TMosaicSetupDlg::NextBtnClick() {
  VelumoGuard(kClass, "NextBtnClick", [&] {
    switch (Page()) {
      case PG_INTRO:
        SetPage(PG_MOSTYPE);
        break;
      case PG_MOSTYPE:
        // The kind comes first, since entering the next page fills its lists from the candidates
        // that SetMosaicKind prepares.
        SetMosaicKind(registered_->isChecked() ? kMosaicByPoints : kMosaicByGeoRef);
        SetPage(PG_SELIMGS);
        break;
      case PG_SELIMGS:
        SetPage(PG_PARAMS);
        break;
      case PG_PARAMS:
        SetPage(PG_PARAMS2);
        // On the last page the button finishes the wizard and gets another caption. PrevBtnClick
        // and PointChainsHold restore the usual one when they leave the page.
        next_->setText(GetMsg(msg::m510));
        break;
      case PG_PARAMS2:
        // The order matters: the chain check works on the mosaicator that SetupMosaicator has just
        // stored in params_. If either fails, the dialog stays open and nothing is remembered.
        if (!SetupMosaicator() || !PointChainsHold()) return;
        // The copy includes the mosaicator pointer, which is not a second reference; the next
        // constructor clears it before handing the settings out.
        Remembered().params = *params_;
        Remembered().valid = true;
        accept();
        break;
      default:
        break;
    }
  });
}

// Steps back by one, which relies on the PG_ numbers being consecutive in wizard order. Settings
// stay in the controls, so nothing entered is lost.
void TMosaicSetupDlg::PrevBtnClick() {
  VelumoGuard(kClass, "PrevBtnClick", [&] {
    const int page = Page();
    if (page == PG_INTRO) return;
    if (page == PG_PARAMS2) next_->setText(GetMsg(msg::m503));
    SetPage(page - 1);
  });
}

// Rebuilds the candidates when the kind changes, which clears the selection because new candidates
// start unselected. haveCandidates_ forces the first build, when kind may already equal the value
// set by the constructor.
void TMosaicSetupDlg::SetMosaicKind(std::uint32_t kind) {
  // The selection survives going back and forth with the same kind.
  if (haveCandidates_ && kind == kind_) return;
  kind_ = kind;
  candidates_ = BuildCandidateList(project_, kind);
  haveCandidates_ = true;
}

// Builds a row for the candidate at this index. The index travels with the item from list to list,
// so candidates_ must not be reordered or replaced while items made from it are still in use.
QListWidgetItem* TMosaicSetupDlg::MakeItem(int candidate) {
  const MosaicCandidate& c = candidates_[std::size_t(candidate)];
  auto* item = new QListWidgetItem;
  item->setData(Qt::UserRole, candidate);
  item->setSizeHint(QSize(0, kItemHeight));
  const SrcImageRef src = SourceById(project_, c.SrcImageID);
  const CmpImageRef cmp = ComputedById(src.get(), c.CmpImageID);
  // An image that can no longer be found still gets a row, without text or icon, so the rows
  // continue to match the candidates.
  if (!cmp) return item;
  item->setText(ImageName(cmp.get()));
  Imarex::IRasterImage* thumb = nullptr;
  if (cmp->GetThumbnail(&thumb) == 0 && thumb) {
    std::uint32_t w = 0, h = 0;
    QImage pixels;
    // An empty or unconvertible thumbnail only costs the icon. The pixmap is made before the
    // release below, while the raster is still held.
    if (thumb->GetSize(&w, &h) == 0 && w && h &&
        ConvertRasterRect(*thumb, QRect(0, 0, int(w), int(h)), pixels))
      item->setIcon(QIcon(QPixmap::fromImage(pixels)));
    thumb->Release();
  }
  return item;
}

// Rebuilds both lists from the Selected flags. The rows come back in candidate order, so images
// added in another order are sorted into project order again once the page is left and re-entered.
void TMosaicSetupDlg::FillImageLists() {
  // Repainting is held back until both lists are complete, which avoids drawing after each added
  // row.
  all_->setUpdatesEnabled(false);
  selected_->setUpdatesEnabled(false);
  all_->clear();
  selected_->clear();
  for (int i = 0; i < int(candidates_.size()); ++i)
    (candidates_[std::size_t(i)].Selected ? selected_ : all_)->addItem(MakeItem(i));
  all_->setUpdatesEnabled(true);
  selected_->setUpdatesEnabled(true);
}

// Changes the flag together with the row, so that FillImageLists can restore the same split later.
// The item must be in `from`: takeItem gives up ownership and addItem passes it to `to`, where it
// lands at the end.
void TMosaicSetupDlg::MoveItem(QListWidget* from, QListWidget* to, QListWidgetItem* item,
                               bool selected) {
  const int candidate = item->data(Qt::UserRole).toInt();
  candidates_[std::size_t(candidate)].Selected = selected;
  to->addItem(from->takeItem(from->row(item)));
}

void TMosaicSetupDlg::AllImgsListBoxDblClick() {
  QListWidgetItem* item = all_->currentItem();
  // The limit is tested here as well as in CheckPage, because a double-click gets here even when
  // the add button is disabled.
  if (item && selected_->count() < kMaxMosaicImages) MoveItem(all_, selected_, item, true);
  CheckPage();
}

// Needs no limit, since the left list may hold any number of images. Without a current row nothing
// moves.
void TMosaicSetupDlg::SelImgsListBoxDblClick() {
  if (QListWidgetItem* item = selected_->currentItem()) MoveItem(selected_, all_, item, false);
  CheckPage();
}

void TMosaicSetupDlg::AddAllImgsButtonClick() {
  // Takes the top row each time, as the rest move up. With 70 candidates and none chosen, 64 move
  // over and 6 stay.
  while (all_->count() > 0 && selected_->count() < kMaxMosaicImages)
    MoveItem(all_, selected_, all_->item(0), true);
  CheckPage();
}

void TMosaicSetupDlg::RemoveAllImgsButtonClick() {
  while (selected_->count() > 0) MoveItem(selected_, all_, selected_->item(0), false);
  CheckPage();
}

void TMosaicSetupDlg::CutBorderSzTBChange() {
  cutBorderLabel_->setText(FormatMsg(msg::m4355, cutBorder_->value()));
}

void TMosaicSetupDlg::OverlayBorderSzTBChange() {
  overlayBorderLabel_->setText(FormatMsg(msg::m4357, overlayBorder_->value()));
}

// Greys out the colour controls but leaves transpColor_ alone, so the earlier colour is back when
// the box is ticked again.
void TMosaicSetupDlg::TranspColorCheckBoxClick() {
  transpColorLabel2_->setEnabled(transpCheck_->isChecked());
  transpPanel_->setEnabled(transpCheck_->isChecked());
}

// Has to follow each change of transpColor_, as the swatch does not watch the member.
void TMosaicSetupDlg::ShowTranspColor() {
  transpPanel_->setStyleSheet(
      QStringLiteral("background-color: %1;").arg(FromColorRef(transpColor_).name()));
}

void TMosaicSetupDlg::TranspColorPanelClick() {
  VelumoGuard(kClass, "TranspColorPanelClick", [&] {
    QColorDialog dialog(FromColorRef(transpColor_), this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    // Cancelling leaves the colour as it was. An accepted colour stays in the dialog's member and
    // reaches params_ only through SetupMosaicator.
    if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return;
    transpColor_ = ToColorRef(dialog.currentColor());
    ShowTranspColor();
  });
}

// Reads the controls into params_, then loads a new mosaicator with the chosen images and options.
// On failure it returns false with the settings already written but no new mosaicator stored.
bool TMosaicSetupDlg::SetupMosaicator() {
  MosaicParams& p = *params_;
  p.MosaicKind = kind_;
  const int bits[] = {8, 16, 24};
  // The clamp also covers a combo box without a current row: -1 becomes 0 and gives 8 bits, while
  // row 2 gives 24.
  p.BitsPerPixel = std::uint32_t(bits[std::clamp(maxColors_->currentIndex(), 0, 2)]);
  p.Resampling = std::uint32_t(std::clamp(digitalMethod_->currentIndex(), 0, 2));
  switch (imgPosMethod_->currentIndex()) {
    case 0:
      p.ScaleCount = 1, p.Rotation = 0;
      break;
    case 1:
      p.ScaleCount = 2, p.Rotation = 0;
      break;
    case 2:
      p.ScaleCount = 1, p.Rotation = 1;
      break;
    case 3:
      p.ScaleCount = 2, p.Rotation = 1;
      break;
    default:
      break;
  }
  p.CutBorder = std::uint32_t(cutBorder_->value());
  p.MorphBorder = std::uint32_t(overlayBorder_->value());
  p.TranspEnabled = transpCheck_->isChecked();
  p.TranspColor = transpColor_;

  // The holder owns the mosaicator while it is being filled, so the early return in the loop also
  // disposes of a half-filled one.
  auto mosaicator =
      Fondix::StdRef<VelumoLib::IVelumoMosaicatorImp>::Adopt(new VelumoLib::IVelumoMosaicatorImp());
  // Images are added in the row order of the right-hand list, not in the order of candidates_.
  for (int row = 0; row < selected_->count(); ++row) {
    const int candidate = selected_->item(row)->data(Qt::UserRole).toInt();
    const MosaicCandidate& c = candidates_[std::size_t(candidate)];
    const SrcImageRef src = SourceById(project_, c.SrcImageID);
    const CmpImageRef cmp = ComputedById(src.get(), c.CmpImageID);
    auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp.get());
    // The raster comes from the image's own window, which is opened for this purpose. A missing
    // image or one that is not rectified gives no window, so rectified is not null once the raster
    // check has passed.
    auto* window = projectForm_ && rectified
                       ? dynamic_cast<TBaseImageForm*>(
                             projectForm_->OpenCmpImageForm(c.SrcImageID, c.CmpImageID))
                       : nullptr;
    Imarex::IRasterImage* raster = window ? window->Image() : nullptr;
    if (!raster) {
      // A mosaic without one of the chosen images would not be what the
      // user asked for.
      const QString name = cmp ? ImageName(cmp.get()) : QString();
      TMsgBox::Show(FormatMsg(msg::m4364, Text(name)), TMsgIcon::kCritical);
      return false;
    }
    VelumoLib::VelumoMosaicatorSrcImage record{};
    record.Size = sizeof record;
    record.Image = rectified;
    record.Raster = raster;
    rectified->GetTrapezium(record.Trapezium);
    record.Flags = 1;
    mosaicator->AddSrcImage(&record, nullptr);
  }
  mosaicator->SetOption(1, std::int32_t(p.BitsPerPixel));
  mosaicator->SetOption(0, std::int32_t(p.Resampling));
  // Uses ScaleCount and Rotation, so it has to come after the switch that sets them.
  mosaicator->SetOption(4, PlacementFlags(p));
  mosaicator->SetOption(3, std::int32_t(p.CutBorder));
  mosaicator->SetOption(2, std::int32_t(p.MorphBorder));
  // The colour option is left unset when transparency is off, though the colour itself is still
  // kept in params_.
  if (p.TranspEnabled) mosaicator->SetOption(5, std::int32_t(p.TranspColor));
  // The reference passes to params_ here. PointChainsHold gives it up again on a refusal;
  // otherwise it leaves the wizard with the parameters.
  p.Mosaicator = mosaicator.detach();
  return true;
}

// Tells the user which images are missing from the left list and names the points they do have.
// For a mosaic by georeference no lines are gathered, which clears and hides the label.
void TMosaicSetupDlg::ShowFewPointImages() {
  QStringList lines;
  if (kind_ == kMosaicByPoints) {
    for (const MosaicFewPoints& left : FewPointImages(project_)) {
      const SrcImageRef src = SourceById(project_, left.SrcImageID);
      const CmpImageRef cmp = ComputedById(src.get(), left.CmpImageID);
      if (!cmp) continue;
      QStringList codes;
      for (const std::u16string& code : left.Codes) codes << QString::fromStdU16String(code);
      lines << FormatMsg(msg::m4260, ImageName(cmp.get()), codes.join(", "));
    }
  }
  fewPoints_->setText(lines.join('\n'));
  fewPoints_->setVisible(!lines.isEmpty());
}

// Returns true when the wizard may finish. That covers mosaics by georeference, chains that pass
// the check, and failures for which there is no text to show.
bool TMosaicSetupDlg::PointChainsHold() {
  if (kind_ != kMosaicByPoints || !params_->Mosaicator) return true;
  auto* mosaicator = params_->Mosaicator;
  if (mosaicator->CheckPointChains() == 0) return true;
  std::uint32_t reason = 0;
  // Both the reason and the text are fetched while the mosaicator is still held, as it is released
  // before the message appears.
  mosaicator->GetComputeFailReason(&reason);
  const QString why = MosaicChainRefusalText(*mosaicator);
  // Other causes are the computation's to tell.
  if (why.isEmpty()) return true;
  // Clearing the pointer keeps the released mosaicator from being used again; the next attempt to
  // finish builds a new one.
  params_->Mosaicator = nullptr;
  mosaicator->Release();
  TMsgBox::Show(why, TMsgIcon::kCritical);
  // Back where the cause can be mended: the placement for points on one
  // line, the images otherwise.
  next_->setText(GetMsg(msg::m503));
  SetPage(reason == VelumoLib::MosaicFail::kPointsOnOneLine ? PG_PARAMS : PG_SELIMGS);
  return false;
}

// Gives one "name: description" line for each source image that has a description. Images that
// cannot be read or have none are left out, so the result may be empty.
QString MosaicPartsNote(VelumoLib::IVelumoMosaicator& mosaicator) {
  QStringList lines;
  std::uint32_t count = 0;
  mosaicator.GetNumSrcImages(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoMosaicatorSrcImage record{};
    record.Size = sizeof record;
    if (mosaicator.GetSrcImageAt(i, &record) != 0) continue;
    // The record's references are ours.
    const auto image = Fondix::StdRef<VelumoLib::IVelumoImage>::Adopt(record.Image);
    const auto raster = Fondix::StdRef<Imarex::IRasterImage>::Adopt(record.Raster);
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    // Both references are already in their holders, so skipping an image here still releases them.
    if (!image || image->GetImageInfo(&info) != 0) continue;
    const std::u16string_view text =
        Lintra::FieldText(info.Description, std::size(info.Description));
    // The length is passed along, so the conversion does not look for a terminating zero beyond
    // the field.
    const QString note = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    if (!note.isEmpty()) lines << ImageName(image.get()) + QStringLiteral(": ") + note;
  }
  return lines.join(QLatin1Char('\n'));
}

// Explains a failed chain check in words. An empty result means that the cause is not one of the
// two handled here or that its details could not be read; PointChainsHold then lets the wizard
// finish.
QString MosaicChainRefusalText(VelumoLib::IVelumoMosaicator& mosaicator) {
  std::uint32_t reason = 0;
  if (mosaicator.GetComputeFailReason(&reason) != 0) return {};
  VelumoLib::VelumoMosaicatorLinePair pair{};
  pair.Size = sizeof pair;
  // The reason is compared first, so the pair is requested only for the matching cause. It can
  // equal only one of the two values, which is why a single record serves both calls.
  const bool onLine =
      reason == VelumoLib::MosaicFail::kPointsOnOneLine && mosaicator.GetLinePair(0, &pair) == 0;
  const bool unlinked =
      reason == VelumoLib::MosaicFail::kNoChain && mosaicator.GetUnlinkedSource(0, &pair) == 0;
  if (!onLine && !unlinked) return {};
  // Looks up a source by its index in the mosaicator. The name is taken before the references in
  // the record are given back, and an unreadable source yields an empty name.
  auto name = [&](std::uint32_t index) {
    VelumoLib::VelumoMosaicatorSrcImage source{};
    source.Size = sizeof source;
    if (mosaicator.GetSrcImageAt(index, &source) != 0) return QString();
    const QString text = ImageName(source.Image);
    if (source.Image) source.Image->Release();
    if (source.Raster) source.Raster->Release();
    return text;
  };
  QStringList codes;
  // CodeCount may be larger than the array, so the loop stops at the array's limit and the dots
  // added afterwards show that codes were left out.
  for (std::uint32_t i = 0; i < std::min(pair.CodeCount, VelumoLib::kMosaicLineCodes); ++i) {
    const std::u16string_view code = Lintra::FieldText(pair.Codes[i], VelumoLib::kMosaicCodeChars);
    codes << QString::fromUtf16(code.data(), qsizetype(code.size()));
  }
  if (pair.CodeCount > VelumoLib::kMosaicLineCodes) codes << QStringLiteral("...");
  if (onLine) return FormatMsg(msg::m4425, name(pair.First), name(pair.Second), codes.join(", "));
  // Without shared codes there is no second image to name, so this text mentions the unlinked one
  // alone.
  if (pair.CodeCount == 0) return FormatMsg(msg::m4427, name(pair.First));
  return FormatMsg(msg::m4426, name(pair.First), codes.join(", "), name(pair.Second));
}

}  // namespace velumo
