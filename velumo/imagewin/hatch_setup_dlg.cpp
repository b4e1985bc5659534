/*
 * Lets the user choose a hatch pattern, angle, scale, associativity and fill method, with
 * HatchSetupParams giving the starting values and taking the result. The constructor builds and
 * connects the controls, then runs FormCreate, which loads the categories and the record into
 * them. FillPatternList rebuilds the list for the chosen category and view, with a preview of each
 * pattern drawn through the registry. OK checks the entries first and writes the record last,
 * while reject stores just the view choice.
 */
#include "velumo/imagewin/hatch_setup_dlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/trattex/hatch_registry.h"
#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {

// Outlives the dialog, so one run's choices start the next. Angle is in radians although the
// dialog shows degrees, and Mode is the index of a method button, not the fill mode itself.
HatchSetupParamsRecord HatchSetupParams{0, 0.0, 1.0, 1, 0, 0, 0};

void InitHatchSetupParams() {
  // Repeats the initial values above; change both lists together.
  HatchSetupParams = {0, 0.0, 1.0, 1, 0, 0, 0};
}

namespace {

// Fill mode of each button, by button index. Value 1 has no button, so from index 1 on the mode is
// one more than the index.
constexpr std::uint32_t kFillModes[kHatchBoolModes] = {0, 2, 3, 4, 5, 6};
// Repeats of a pattern's longest period across the preview's height.
constexpr double kPreviewRepeats = 3.0;
constexpr std::int32_t kSolidCategory = 1;
// Rows are sorted by description, so a row number says nothing about the pattern; its id travels
// with the item under this role.
constexpr int kItemIdRole = Qt::UserRole;

QString FromU16(const std::u16string& s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

bool IsSolidName(const std::u16string& name) {
  return FromU16(name).compare(QStringLiteral("SOLID"), Qt::CaseInsensitive) == 0;
}

// What the Draw callback needs, handed over through DrawUser. It lives on the stack of
// PatternPreview, so it is valid only while DrawHatchFigure runs.
struct TPreviewContext {
  QPainter* painter;
  double left, top, h;
};

// The scale that repeats the pattern a few times across h pixels: its line
// spacings and dash periods are in pattern units.
double PreviewScale(const Trattex::HatchPatternRecord& record, int h) {
  // Longest line spacing or dash cycle of all the lines, with gaps counted by their absolute
  // length. Dashes 0.25 and -0.125 with a spacing of 0.125 give 0.375; at h = 54 the scale is 54 /
  // 3 / 0.375 = 48.
  double longest = 0;
  for (const Trattex::HatchPatternLine& l : record.Lines) {
    double period = 0;
    for (double d : l.dashes) period += std::abs(d);
    longest = std::max({longest, std::abs(l.deltaY), period});
  }
  // A pattern with neither spacing nor dashes would divide by zero, so it is drawn at scale 1.
  return longest > 0 && std::isfinite(longest) ? h / kPreviewRepeats / longest : 1.0;
}

// The pattern over a w x h rectangle, y up, in the pen colour.
QPixmap PatternPreview(Trattex::IHatchRegistry* registry, std::uint32_t id, QSize size) {
  QPixmap picture(size);
  picture.fill(Qt::white);
  const Trattex::HatchPatternRecord* record = registry ? registry->GetPatternInfo(id) : nullptr;
  // A null registry or an unknown id gives a plain white picture without a frame.
  if (!record) return picture;
  QPainter p(&picture);
  p.setPen(Qt::black);
  p.drawRect(0, 0, size.width() - 1, size.height() - 1);
  // The frame takes one pixel on each side: a 120 x 56 picture leaves 118 x 54 for the pattern.
  const int w = size.width() - 2, h = size.height() - 2;
  if (record->IsSolid() || IsSolidName(record->Name)) {
    p.fillRect(1, 1, w, h, Qt::black);
    return picture;
  }
  // Corners of the area to hatch, y up with the origin at the bottom left; the Draw callback turns
  // y over.
  const double corners[4][2] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
  Trattex::HatchFigureParms request;
  request.Pattern = id;
  request.PathCount = 1;
  request.VertexCount = 4;
  // The callbacks capture nothing; the corners and the painter reach them through the user
  // pointers.
  request.GetPt = [](unsigned i, Trattex::HatchFigurePt* out, void* user) {
    const auto* pts = static_cast<const double(*)[2]>(user);
    *out = {0, 0, 0, pts[i][0], pts[i][1]};
    return 0;
  };
  // The const is cast away only to fit the field; GetPt casts it back and just reads the corners.
  request.GetPtUser = const_cast<double(*)[2]>(corners);
  TPreviewContext ctx{&p, 1, 1, double(h)};
  request.Draw = [](const Trattex::HatchFigDrawProcParms* d) {
    const auto& c = *reinterpret_cast<const TPreviewContext*>(d->User);
    if (d->Kind != Trattex::kHatchFigStroke) return 0;
    // With h = 54 and top = 1, y = 0 lands on row 55 and y = 54 on row 1.
    const QPoint a(int(d->X1 + c.left), int(c.h - d->Y1 + c.top));
    if (d->Flags & Trattex::kHatchFigFlagPoint) {
      c.painter->drawPoint(a);
      return 0;
    }
    const QPoint b(int(d->X2 + c.left), int(c.h - d->Y2 + c.top));
    c.painter->drawLine(a, b);
    c.painter->drawPoint(b);
    return 0;
  };
  request.DrawUser = &ctx;
  request.Scale = PreviewScale(*record, h);
  request.MaxX = w;
  request.MaxY = h;
  registry->DrawHatchFigure(&request);
  return picture;
}

// Two overlapping squares with the zones the method fills.
QIcon ModePicture(std::uint32_t mode) {
  QPixmap picture(52, 52);
  picture.fill(Qt::white);
  QPainter p(&picture);
  QPainterPath a, b;
  a.addRect(6, 6, 26, 26);
  b.addRect(20, 20, 26, 26);
  QPainterPath filled;
  // Here mode is the button index, not the fill mode. The squares span 6 to 32 and 20 to 46, so
  // they share 20 to 32; buttons 0 and 1 hatch all but that zone, 2 and 3 only that zone, 4 both
  // squares and the last one the first square without it.
  switch (mode) {
    case 0:
    case 1:
      filled = a.subtracted(b).united(b.subtracted(a));
      break;
    case 2:
    case 3:
      filled = a.intersected(b);
      break;
    case 4:
      filled = a.united(b);
      break;
    default:
      filled = a.subtracted(b);
      break;
  }
  p.fillPath(filled, QBrush(Qt::darkGray, Qt::BDiagPattern));
  p.setPen(Qt::black);
  p.drawPath(a);
  p.drawPath(b);
  return QIcon(picture);
}

}  // namespace

std::uint32_t HatchFillModeOfChoice(std::uint32_t choice) {
  // Choice 5 gives mode 6; an index past the table falls back to the first mode.
  return choice < kHatchBoolModes ? kFillModes[choice] : kFillModes[0];
}

int HatchChoiceOfFillMode(std::uint32_t fillMode) {
  for (std::uint32_t i = 0; i < kHatchBoolModes; ++i)
    if (kFillModes[i] == fillMode) return int(i);
  // Reached for a mode without a button, such as 1, so callers must test for -1 before using the
  // index.
  return -1;
}

// A null registry falls back to the program's HatchRegistry. If that is null as well, the lists
// stay empty and OK only beeps.
THatchSetupDlg::THatchSetupDlg(QWidget* owner, Trattex::IHatchRegistry* registry)
    : QDialog(owner), registry_(registry ? registry : HatchRegistry) {
  setObjectName(QStringLiteral("HatchSetupDlg"));
  auto* layout = new QVBoxLayout(this);
  pageControl_ = Named(new QTabWidget(this), "PageControl");
  layout->addWidget(pageControl_);

  // Made without a parent: addTab below hands the page to the tab control, which then owns it.
  auto* page1 = Named(new QWidget, "TabSheet1");
  auto* p1 = new QGridLayout(page1);
  catLabel_ = Named(new QLabel(page1), "CatLabel");
  categoryComboBox_ = Named(new QComboBox(page1), "CategoryComboBox");
  catLabel_->setBuddy(categoryComboBox_);
  hatchesListBox_ = Named(new QListWidget(page1), "HatchesListBox");
  hatchesListBox_->setMinimumSize(360, 250);
  compactViewCB_ = Named(new QCheckBox(page1), "CompactViewCB");
  angLabel1_ = Named(new QLabel(page1), "AngLabel1");
  angleEdit_ = Named(new QLineEdit(page1), "AngleEdit");
  angLabel2_ = Named(new QLabel(page1), "AngLabel2");
  scaleLabel_ = Named(new QLabel(page1), "ScaleLabel");
  scaleEdit_ = Named(new QLineEdit(page1), "ScaleEdit");
  associativeRG_ = Named(new QGroupBox(page1), "AssociativeRG");
  auto* rg = new QVBoxLayout(associativeRG_);
  associativeRB_ = Named(new QRadioButton(associativeRG_), "AssociativeRB");
  notAssociativeRB_ = Named(new QRadioButton(associativeRG_), "NotAssociativeRB");
  rg->addWidget(associativeRB_);
  rg->addWidget(notAssociativeRB_);
  p1->addWidget(catLabel_, 0, 0);
  p1->addWidget(categoryComboBox_, 0, 1, 1, 3);
  p1->addWidget(hatchesListBox_, 1, 0, 1, 4);
  p1->addWidget(compactViewCB_, 2, 0, 1, 4);
  p1->addWidget(angLabel1_, 3, 0);
  p1->addWidget(angleEdit_, 3, 1);
  p1->addWidget(angLabel2_, 3, 2);
  p1->addWidget(scaleLabel_, 4, 0);
  p1->addWidget(scaleEdit_, 4, 1);
  p1->addWidget(associativeRG_, 3, 3, 2, 1);
  pageControl_->addTab(page1, QString());

  auto* page2 = Named(new QWidget, "TabSheet2");
  auto* p2 = new QVBoxLayout(page2);
  modeGroupBox_ = Named(new QGroupBox(page2), "ModeGroupBox");
  auto* modes = new QGridLayout(modeGroupBox_);
  modeButtons_ = new QButtonGroup(this);
  modeButtons_->setExclusive(true);
  // The names, titles and texts here, kFillModes and ModePicture all go by the same button index,
  // so a reordering has to touch every one of them.
  static const char* const kModeNames[kHatchBoolModes] = {
      "AlternateSpeedBtn",  "XORSpeedBtn", "ANDSpeedBtn",
      "PartialANDSpeedBtn", "ORSpeedBtn",  "PerimAndHolesSpeedBtn"};
  static const MsgRef<> kTitles[kHatchBoolModes] = {msg::m17112, msg::m17114, msg::m17116,
                                                    msg::m17118, msg::m17120, msg::m17122};
  static const MsgRef<> kTexts[kHatchBoolModes] = {msg::m17113, msg::m17115, msg::m17117,
                                                   msg::m17119, msg::m17121, msg::m17123};
  for (std::uint32_t i = 0; i < kHatchBoolModes; ++i) {
    auto* button = Named(new QToolButton(modeGroupBox_), kModeNames[i]);
    button->setCheckable(true);
    button->setFixedSize(61, 61);
    button->setIcon(ModePicture(i));
    button->setIconSize({52, 52});
    // With the index as id, checkedId() is directly the value stored in HatchSetupParams.Mode.
    modeButtons_->addButton(button, int(i));
    auto* title = new QLabel(GetMsg(kTitles[i]), modeGroupBox_);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* text = new QLabel(GetMsg(kTexts[i]), modeGroupBox_);
    text->setWordWrap(true);
    // Three buttons to a column, each two rows high: i = 4 goes to row 2, column 2, with its title
    // beside it in column 3 and the text one row below the title.
    const int row = int(i % 3) * 2, column = int(i / 3) * 2;
    modes->addWidget(button, row, column, 2, 1);
    modes->addWidget(title, row, column + 1);
    modes->addWidget(text, row + 1, column + 1);
    // A click on either label puts the button down.
    for (QLabel* label : {title, text}) {
      label->installEventFilter(this);
      // eventFilter finds the button through this property and ignores widgets without it.
      label->setProperty("modeButton", int(i));
    }
  }
  p2->addWidget(modeGroupBox_);
  p2->addStretch(1);
  pageControl_->addTab(page2, QString());

  previewButton_ = Named(new QPushButton(this), "PreviewButton");
  previewButton_->hide();
  AddOkCancelRow(this, layout, "OkButton", &okButton_, &cancelButton_);

  anglesPopupMenu_ = new QMenu(angleEdit_);
  anglesPopupMenu_->setObjectName(QStringLiteral("AnglesPopupMenu"));
  anglesPopupMenu_->addAction(QStringLiteral("+ / -"), this, [this] { NegateAngle(); });
  anglesPopupMenu_->addSeparator();
  for (int degrees = 0; degrees <= 180; degrees += 15) {
    const QString text = QString::number(degrees);
    // The text is captured by value, as the loop's variable is gone when the action runs.
    anglesPopupMenu_->addAction(text, this, [this, text] { angleEdit_->setText(text); });
  }
  // Makes Qt send the signal instead of opening the edit's standard menu, so the angle menu takes
  // its place.
  angleEdit_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(angleEdit_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { anglesPopupMenu_->popup(angleEdit_->mapToGlobal(at)); });

  setWindowTitle(GetMsg(msg::m17100));
  pageControl_->setTabText(0, GetMsg(msg::m17101));
  pageControl_->setTabText(1, GetMsg(msg::m17102));
  catLabel_->setText(GetMsg(msg::m17103));
  compactViewCB_->setText(GetMsg(msg::m17104));
  angLabel1_->setText(GetMsg(msg::m17105));
  angLabel2_->setText(Bracketed(GetMsg(msg::m601)));
  scaleLabel_->setText(GetMsg(msg::m17106));
  associativeRG_->setTitle(Padded(GetMsg(msg::m17107)));
  associativeRB_->setText(GetMsg(msg::m17108));
  notAssociativeRB_->setText(GetMsg(msg::m17109));
  previewButton_->setText(GetMsg(msg::m17110));
  modeGroupBox_->setTitle(Padded(GetMsg(msg::m17111)));
  okButton_->setText(GetMsg(msg::m500));
  cancelButton_->setText(GetMsg(msg::m501));

  // Both activated and clicked report user actions only, so the values FormCreate sets do not run
  // these handlers.
  connect(categoryComboBox_, &QComboBox::activated, this, [this] { CategoryComboBoxClick(); });
  connect(compactViewCB_, &QCheckBox::clicked, this, [this] { CompactViewCBClick(); });
  connect(okButton_, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  // Comes last because it fills controls that must all exist by now.
  VelumoGuard("THatchSetupDlg", "FormCreate", [this] { FormCreate(); });
}

bool THatchSetupDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const QVariant mode = watched->property("modeButton");
    // The group is exclusive, so checking this button releases the other. The press is not
    // consumed and goes on to the label.
    if (mode.isValid())
      if (auto* button = modeButtons_->button(mode.toInt())) button->setChecked(true);
  }
  return QDialog::eventFilter(watched, event);
}

void THatchSetupDlg::FormCreate() {
  // While this is set FillPatternList leaves the list empty, so no previews are drawn before the
  // category is known.
  filling_ = true;
  pageControl_->setCurrentIndex(0);
  categoryComboBox_->clear();
  if (registry_) {
    std::vector<Trattex::HatchCategoryInfo> categories = registry_->EnumCategories();
    std::vector<std::pair<QString, std::int32_t>> listed;
    for (const auto& c : categories) {
      const QString name = FromU16(c.name);
      // Names that differ only in case are listed once, with the number of the first category
      // found.
      const bool known = std::any_of(listed.begin(), listed.end(), [&](const auto& l) {
        return l.first.compare(name, Qt::CaseInsensitive) == 0;
      });
      if (!known) listed.emplace_back(name, c.number);
    }
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
      return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    for (const auto& [name, number] : listed) categoryComboBox_->addItem(name, number);
  }
  const Trattex::HatchPatternRecord* record =
      registry_ ? registry_->GetPatternInfo(HatchSetupParams.Pattern) : nullptr;
  // An id the registry does not know is replaced in the record itself, so the default pattern
  // stays there even after a cancel.
  if (!record && registry_) {
    HatchSetupParams.Pattern = registry_->GetDefaultPatternID();
    record = registry_->GetPatternInfo(HatchSetupParams.Pattern);
  }
  int category = record ? categoryComboBox_->findData(record->CategoryNumber) : -1;
  // Without a pattern record, or with its category not listed, the first category is shown.
  if (category < 0 && categoryComboBox_->count() > 0) category = 0;
  categoryComboBox_->setCurrentIndex(category);
  // Has to be cleared before FillPatternList, which would otherwise return with an empty list.
  filling_ = false;
  FillPatternList();
  // Row 0 remains the choice when the list does not hold the recorded pattern.
  int item = 0;
  for (int i = 0; i < hatchesListBox_->count(); ++i)
    if (hatchesListBox_->item(i)->data(kItemIdRole).toUInt() == HatchSetupParams.Pattern) item = i;
  if (hatchesListBox_->count() > 0) hatchesListBox_->setCurrentRow(item);

  // Shown in degrees to four significant digits: pi / 4 appears as 45. OK reads this text back, so
  // what is shown is what gets stored.
  angleEdit_->setText(QString::number(HatchSetupParams.Angle * 180.0 / std::numbers::pi, 'g', 4));
  scaleEdit_->setText(QString::number(HatchSetupParams.Scale, 'g', 4));
  (HatchSetupParams.Associative ? associativeRB_ : notAssociativeRB_)->setChecked(true);
  // When the associativity is fixed, the group still shows it but cannot be changed.
  associativeRG_->setEnabled(HatchSetupParams.AssociativityFixed == 0);
  // An index out of range becomes 0, since button() would return null for it.
  const std::uint32_t mode = HatchSetupParams.Mode < kHatchBoolModes ? HatchSetupParams.Mode : 0;
  modeButtons_->button(int(mode))->setChecked(true);
  if (HatchSetupParams.CompactView) {
    // setChecked does not emit clicked, so the handler is called by hand to rebuild the list in
    // the compact view.
    compactViewCB_->setChecked(true);
    CompactViewCBClick();
  }
}

void THatchSetupDlg::FillPatternList() {
  hatchesListBox_->clear();
  // The list is already cleared here, so a missing registry or category leaves it empty rather
  // than stale.
  if (filling_ || !registry_ || categoryComboBox_->currentIndex() < 0) return;
  const std::int32_t category = categoryComboBox_->currentData().toInt();
  struct TItem {
    QString description, name;
    std::uint32_t id;
  };
  std::vector<TItem> items;
  for (std::uint32_t id : registry_->EnumCategoryPatterns(category)) {
    const Trattex::HatchPatternRecord* record = registry_->GetPatternInfo(id);
    // Solid is left out of the sorted patterns whatever the category, and is put back below for
    // one category only.
    if (!record || IsSolidName(record->Name)) continue;
    items.push_back({FromU16(record->Description), FromU16(record->Name), id});
  }
  std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
    return a.description.compare(b.description, Qt::CaseInsensitive) < 0;
  });
  // Inserted after the sort, so that solid comes first regardless of its description.
  if (category == kSolidCategory) {
    std::uint32_t solid = 0;
    if (registry_->FindPatternByName(Trattex::kSolidPatternName, &solid) == 0)
      if (const auto* record = registry_->GetPatternInfo(solid))
        items.insert(items.begin(), {FromU16(record->Description), FromU16(record->Name), solid});
  }
  const bool compact = compactViewCB_->isChecked();
  const QSize previewSize = compact ? QSize(76, 44) : QSize(120, 56);
  hatchesListBox_->setViewMode(compact ? QListView::IconMode : QListView::ListMode);
  hatchesListBox_->setIconSize(previewSize);
  hatchesListBox_->setResizeMode(QListView::Adjust);
  // Icon mode would otherwise let the user drag items about; Static keeps them in sorted order.
  hatchesListBox_->setMovement(QListView::Static);
  // Compact cells are 84 x 70, room for the 76 x 44 icon and the name; an invalid size removes the
  // grid, so rows take their own height.
  hatchesListBox_->setGridSize(compact ? QSize(84, 58 + 12) : QSize());
  for (const TItem& t : items) {
    // Giving the list as parent appends the item, so no addItem call is needed.
    auto* item = new QListWidgetItem(QIcon(PatternPreview(registry_, t.id, previewSize)),
                                     compact ? t.name : t.description + QLatin1Char('\n') + t.name,
                                     hatchesListBox_);
    item->setData(kItemIdRole, t.id);
  }
}

void THatchSetupDlg::CategoryComboBoxClick() {
  VelumoGuard("THatchSetupDlg", "CategoryComboBoxClick", [this] {
    if (filling_) return;
    FillPatternList();
    // Rebuilding the list loses the selection, and OK needs a current item.
    if (hatchesListBox_->count() > 0) hatchesListBox_->setCurrentRow(0);
  });
}

void THatchSetupDlg::CompactViewCBClick() {
  VelumoGuard("THatchSetupDlg", "CompactViewCBClick", [this] {
    // The row is enough to find the pattern again, because the category, and with it the order, is
    // the same in both views.
    const int selected = hatchesListBox_->currentRow();
    FillPatternList();
    if (selected >= 0 && hatchesListBox_->count() > selected)
      hatchesListBox_->setCurrentRow(selected);
  });
}

void THatchSetupDlg::NegateAngle() {
  const auto angle = ParseRealStrict(angleEdit_->text());
  // "45" becomes "-45", and text that does not read as a number becomes "0".
  angleEdit_->setText(angle ? QString::number(-*angle, 'g', 4) : QStringLiteral("0"));
}

void THatchSetupDlg::OkButtonClick() {
  VelumoGuard("THatchSetupDlg", "OkButtonClick", [this] {
    // Every check returns before the record is touched, so a refused OK leaves the old settings
    // whole and the dialog open.
    QListWidgetItem* item = hatchesListBox_->currentItem();
    if (!item) {
      // Nothing to return from an empty list.
      TMsgBox::Beep();
      return;
    }
    const auto angle = ParseRealStrict(angleEdit_->text());
    if (!angle) {
      TMsgBox::Show(GetMsg(msg::m17128) + GetMsg(msg::m17129), TMsgIcon::kCritical);
      angleEdit_->setFocus();
      return;
    }
    const auto scale = ParseRealStrict(scaleEdit_->text());
    // The empty result is tested first, as it must not be dereferenced; a zero scale is refused
    // like unreadable text.
    if (!scale || *scale == 0.0) {
      TMsgBox::Show(GetMsg(msg::m17130) + GetMsg(msg::m17131), TMsgIcon::kCritical);
      scaleEdit_->setFocus();
      return;
    }
    // The group returns -1 when no button is down.
    const int mode = modeButtons_->checkedId();
    if (mode < 0) {
      TMsgBox::Beep();
      return;
    }
    HatchSetupParams.Pattern = item->data(kItemIdRole).toUInt();
    // Whole turns are dropped and the sign is kept: 405 becomes 45 degrees, or about 0.785
    // radians, and -405 becomes -45.
    HatchSetupParams.Angle = std::fmod(*angle, 360.0) * std::numbers::pi / 180.0;
    HatchSetupParams.Scale = *scale;
    HatchSetupParams.Associative = associativeRB_->isChecked() ? 1 : 0;
    HatchSetupParams.Mode = std::uint32_t(mode);
    HatchSetupParams.CompactView = compactViewCB_->isChecked() ? 1 : 0;
    accept();
  });
}

void THatchSetupDlg::reject() {
  // Qt also calls reject for Escape and the window's close button, so the view choice is kept on
  // those ways out too.
  HatchSetupParams.CompactView = compactViewCB_->isChecked() ? 1 : 0;
  QDialog::reject();
}

}  // namespace velumo
