/*
 * Leads the user through computing an image's georeference from points or from known measures, or
 * through removing it. The constructor sets the current roto-translation aside and clears the
 * image's own; each computation then installs its result straight on the image. Next and Back move
 * between the pages of a stack, and the page shown decides what the buttons do. Each way of
 * closing ends in FormClose, which puts the saved roto-translation back when the result is
 * Rejected and otherwise leaves the image as the last step left it.
 */
#include "velumo/rctfdimg/georef_wizard_dlg.h"

#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TGeoRefWizardDlg";
constexpr unsigned kMethodByPoints = 0;
constexpr unsigned kMethodByMeasures = 3;

// One page: its name, the prefix of its labels' names, the plain labels
// above the figures, the figures as (caption, value) pairs, and the plain
// labels below them.
struct TPageContent {
  // The page's name and the prefix of its labels are kept apart because they can differ: the page
  // PG_GEOREFBTPT_RESBAD has labels that begin with PG_GEOREFBYPT_RESBAD. The captions in FormShow
  // are looked up by the prefixed names.
  const char* name;
  const char* prefix;
  std::vector<const char*> above;
  std::vector<std::pair<const char*, const char*>> figures;
  std::vector<const char*> below;
};

// A caption built from up to three messages joined by blanks, with a text
// before and after.
struct TCaption {
  const char* name;
  std::uint32_t ids[3];
  const char* before;
  const char* after;
};

// Ids left out of the initializer are 0 and are skipped. {1801, 1802} gives the two messages with
// a blank between them, and {1704} with "1. " and ";" gives the message with its number and a
// semicolon.
QString Join(const TCaption& c) {
  QString text;
  for (std::uint32_t id : c.ids) {
    if (id == 0) continue;
    if (!text.isEmpty()) text += ' ';
    text += GetMsg(msg::FromRange(id, 0));
  }
  return QString::fromUtf8(c.before) + text + QString::fromUtf8(c.after);
}

}  // namespace

// With precision 3 and decimals 4, 12.3456 is first rounded to 12.3 and then written with four
// decimals, while 12345.6 becomes 12300, has more than three integer digits and is written as
// 1.23E+04.
QString GeoRefFigureText(double value, int precision, int decimals) {
  // Infinity and NaN have no digits to count, so they leave before the logarithm and the
  // conversion to int.
  if (!std::isfinite(value)) return QString::number(value);
  // Rounded to the significant digits first, as the figures are shown.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
  const double rounded = std::strtod(buffer, nullptr);
  const double magnitude = std::abs(rounded);
  // Counted on the rounded value, since rounding can add a digit: at precision 3, 999.6 becomes
  // 1000 and has four. Below 1 the count is 0, which also avoids the logarithm of 0.
  const int integerDigits = magnitude >= 1 ? int(std::floor(std::log10(magnitude))) + 1 : 0;
  if (integerDigits > precision) return QString::asprintf("%.*E", precision - 1, rounded);
  return FixedText(rounded, decimals);
}

// The image is not owned and must outlive the dialog, because closing and even the destructor
// still write to it. A null image is accepted; computations then fail.
TGeoRefWizardDlg::TGeoRefWizardDlg(QWidget* owner, VelumoLib::IVelumoRectifiedImage* image,
                                   Imarex::IRasterImage* raster)
    : QDialog(owner), image_(image), raster_(raster) {
  setObjectName("GeoRefWizardDlg");
  Build();
  // While the wizard is open the image has no georeference until a
  // computation succeeds.
  if (image_) {
    // The current roto-translation is taken before the image's own is cleared, so that saved_
    // holds a reference to it for a later cancel. When there is none, saved_ stays null.
    Pixara::IGfxRotoTrans* current = nullptr;
    if (image_->GetRotoTrans(&current) == 0 && current)
      saved_ = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(current);
    image_->SetRotoTrans(nullptr);
  }
}

TGeoRefWizardDlg::~TGeoRefWizardDlg() {
  // Never shown to its end (a failed run): as if cancelled.
  if (!closed_) VelumoGuard(kClass, "FormClose", [this] { FormClose(QDialog::Rejected); });
}

// Creates the widgets with object names but without texts. FormShow and the Fill methods find them
// again by these names, so a name changed here has to be changed there too.
void TGeoRefWizardDlg::Build() {
  resize(480, 366);
  auto* outer = new QVBoxLayout(this);
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  auto* panelLayout = new QVBoxLayout(panel);
  notebook_ = new QStackedWidget(panel);
  notebook_->setObjectName("MainNotebook");
  panelLayout->addWidget(notebook_);
  outer->addWidget(panel, 1);

  // A page's position in this list is its index in the stack. SetPage and the switches use TPage
  // values as that index, so the order here must match TPage.
  const std::vector<TPageContent> pages = {
      {"PG_MAIN",
       "PG_MAIN",
       {"Label1", "Label2", "Label3", "Label4", "Label6", "Label7"},
       {},
       {"Label8"}},
      {"PG_GEOREFBYPT_INTRO",
       "PG_GEOREFBYPT_INTRO",
       {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7"},
       {},
       {}},
      {"PG_GEOREFBTPT_RESOK",
       "PG_GEOREFBTPT_RESOK",
       {"Label1", "Label2"},
       {{"PtCountLabel", "GeoRefByPt_NPtsUsed"},
        {"DSQMLabel", "GeoRefByPt_DirSQM"},
        {"ISQMLabel", "GeoRefByPt_InvSQM"},
        {"AzmLabel", "GeoRefByPt_RotAngle"},
        {"PixWLabel", "GeoRefByPt_DimPixH"},
        {"PixHLabel", "GeoRefByPt_DimPixV"},
        {"NonOrthoLabel", "GeoRefByPt_AxisOrthog"}},
       {"Label3", "Label4"}},
      {"PG_GEOREFBTPT_RESBAD",
       "PG_GEOREFBYPT_RESBAD",
       {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"},
       {},
       {}},
      {"PG_SCALEBYMS_INTRO",
       "PG_SCALEBYMS_INTRO",
       {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"},
       {},
       {}},
      {"PG_SCALEBYMS_RESOK",
       "PG_SCALEBYMS_RESOK",
       {"Label1", "Label2"},
       {{"NoMisLabel", "ScaleByMs_NMsUsed"},
        {"DSQMLabel", "ScaleByMs_DirSQM"},
        {"ISQMLabel", "ScaleByMs_InvSQM"}},
       {"Label3", "Label4"}},
      {"PG_SCALEBYMS_RESBAD",
       "PG_SCALEBYMS_RESBAD",
       {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6"},
       {},
       {}},
      {"PG_REMOVE", "PG_REMOVE", {"Label1", "Label2", "Label3", "Label4"}, {}, {}},
  };
  for (const TPageContent& content : pages) {
    auto* page = new QWidget(notebook_);
    page->setObjectName(content.name);
    auto* column = new QVBoxLayout(page);
    auto label = [page](const QString& name) {
      auto* l = new QLabel(page);
      l->setObjectName(name);
      l->setWordWrap(true);
      return l;
    };
    const QString prefix = QString::fromUtf8(content.prefix) + "_";
    QLabel* title = label(prefix + "TitleLabel");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    // The captioned labels take their text from the table in FormShow; the value labels of the
    // figures are filled only after a successful computation.
    for (const char* name : content.above) column->addWidget(label(prefix + name));
    if (!content.figures.empty()) {
      auto* grid = new QGridLayout();
      int row = 0;
      for (const auto& [caption, value] : content.figures) {
        grid->addWidget(label(prefix + caption), row, 0);
        QLabel* v = label(QString::fromUtf8(value));
        v->setWordWrap(false);
        // Lets the user select and copy a computed figure.
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(v, row++, 1);
      }
      grid->setColumnStretch(1, 1);
      column->addLayout(grid);
    }
    // The string_view makes this a comparison of characters, not of pointers.
    if (content.name == std::string_view("PG_MAIN")) {
      auto* box = new QGroupBox(page);
      box->setObjectName("PG_MAIN_OpGroupBox");
      auto* radios = new QVBoxLayout(box);
      auto radio = [box, radios](const char* name) {
        auto* r = new QRadioButton(box);
        r->setObjectName(name);
        radios->addWidget(r);
        return r;
      };
      kindPoints_ = radio("Main_Kind_PtAbs");
      kindMeasures_ = radio("Main_Kind_ScaleMs");
      kindRemove_ = radio("Main_Kind_RemoveRotoTrans");
      // The radio buttons share one parent and so exclude each other; this is the choice the
      // wizard opens with.
      kindMeasures_->setChecked(true);
      column->addWidget(box);
    }
    for (const char* name : content.below) column->addWidget(label(prefix + name));
    column->addStretch(1);
    notebook_->addWidget(page);
  }

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto button = [this, buttons](const char* name) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    // With autoDefault off, a button that gets the focus does not take over Enter, which stays
    // with the default button Next.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  prev_ = button("PrevBtn");
  next_ = button("NextBtn");
  cancel_ = button("CancelButton");
  next_->setDefault(true);
  outer->addLayout(buttons);
  connect(prev_, &QPushButton::clicked, this, &TGeoRefWizardDlg::PrevBtnClick);
  connect(next_, &QPushButton::clicked, this, &TGeoRefWizardDlg::NextBtnClick);
  // reject goes through done, so Cancel also reaches FormClose and restores the saved
  // roto-translation.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Connected only now because adding the first page already changes the current index, and the
  // handler needs the buttons created just above.
  connect(notebook_, &QStackedWidget::currentChanged, this,
          &TGeoRefWizardDlg::MainNotebookPageChanged);
}

int TGeoRefWizardDlg::Page() const {
  return notebook_ ? notebook_->currentIndex() : -1;
}

// Answers null for a name that does not exist. The Fill methods use the answer unchecked, so their
// names must agree with those in Build.
QLabel* TGeoRefWizardDlg::Label(const char* name) const {
  return findChild<QLabel*>(QString::fromUtf8(name));
}

void TGeoRefWizardDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  VelumoGuard(kClass, "FormShow", [this] { FormShow(); });
}

// Sets the captions, returns to the first page and fits the height. The texts are fetched here and
// not in Build, so each run of this method takes them from the messages anew.
void TGeoRefWizardDlg::FormShow() {
  prev_->setText(GetMsg(msg::m502));
  next_->setText(GetMsg(msg::m503));
  cancel_->setText(GetMsg(msg::m501));
  setWindowTitle(GetMsg(msg::m1700));
  static const TCaption captions[] = {
      {"PG_MAIN_TitleLabel", {1701}, "", ""},
      {"PG_MAIN_Label1", {1702}, "", ""},
      {"PG_MAIN_Label2", {1703}, "", ""},
      {"PG_MAIN_Label3", {1704}, "1. ", ";"},
      {"PG_MAIN_Label4", {1705}, "2. ", ";"},
      {"PG_MAIN_Label6", {1706}, "3. ", "."},
      {"PG_MAIN_Label7", {1707}, "", ""},
      {"PG_MAIN_OpGroupBox", {1708}, " ", " "},
      {"Main_Kind_PtAbs", {1709}, "", ""},
      {"Main_Kind_ScaleMs", {1710}, "", ""},
      {"Main_Kind_RemoveRotoTrans", {1712}, "", ""},
      {"PG_MAIN_Label8", {1713}, "", ""},
      {"PG_GEOREFBYPT_INTRO_TitleLabel", {1800}, "", ""},
      {"PG_GEOREFBYPT_INTRO_Label1", {1801, 1802}, "", ""},
      {"PG_GEOREFBYPT_INTRO_Label2", {1803, 1804}, "", ""},
      {"PG_GEOREFBYPT_INTRO_Label3", {1805, 1806}, "", ""},
      {"PG_GEOREFBYPT_INTRO_Label4", {1807}, "", ""},
      {"PG_GEOREFBYPT_INTRO_Label5", {1808}, "", ""},
      {"PG_GEOREFBYPT_INTRO_Label6", {1809}, "", ""},
      {"PG_GEOREFBYPT_INTRO_Label7", {1810}, "", ""},
      {"PG_GEOREFBTPT_RESOK_TitleLabel", {1900}, "", ""},
      {"PG_GEOREFBTPT_RESOK_Label1", {1901}, "", ""},
      {"PG_GEOREFBTPT_RESOK_Label2", {1902}, "", ""},
      {"PG_GEOREFBTPT_RESOK_PtCountLabel", {1903}, "", ""},
      {"PG_GEOREFBTPT_RESOK_DSQMLabel", {1904}, "", ""},
      {"PG_GEOREFBTPT_RESOK_ISQMLabel", {1905}, "", ""},
      {"PG_GEOREFBTPT_RESOK_AzmLabel", {1906}, "", ""},
      {"PG_GEOREFBTPT_RESOK_PixWLabel", {1907}, "", ""},
      {"PG_GEOREFBTPT_RESOK_PixHLabel", {1908}, "", ""},
      {"PG_GEOREFBTPT_RESOK_NonOrthoLabel", {1909}, "", ""},
      {"PG_GEOREFBTPT_RESOK_Label3", {1910}, "", ""},
      {"PG_GEOREFBTPT_RESOK_Label4", {1911}, "", ""},
      {"PG_GEOREFBYPT_RESBAD_TitleLabel", {2000}, "", ""},
      {"PG_GEOREFBYPT_RESBAD_Label1", {2001}, "", ""},
      {"PG_GEOREFBYPT_RESBAD_Label2", {2002}, "", ""},
      {"PG_GEOREFBYPT_RESBAD_Label3", {2003}, "", ""},
      {"PG_GEOREFBYPT_RESBAD_Label4", {2004}, "", ""},
      {"PG_GEOREFBYPT_RESBAD_Label5", {2005}, "", ""},
      {"PG_GEOREFBYPT_RESBAD_Label6", {2006}, "", ""},
      {"PG_SCALEBYMS_INTRO_TitleLabel", {2100}, "", ""},
      {"PG_SCALEBYMS_INTRO_Label1", {2101, 2102, 2103}, "", ""},
      {"PG_SCALEBYMS_INTRO_Label2", {2104, 2105}, "", ""},
      {"PG_SCALEBYMS_INTRO_Label3", {2106, 2107}, "", ""},
      {"PG_SCALEBYMS_INTRO_Label4", {2108, 2109, 2110}, "", ""},
      {"PG_SCALEBYMS_INTRO_Label5", {2111}, "", ""},
      {"PG_SCALEBYMS_INTRO_Label6", {2112}, "", ""},
      {"PG_SCALEBYMS_RESOK_TitleLabel", {2200}, "", ""},
      {"PG_SCALEBYMS_RESOK_Label1", {2201}, "", ""},
      {"PG_SCALEBYMS_RESOK_Label2", {2202}, "", ""},
      {"PG_SCALEBYMS_RESOK_NoMisLabel", {2203}, "", ""},
      {"PG_SCALEBYMS_RESOK_DSQMLabel", {2204}, "", ""},
      {"PG_SCALEBYMS_RESOK_ISQMLabel", {2205}, "", ""},
      {"PG_SCALEBYMS_RESOK_Label3", {2206}, "", ""},
      {"PG_SCALEBYMS_RESOK_Label4", {2207}, "", ""},
      {"PG_SCALEBYMS_RESBAD_TitleLabel", {2300}, "", ""},
      {"PG_SCALEBYMS_RESBAD_Label1", {2301}, "", ""},
      {"PG_SCALEBYMS_RESBAD_Label2", {2302}, "", ""},
      {"PG_SCALEBYMS_RESBAD_Label3", {2303, 2304, 2305}, "", ""},
      {"PG_SCALEBYMS_RESBAD_Label4", {2306, 2307}, "", ""},
      {"PG_SCALEBYMS_RESBAD_Label5", {2308}, "", ""},
      {"PG_SCALEBYMS_RESBAD_Label6", {2309}, "", ""},
      {"PG_REMOVE_TitleLabel", {2700}, "", ""},
      {"PG_REMOVE_Label1", {2701, 2702}, "", ""},
      {"PG_REMOVE_Label2", {2703, 2704}, "", ""},
      {"PG_REMOVE_Label3", {2705}, "", ""},
      {"PG_REMOVE_Label4", {2706}, "", ""},
  };
  // An entry's target is a label, a radio button or a group box, and only the matching cast gives
  // a pointer. A name that is not found gives null in the three casts and is passed over silently.
  for (const TCaption& c : captions) {
    QObject* target = findChild<QObject*>(QString::fromUtf8(c.name));
    const QString text = Join(c);
    if (auto* l = qobject_cast<QLabel*>(target)) l->setText(text);
    if (auto* r = qobject_cast<QRadioButton*>(target)) r->setText(text);
    if (auto* g = qobject_cast<QGroupBox*>(target)) g->setTitle(text);
  }
  if (notebook_->currentIndex() != PG_MAIN) notebook_->setCurrentIndex(PG_MAIN);
  // Called directly because the stack gives no signal when the first page is already the current
  // one, as on the first show; focus and button states would otherwise not be set.
  MainNotebookPageChanged();
  if (QLayout* l = layout()) {
    l->activate();
    // Wrapped texts of a longer language need more height than the first
    // size gives: the dialog grows so that nothing is squeezed.
    const int need =
        l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalMinimumSize().height();
    // The dialog only grows, and only in height; a size that is already sufficient is kept.
    if (height() < need) resize(width(), need);
  }
}

// Back is off on the first page. On the two pages of a failed computation Next is off, so that
// only Back and Cancel lead on.
void TGeoRefWizardDlg::UpdateButtons() {
  const int page = Page();
  prev_->setEnabled(page > 0);
  next_->setEnabled(page != PG_GEOREFBTPT_RESBAD && page != PG_SCALEBYMS_RESBAD);
}

void TGeoRefWizardDlg::SetPage(TPage page) {
  notebook_->setCurrentIndex(page);
}

void TGeoRefWizardDlg::MainNotebookPageChanged() {
  VelumoGuard(kClass, "MainNotebookPageChanged", [this] {
    UpdateButtons();
    switch (Page()) {
      // The focus follows the checked kind, so that coming back to this page puts the user on the
      // earlier choice.
      case PG_MAIN:
        if (kindPoints_->isChecked())
          kindPoints_->setFocus();
        else if (kindMeasures_->isChecked())
          kindMeasures_->setFocus();
        else
          kindRemove_->setFocus();
        // Nothing to remove.
        if (!saved_) kindRemove_->setEnabled(false);
        break;
      case PG_GEOREFBTPT_RESBAD:
      case PG_SCALEBYMS_RESBAD:
        prev_->setFocus();
        break;
      default:
        next_->setFocus();
        break;
    }
  });
}

// Success is judged by what the image holds afterwards, not by the answer of CalcRotoTrans. This
// works only because the old roto-translation is cleared first: otherwise an earlier result would
// pass for a new one.
bool TGeoRefWizardDlg::Compute(unsigned method) {
  if (!image_) return false;
  // A failed computation leaves none, not the previous result.
  image_->SetRotoTrans(nullptr);
  image_->CalcRotoTrans(method, nullptr);
  Pixara::IGfxRotoTrans* result = nullptr;
  // GetRotoTrans hands out a reference; it is released at once, since only its existence matters
  // here.
  return image_->GetRotoTrans(&result) == 0 && result && (result->Release(), true);
}

// Advances by the page shown: the first page leads to the chosen branch, an introduction page
// computes and shows the good or the bad result, and a result or removal page closes the wizard.
// The caption of Next changes along the way, and PrevBtnClick has to set it back.
void TGeoRefWizardDlg::NextBtnClick() {
  VelumoGuard(kClass, "NextBtnClick", [this] {
    // Answers an owning reference to the image's roto-translation, or an empty one. As a temporary
    // in a call it lives until the call returns, so the Fill methods can use the bare pointer.
    auto installed = [this] {
      Pixara::IGfxRotoTrans* rt = nullptr;
      if (!image_ || image_->GetRotoTrans(&rt) != 0) rt = nullptr;
      return Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(rt);
    };
    switch (Page()) {
      case PG_MAIN:
        if (kindPoints_->isChecked()) {
          SetPage(PG_GEOREFBYPT_INTRO);
        } else if (kindMeasures_->isChecked()) {
          SetPage(PG_SCALEBYMS_INTRO);
        } else {
          SetPage(PG_REMOVE);
          next_->setText(GetMsg(msg::m505));
        }
        break;
      case PG_GEOREFBYPT_INTRO:
        if (!Compute(kMethodByPoints)) {
          SetPage(PG_GEOREFBTPT_RESBAD);
        } else {
          // The next click closes the wizard, so the button gets another caption than on the pages
          // before.
          next_->setText(GetMsg(msg::m504));
          SetPage(PG_GEOREFBTPT_RESOK);
          FillPointFigures(installed().get());
        }
        break;
      case PG_SCALEBYMS_INTRO:
        if (!Compute(kMethodByMeasures)) {
          SetPage(PG_SCALEBYMS_RESBAD);
        } else {
          next_->setText(GetMsg(msg::m504));
          SetPage(PG_SCALEBYMS_RESOK);
          FillMeasureFigures(installed().get());
        }
        break;
      case PG_GEOREFBTPT_RESOK:
      case PG_SCALEBYMS_RESOK:
        // Accepting keeps the computed roto-translation, which Compute has already left on the
        // image.
        accept();
        return;
      case PG_REMOVE:
        // Needed although the constructor has cleared it: a user who computed a result and then
        // went back to choose the removal still has that result on the image.
        if (image_) image_->SetRotoTrans(nullptr);
        // The saved roto-translation is given up here, as the removal is now final.
        saved_.reset();
        accept();
        return;
      default:
        break;
    }
    UpdateButtons();
  });
}

// Going back from a result does not undo it: the computed roto-translation stays on the image
// until the next computation, the removal or a cancel.
void TGeoRefWizardDlg::PrevBtnClick() {
  VelumoGuard(kClass, "PrevBtnClick", [this] {
    switch (Page()) {
      case PG_GEOREFBYPT_INTRO:
        SetPage(PG_MAIN);
        kindPoints_->setChecked(true);
        break;
      case PG_GEOREFBTPT_RESOK:
      case PG_GEOREFBTPT_RESBAD:
        // The result page changed this caption; the introduction page needs the one for going on.
        // The removal page is left in the same way below.
        next_->setText(GetMsg(msg::m503));
        SetPage(PG_GEOREFBYPT_INTRO);
        break;
      case PG_SCALEBYMS_INTRO:
        SetPage(PG_MAIN);
        kindMeasures_->setChecked(true);
        break;
      case PG_SCALEBYMS_RESOK:
      case PG_SCALEBYMS_RESBAD:
        next_->setText(GetMsg(msg::m503));
        SetPage(PG_SCALEBYMS_INTRO);
        break;
      case PG_REMOVE:
        next_->setText(GetMsg(msg::m503));
        SetPage(PG_MAIN);
        kindRemove_->setChecked(true);
        break;
      default:
        break;
    }
    UpdateButtons();
  });
}

// Expects the result page's labels to exist, and shows nothing new without a roto-translation. The
// starting zeros are what appears if a query leaves its output unwritten.
void TGeoRefWizardDlg::FillPointFigures(Pixara::IGfxRotoTrans* rt) {
  if (!rt) return;
  const QString blank(" ");
  std::uint32_t used = 0;
  rt->GetPointCount(&used);
  Label("GeoRefByPt_NPtsUsed")->setText(blank + QString::number(used));
  Kartex::T_POINT2D direct{0, 0}, inverse{0, 0};
  rt->GetRMSErrors(&direct, &inverse);
  // Joins the two components, each followed by its own unit, as x, unit, comma, y, unit.
  auto pair = [&](const Kartex::T_POINT2D& e, MsgRef<> ux, MsgRef<> uy) {
    return blank + GeoRefFigureText(e.x) + blank + GetMsg(ux) + ", " + GeoRefFigureText(e.y) +
           blank + GetMsg(uy);
  };
  Label("GeoRefByPt_DirSQM")->setText(pair(direct, msg::m1912, msg::m1913));
  Label("GeoRefByPt_InvSQM")->setText(pair(inverse, msg::m1914, msg::m1915));
  double a = 0;
  rt->GetRotationAngle(&a, 1);
  constexpr double pi = std::numbers::pi;
  // The angle is in radians and shown twice, with 180 and with 200 parts to the half turn: pi / 2
  // gives 90 and 100.
  Label("GeoRefByPt_RotAngle")
      ->setText(blank + GeoRefFigureText(a * 180 / pi) + blank + GetMsg(msg::m601) + " [ " +
                GeoRefFigureText(a * 200 / pi) + blank + GetMsg(msg::m602) + " ]");
  // The lengths of the pixel's sides, whichever way the fit turns them.
  auto side = [rt](Kartex::T_POINT2D along) {
    // The origin is mapped too and subtracted, so the shift of the roto-translation cancels out.
    // The distance covers 1000 pixels and is scaled back to one: a mapped distance of 5 gives
    // 0.005. Measuring over 1000 pixels loses fewer digits when the shift is large.
    Kartex::T_POINT2D p0{0, 0};
    rt->MapDrawingToSpace(&p0, &p0);
    rt->MapDrawingToSpace(&along, &along);
    return std::hypot(along.x - p0.x, along.y - p0.y) * 0.001;
  };
  Label("GeoRefByPt_DimPixH")
      ->setText(blank + GeoRefFigureText(side({1000, 0})) + blank + GetMsg(msg::m603));
  Label("GeoRefByPt_DimPixV")
      ->setText(blank + GeoRefFigureText(side({0, 1000})) + blank + GetMsg(msg::m603));
  double a0 = 0, a1 = 0;
  rt->GetAxisAngle(&a0, 0);
  rt->GetAxisAngle(&a1, 1);
  // The deviation from a right angle, 0 when the second axis lies pi / 2 ahead of the first. Axes
  // at 0 and 89.1 degrees give 0.9 degrees.
  const double n = a0 - a1 + pi / 2;
  // The same deviation as a share of a right angle: 0.9 degrees is 1 percent.
  const double percent = n * 2 / pi * 100;
  Label("GeoRefByPt_AxisOrthog")
      ->setText(blank + GeoRefFigureText(n * 180 / pi) + blank + GetMsg(msg::m1916) + " [ " +
                GeoRefFigureText(percent, 3, 4) + " % ]");
}

// Shows the number of measures used and the two errors. Only the x component of each error pair is
// shown here, unlike in FillPointFigures.
void TGeoRefWizardDlg::FillMeasureFigures(Pixara::IGfxRotoTrans* rt) {
  if (!rt) return;
  std::uint32_t used = 0;
  rt->GetPointCount(&used);
  Label("ScaleByMs_NMsUsed")->setText(QString::number(used));
  Kartex::T_POINT2D direct{0, 0}, inverse{0, 0};
  rt->GetRMSErrors(&direct, &inverse);
  Label("ScaleByMs_DirSQM")->setText(GeoRefFigureText(direct.x) + " " + GetMsg(msg::m604));
  Label("ScaleByMs_InvSQM")->setText(GeoRefFigureText(inverse.x) + " " + GetMsg(msg::m600));
}

// accept and reject both arrive here. FormClose runs before the base call, so that the image is in
// its final state when the dialog reports that it has finished.
void TGeoRefWizardDlg::done(int result) {
  if (!closed_) VelumoGuard(kClass, "FormClose", [&] { FormClose(result); });
  QDialog::done(result);
}

void TGeoRefWizardDlg::FormClose(int result) {
  // Set before anything else so that the closing work is done once. A second run with Rejected
  // would find saved_ already empty and take the restored roto-translation off the image again.
  closed_ = true;
  // A null saved_ is passed on as well: an image that had no georeference before the wizard has
  // none after a cancel.
  if (result == QDialog::Rejected && image_) image_->SetRotoTrans(saved_.get());
  saved_.reset();
}

}  // namespace velumo
