/*
 * Lists the layers in a grid and edits one of them in the fields below, writing changes to the
 * layer list while the dialog is still open. An edit reads the layer, changes a copy and passes
 * both to WriteLayer, which also hands them to the undo writer. shownLayer_ tells which layer the
 * fields belong to, so pending field contents have to be stored before ShowLayerDetails moves it
 * on. filling_ is up while code fills the widgets, and the handlers that check it then store
 * nothing. The first successful write opens an undo group, which the destructor ends.
 */
#include "velumo/imagewin/layers_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "velumo/foundation/app_globals.h"
#include "velumo/foundation/colors.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/color_sel_dialog.h"
#include "velumo/imagewin/layer_icons.h"
#include "velumo/imagewin/prop_combos.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

using VelumoLib::VelumoLayerSettings;

// The column order is shared by ColumnBit, FillRow, the widths in Build and the headings 8131 to
// 8137; a column moved in one place must move in all of them.
constexpr int kColumns = 7;
constexpr int kMaxNameChars = 255, kMaxCostItemChars = 511, kMaxUnitChars = 7;
// The names as stored in a layer, in the order of messages 15011 to 15015. A position here is
// therefore also the entry of the line type combo and the offset of its shown text from 15011.
constexpr std::array<const char16_t*, 5> kLineTypes{u"CONTINUOUS", u"DASHED", u"DOTTED",
                                                    u"DASH-DOT", u"DASH-DOT-DOT"};
// Roles of the grid's items: the icon index or the colour a cell shows.
constexpr int kIconRole = Qt::UserRole + 1;
// Which role holds a value decides how the delegate draws a cell: the icon role is looked at
// first, then the colour role, and a cell with neither is drawn as text.
constexpr int kColorRole = Qt::UserRole + 2;

QString Msg(std::uint32_t id) {
  return GetMsg(msg::FromRange(id, 0));
}

// Stops at the terminator or at the end of the array, so a field filled to its last character is
// read without running past it.
template <std::size_t N>
QString FieldText(const char16_t (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != u'\0') ++n;
  return QString::fromUtf16(field, static_cast<qsizetype>(n));
}

// Cuts the text to N - 1 characters and zeroes the whole field before copying, so a terminator is
// left in place and nothing of a longer earlier text stays behind it.
template <std::size_t N>
void SetField(char16_t (&field)[N], const QString& text) {
  const std::u16string s = text.left(qsizetype(N - 1)).toStdU16String();
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy(s.begin(), s.end(), field);
}

// The bit a column's cell toggles; 0 for the name, line type and colour.
std::uint32_t ColumnBit(int column) {
  switch (column) {
    case 1:
      return kLayerVisible;
    case 2:
      return kLayerLocked;
    case 5:
      return kLayerPrintable;
    case 6:
      return kLayerCostEstimating;
    default:
      return 0;
  }
}

// Answers -1 for a name that is not in the table; FillRow then shows the stored name itself
// instead of a message text.
int LineTypeIndex(const QString& name) {
  for (std::size_t i = 0; i < kLineTypes.size(); ++i)
    if (name.compare(QString::fromUtf16(kLineTypes[i]), Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

// Cells as the grid draws them: icons centred, the colour framed, texts cut
// with an ellipsis.
class TLayersGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QPalette& pal = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    p->fillRect(option.rect, pal.brush(selected ? QPalette::Highlight : QPalette::Base));
    p->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QVariant icon = index.data(kIconRole);
    const QVariant colour = index.data(kColorRole);
    // Icon 0 is a valid variant too, so a hidden layer still gets its icon here; only a cell whose
    // role was never set goes on to the next test.
    if (icon.isValid()) {
      const QPixmap& pixmap = LayerStateIcon(icon.toInt());
      p->drawPixmap(option.rect.left() + (option.rect.width() - pixmap.width()) / 2,
                    option.rect.top() + (option.rect.height() - pixmap.height()) / 2, pixmap);
    } else if (colour.isValid()) {
      // Three nested rectangles: a one pixel frame in the text colour, a one pixel gap in the base
      // colour, and the swatch inside.
      const QRect r = option.rect.adjusted(2, 2, -2, -2);
      p->fillRect(r, pal.color(QPalette::Text));
      p->fillRect(r.adjusted(1, 1, -1, -1), pal.color(QPalette::Base));
      FillLayerColor(*p, r.adjusted(2, 2, -2, -2), colour.toUInt());
    } else {
      const QRect r = option.rect.adjusted(2, 2, -2, -2);
      p->drawText(
          r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, r.width()));
    }
    p->restore();
  }
};

}  // namespace

// Gives 0 for text that is no plain positive number. sscanf answers 1 only when the number is read
// and no other character follows: "12.5" gives 12.5, "12 x" answers 2 and gives 0, and empty text
// answers EOF and gives 0. Infinity and NaN, which %lf also reads, are turned away by isfinite.
double ParseLayerPrice(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  double value = 0;
  char extra = 0;
  // Exactly one number and nothing after it.
  if (std::sscanf(bytes.constData(), "%lf %c", &value, &extra) != 1) return 0;
  return std::isfinite(value) && value > 0 ? value : 0;
}

TLayersDialog::TLayersDialog(QWidget* owner, VelumoLib::IVelumoVectors* vectors,
                             ILayerUndoWriter* undo)
    : QDialog(owner), undo_(undo) {
  vectors_ = Fondix::StdRef<VelumoLib::IVelumoVectors>::Share(vectors);
  // Without vectors, or where they give no layers, layers_ stays empty; LayerCount then answers 0
  // and ReadLayer false, so the dialog opens with an empty grid.
  VelumoLib::IVelumoLayers* layers = nullptr;
  if (vectors && vectors->GetLayers(&layers) == 0 && layers)
    layers_ = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(layers);
  // Held up over the whole set-up, as the widgets are connected in Build before they are filled.
  // EnableControls comes last because it looks at the row FillLayersGrid has selected.
  filling_ = true;
  Build();
  SetupTexts();
  FillLayersGrid();
  EnableControls();
  filling_ = false;
}

TLayersDialog::~TLayersDialog() {
  // Ends the group only if OpenGroup began one, so a dialog closed without a write leaves the undo
  // writer alone. undo_ is still used here and must outlive the dialog.
  if (groupOpen_ && undo_) undo_->EndUndo();
}

void TLayersDialog::Build() {
  setObjectName("LayersDialog");
  resize(664, 504);
  setMinimumSize(460, 400);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* main = new QVBoxLayout(this);

  auto* current = new QFrame(this);
  current->setFrameShape(QFrame::StyledPanel);
  current->setFrameShadow(QFrame::Sunken);
  auto* currentRow = new QHBoxLayout(current);
  currentRow->setContentsMargins(4, 2, 4, 2);
  currLabel_ = new QLabel(current);
  currLabel_->setObjectName("CurrLayerNameLabel1");
  currName_ = new QLabel(current);
  currName_->setObjectName("CurrLayerNameLabel2");
  QFont bold = currName_->font();
  bold.setBold(true);
  currName_->setFont(bold);
  currentRow->addWidget(currLabel_);
  currentRow->addWidget(currName_, 1);
  main->addWidget(current);

  auto* buttons = new QHBoxLayout;
  newBtn_ = new QPushButton(this);
  newBtn_->setObjectName("NewLayerBtn");
  delBtn_ = new QPushButton(this);
  delBtn_->setObjectName("DelLayerBtn");
  currBtn_ = new QPushButton(this);
  currBtn_->setObjectName("MakeCurrLayerBtn");
  // Push buttons in a dialog are auto-default unless told otherwise; without this, Enter could
  // press one of these instead of the Close button.
  for (QPushButton* b : {newBtn_, delBtn_, currBtn_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->addStretch(1);
  main->addLayout(buttons);

  grid_ = new QTableWidget(0, kColumns, this);
  grid_->setObjectName("LayersGrid");
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setDefaultSectionSize(18);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setItemDelegate(new TLayersGridDelegate(grid_));
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_->horizontalHeader()->setStretchLastSection(true);
  static constexpr std::array<int, kColumns> kWidths{180, 36, 44, 110, 60, 56, 100};
  for (int c = 0; c < kColumns; ++c) grid_->setColumnWidth(c, kWidths[std::size_t(c)]);
  main->addWidget(grid_, 1);

  details_ = new QGroupBox(this);
  details_->setObjectName("DatailsGB");
  auto* detailsRow = new QHBoxLayout(details_);
  auto* form = new QFormLayout;
  nameLabel_ = new QLabel(details_);
  nameEdit_ = new QLineEdit(details_);
  nameEdit_->setObjectName("LayerNameEdit");
  colorLabel_ = new QLabel(details_);
  auto* colorRow = new QHBoxLayout;
  auto* colorCombo = new TOwnerDrawnCombo(details_, 20);
  colorCombo->setObjectName("LayerColorCB");
  colorCombo->setMaxVisibleItems(16);
  // The list starts at colour index 1, so item 0 is painted as index 1 and item 254 as index 255.
  // The same + 1 is needed wherever an item becomes an index.
  colorCombo->SetPaintItem([](QPainter& p, const QRect& r, int item, TItemPaintState state) {
    const QPalette& pal = QApplication::palette();
    p.fillRect(r, pal.brush(state.selected ? QPalette::Highlight : QPalette::Base));
    const QRect frame = r.adjusted(2, 2, -2, -2);
    p.fillRect(frame, Qt::black);
    p.fillRect(frame.adjusted(1, 1, -1, -1), pal.brush(QPalette::Base));
    FillLayerColor(p, frame.adjusted(2, 2, -2, -2), ColorIndexToRGB(std::uint32_t(item + 1)));
  });
  colorCB_ = colorCombo;
  colorsDlgBtn_ = new QToolButton(details_);
  colorsDlgBtn_->setObjectName("ShowColorsDlgBtn");
  colorsDlgBtn_->setText(QStringLiteral("..."));
  colorRow->addWidget(colorCB_, 1);
  colorRow->addWidget(colorsDlgBtn_);
  lTypeLabel_ = new QLabel(details_);
  lTypeCB_ = new QComboBox(details_);
  lTypeCB_->setObjectName("LTypeCB");
  form->addRow(nameLabel_, nameEdit_);
  form->addRow(colorLabel_, colorRow);
  form->addRow(lTypeLabel_, lTypeCB_);
  detailsRow->addLayout(form, 1);
  auto* checks = new QVBoxLayout;
  visibleCB_ = new QCheckBox(details_);
  visibleCB_->setObjectName("LayerVisibleCB");
  lockedCB_ = new QCheckBox(details_);
  lockedCB_->setObjectName("LayerLockedCB");
  printableCB_ = new QCheckBox(details_);
  printableCB_->setObjectName("LayerPrintableCB");
  costCB_ = new QCheckBox(details_);
  costCB_->setObjectName("LayerCostEstimatingCB");
  for (QCheckBox* c : {visibleCB_, lockedCB_, printableCB_, costCB_}) checks->addWidget(c);
  detailsRow->addLayout(checks);
  main->addWidget(details_);

  costGroup_ = new QGroupBox(this);
  costGroup_->setObjectName("ComputoGroupBox");
  auto* costForm = new QFormLayout(costGroup_);
  voiceLabel_ = new QLabel(costGroup_);
  voiceCB_ = new QComboBox(costGroup_);
  voiceCB_->setObjectName("VoiceNameComboBox");
  voiceCB_->setEditable(true);
  voiceCB_->setMaxVisibleItems(12);
  // A typed text stays in the edit field and is not added to the list on Enter.
  voiceCB_->setInsertPolicy(QComboBox::NoInsert);
  voiceCB_->lineEdit()->setMaxLength(kMaxCostItemChars);
  priceLabel_ = new QLabel(costGroup_);
  priceEdit_ = new QLineEdit(costGroup_);
  priceEdit_->setObjectName("PriceEdit");
  priceEdit_->setMaxLength(12);
  unitLabel_ = new QLabel(costGroup_);
  unitCB_ = new QComboBox(costGroup_);
  unitCB_->setObjectName("UMisComboBox");
  unitCB_->setEditable(true);
  unitCB_->setInsertPolicy(QComboBox::NoInsert);
  unitCB_->lineEdit()->setMaxLength(kMaxUnitChars);
  costForm->addRow(voiceLabel_, voiceCB_);
  costForm->addRow(priceLabel_, priceEdit_);
  costForm->addRow(unitLabel_, unitCB_);
  main->addWidget(costGroup_);

  auto* bottom = new QHBoxLayout;
  totalLabel_ = new QLabel(this);
  totalLabel_->setObjectName("NTotLayersLabel");
  totalLabel_->setFrameShape(QFrame::StyledPanel);
  totalLabel_->setFrameShadow(QFrame::Sunken);
  shownLabel_ = new QLabel(this);
  shownLabel_->setObjectName("NLayersShownLabel");
  shownLabel_->hide();
  closeBtn_ = new QPushButton(this);
  closeBtn_->setObjectName("CloseBtn");
  closeBtn_->setDefault(true);
  bottom->addWidget(totalLabel_, 1);
  bottom->addWidget(shownLabel_);
  bottom->addWidget(closeBtn_);
  main->addLayout(bottom);

  connect(newBtn_, &QPushButton::clicked, this, [this] { NewLayerBtnClick(); });
  connect(delBtn_, &QPushButton::clicked, this, [this] { DelLayerBtnClick(); });
  connect(currBtn_, &QPushButton::clicked, this, [this] { MakeCurrLayerBtnClick(); });
  connect(closeBtn_, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  // A click on another cell raises currentCellChanged and then cellClicked. The flag set by the
  // first makes the second return, as otherwise a bit column would be toggled twice and end where
  // it began. A further click on the same cell raises cellClicked alone and toggles it. Grid rows
  // count from 0, while LayersGridSelectCell counts them from 1.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    cellJustMoved_ = true;
    LayersGridSelectCell(column, row + 1);
  });
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (std::exchange(cellJustMoved_, false)) return;
    LayersGridSelectCell(column, row + 1);
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { LayersGridDblClick(); });
  connect(nameEdit_, &QLineEdit::editingFinished, this, [this] { CommitLayerName(); });
  // clicked comes from the user and not from setChecked, so showing another layer in the boxes
  // writes nothing. The lambda copies the box and the bit, because it runs long after this call
  // has ended.
  auto bitBox = [this](QCheckBox* box, std::uint32_t bit) {
    connect(box, &QCheckBox::clicked, this, [this, box, bit] {
      if (filling_) return;
      ChangeSelected([box, bit](VelumoLayerSettings& l) {
        l.Flags = box->isChecked() ? (l.Flags | bit) : (l.Flags & ~bit);
      });
      if (bit == kLayerCostEstimating) EnableCostFields(box->isChecked());
    });
  };
  bitBox(visibleCB_, kLayerVisible);
  bitBox(lockedCB_, kLayerLocked);
  bitBox(printableCB_, kLayerPrintable);
  bitBox(costCB_, kLayerCostEstimating);
  connect(colorCB_, &QComboBox::activated, this, [this](int item) {
    if (filling_ || item < 0) return;
    // A layer already shown as the entry keeps its colour (black is shown
    // as index 7, whose entry is white).
    ChangeSelected([item](VelumoLayerSettings& l) {
      l.Color = ColorIndexToRGBKeeping(std::uint32_t(item + 1), l.Color);
    });
  });
  connect(colorsDlgBtn_, &QToolButton::clicked, this, [this] {
    VelumoLayerSettings layer;
    if (!ReadLayer(shownLayer_, layer)) return;
    // The dialog starts on the index of the layer's present colour. Cancelling, or a result
    // flagged kColorSelNone, leaves the layer as it is.
    ColorSelRecord record{RGBToColorIndex(layer.Color & 0xFFFFFF).Index(), 0};
    TColorSelDialog dialog(this, &record);
    if (TDialogRunner::Exec(dialog) != QDialog::Accepted || (record.Flags & kColorSelNone)) return;
    const std::uint32_t index = record.Index;
    ChangeSelected(
        [index](VelumoLayerSettings& l) { l.Color = ColorIndexToRGBKeeping(index, l.Color); });
    // The combo still shows the earlier colour, as ChangeSelected repaints only the grid row.
    ShowLayerDetails(shownLayer_);
  });
  connect(lTypeCB_, &QComboBox::activated, this, [this](int item) {
    if (filling_ || item < 0 || item >= int(kLineTypes.size())) return;
    ChangeSelected([item](VelumoLayerSettings& l) {
      SetField(l.LineStyleName, QString::fromUtf16(kLineTypes[std::size_t(item)]));
    });
  });
}

void TLayersDialog::SetupTexts() {
  // exchange keeps the earlier value and the end of the method puts it back, not false. That lets
  // filling methods call each other: an inner one does not lower the flag while an outer one is
  // still at work.
  const bool was = std::exchange(filling_, true);
  setWindowTitle(Msg(8100));
  currLabel_->setText(Msg(8108) + " ");
  newBtn_->setText(Msg(8103));
  delBtn_->setText(Msg(8104));
  currBtn_->setText(Msg(8105));
  details_->setTitle(" " + Msg(8109) + " ");
  nameLabel_->setText(Msg(8110));
  colorLabel_->setText(Msg(8111));
  lTypeLabel_->setText(Msg(8112));
  visibleCB_->setText(Msg(8113));
  lockedCB_->setText(Msg(8114));
  printableCB_->setText(Msg(8115));
  costCB_->setText(Msg(8137));
  costGroup_->setTitle(" " + Msg(8141) + " ");
  voiceLabel_->setText(Msg(8142));
  priceLabel_->setText(Msg(8143));
  unitLabel_->setText(Msg(8144));
  closeBtn_->setText(Msg(512));
  QStringList headings;
  // Seven messages, one for each of the kColumns columns.
  for (std::uint32_t id = 8131; id <= 8137; ++id) headings << Msg(id);
  grid_->setHorizontalHeaderLabels(headings);
  unitCB_->clear();
  unitCB_->addItems(Msg(8145).split('\n', Qt::SkipEmptyParts));
  voiceCB_->clear();
  if (AppGlobals) {
    QStringList items = AppGlobals->DecayTable + AppGlobals->MaterialTable;
    items.sort(Qt::CaseInsensitive);
    voiceCB_->addItems(items);
  }
  lTypeCB_->clear();
  // The entries must stay in the order of kLineTypes, since the handler in Build uses the chosen
  // position to look up the name it stores.
  for (std::uint32_t id = 15011; id <= 15015; ++id) lTypeCB_->addItem(Msg(id));
  filling_ = was;
}

int TLayersDialog::LayerCount() const {
  std::uint32_t n = 0;
  if (layers_) layers_->GetCount(&n);
  return int(n);
}

// Answers false for -1, for no layers and for an index the layer list refuses, so callers can pass
// shownLayer_ or SelectedLayer() unchecked. The struct is cleared and given its size before each
// read, so nothing of an earlier layer remains in it.
bool TLayersDialog::ReadLayer(int index, VelumoLayerSettings& out) const {
  out = VelumoLayerSettings{};
  out.Size = sizeof out;
  return layers_ && index >= 0 && layers_->GetLayer(std::uint32_t(index), &out) == 0;
}

// A grid row and a layer index are the same number, as FillLayersGrid fills row r from layer r.
// Sorting the grid would break this.
int TLayersDialog::SelectedLayer() const {
  const int row = grid_->currentRow();
  return row >= 0 && row < LayerCount() ? row : -1;
}

// Fills the cells from the settings given and makes an item only where a cell has none, so it
// serves both the first fill and a later repaint.
void TLayersDialog::FillRow(int row, const VelumoLayerSettings& layer) {
  auto cell = [this, row](int column) {
    QTableWidgetItem* item = grid_->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      grid_->setItem(row, column, item);
    }
    return item;
  };
  cell(0)->setText(FieldText(layer.Name));
  cell(1)->setData(kIconRole, (layer.Flags & kLayerVisible) ? 1 : 0);
  cell(2)->setData(kIconRole, (layer.Flags & kLayerLocked) ? 5 : 4);
  const int type = LineTypeIndex(FieldText(layer.LineStyleName));
  cell(3)->setText(type >= 0 ? Msg(15011 + std::uint32_t(type)) : FieldText(layer.LineStyleName));
  cell(4)->setData(kColorRole, layer.Color);
  cell(5)->setData(kIconRole, (layer.Flags & kLayerPrintable) ? 7 : 6);
  // Here the lower number is the set state, 8 against 9, unlike the other three icon pairs.
  cell(6)->setData(kIconRole, (layer.Flags & kLayerCostEstimating) ? 8 : 9);
}

void TLayersDialog::RepaintLayerRow(int row) {
  VelumoLayerSettings layer;
  if (row >= 0 && ReadLayer(row, layer)) FillRow(row, layer);
}

// The grid's signals are blocked because a changed cell is otherwise taken for a user's click:
// with a bit column current, moving the row from code could toggle that layer's bit. A new grid
// has current column -1, which becomes 0.
void TLayersDialog::SelectRow(int row) {
  const QSignalBlocker quiet(grid_);
  grid_->setCurrentCell(row, std::max(grid_->currentColumn(), 0));
}

// Rebuilds the rows, the counts and the colour list, then selects the current layer, not the row
// selected before. A caller that wants another row selects it afterwards, as NewLayerBtnClick
// does.
void TLayersDialog::FillLayersGrid() {
  const bool was = std::exchange(filling_, true);
  std::uint32_t current = 0;
  VelumoLayerSettings layer;
  const bool hasCurrent =
      layers_ && layers_->GetCurrentLayer(&current) == 0 && ReadLayer(int(current), layer);
  currName_->setText(hasCurrent ? FieldText(layer.Name) : Msg(8118));
  const int n = LayerCount();
  {
    const QSignalBlocker quiet(grid_);
    grid_->setRowCount(n);
    for (int r = 0; r < n; ++r) RepaintLayerRow(r);
  }
  totalLabel_->setText(FormatMsg(msg::m8116, n));
  shownLabel_->setText(FormatMsg(msg::m8117, n));
  {
    const QSignalBlocker quiet(colorCB_);
    colorCB_->clear();
    QStringList items;
    for (int i = 1; i <= 255; ++i) items << QString::number(i);
    colorCB_->addItems(items);
  }
  // The details are shown after the colour list is refilled, since clearing it loses the combo's
  // choice.
  if (hasCurrent) {
    SelectRow(int(current));
    ShowLayerDetails(int(current));
  } else {
    ShowLayerDetails(-1);
  }
  filling_ = was;
}

void TLayersDialog::EnableCostFields(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{voiceLabel_, voiceCB_, priceLabel_, priceEdit_,
                                                    unitLabel_, unitCB_})
    w->setEnabled(on);
}

// Moves the fields to another layer and sets shownLayer_, without storing what was typed for the
// one before. An index that cannot be read gives -1 and neutral values, and the methods that store
// through shownLayer_ then do nothing.
void TLayersDialog::ShowLayerDetails(int index) {
  const bool was = std::exchange(filling_, true);
  VelumoLayerSettings layer;
  shownLayer_ = ReadLayer(index, layer) ? index : -1;
  if (shownLayer_ >= 0) {
    nameEdit_->setText(FieldText(layer.Name));
    colorCB_->setCurrentIndex(int(RGBToColorIndex(layer.Color & 0xFFFFFF).Index()) - 1);
    const int type = LineTypeIndex(FieldText(layer.LineStyleName));
    if (type >= 0) lTypeCB_->setCurrentIndex(type);
    visibleCB_->setChecked(layer.Flags & kLayerVisible);
    lockedCB_->setChecked(layer.Flags & kLayerLocked);
    printableCB_->setChecked(layer.Flags & kLayerPrintable);
    const bool cost = layer.Flags & kLayerCostEstimating;
    costCB_->setChecked(cost);
    EnableCostFields(cost);
    // The cost fields stay empty while the layer is not used for cost estimating, even if it holds
    // cost data; StoreLayerDetails skips them on the same flag, so that data is not overwritten
    // with blanks.
    voiceCB_->setEditText(cost ? FieldText(layer.CostDescription) : QString());
    priceEdit_->setText(cost ? QString::asprintf("%g", layer.CostUnitPrice) : QString());
    unitCB_->setEditText(cost ? FieldText(layer.CostUnit) : QString());
  } else {
    nameEdit_->clear();
    colorCB_->setCurrentIndex(0);
    lTypeCB_->setCurrentIndex(0);
    visibleCB_->setChecked(true);
    printableCB_->setChecked(true);
    lockedCB_->setChecked(false);
    costCB_->setChecked(false);
    EnableCostFields(false);
    voiceCB_->setEditText(QString());
    priceEdit_->clear();
    unitCB_->setEditText(QString());
  }
  filling_ = was;
}

// Depends on the grid's current row and on the layer count, so it has to run after either has
// changed. At kMaxLayers no further layer can be begun.
void TLayersDialog::EnableControls() {
  newBtn_->setEnabled(layers_ && LayerCount() < int(kMaxLayers));
  const bool row = SelectedLayer() >= 0;
  for (QWidget* w :
       std::initializer_list<QWidget*>{currBtn_, delBtn_, nameEdit_, colorCB_, colorsDlgBtn_,
                                       lTypeCB_, visibleCB_, lockedCB_, printableCB_, costCB_})
    w->setEnabled(row);
}

// Begins the undo group once, at the first write, so that the dialog's changes are undone
// together. Later calls return at once.
void TLayersDialog::OpenGroup() {
  if (groupOpen_ || !undo_) return;
  undo_->BeginUndo();
  groupOpen_ = true;
}

void TLayersDialog::WriteLayer(int index, const VelumoLayerSettings& before,
                               const VelumoLayerSettings& after) {
  // The undo record is stored only after the layer list has taken the change; a refused one leaves
  // no record and opens no group.
  if (!layers_ || layers_->SetLayer(std::uint32_t(index), &after) != 0) return;
  OpenGroup();
  if (undo_) undo_->StoreLayerModified(std::uint32_t(index), before, after);
}

// Reads the shown layer afresh and lets the callback alter a copy, so fields the callback does not
// touch keep their stored values. Used by the check boxes, the colour, the line type and the name.
void TLayersDialog::ChangeSelected(const std::function<void(VelumoLayerSettings&)>& change) {
  const int i = shownLayer_;
  VelumoLayerSettings before;
  if (!ReadLayer(i, before)) return;
  const bool was = std::exchange(filling_, true);
  VelumoLayerSettings after = before;
  change(after);
  WriteLayer(i, before, after);
  // The row is read back from the layer list, so after a refused write it shows what is really
  // stored.
  RepaintLayerRow(i);
  filling_ = was;
}

// Runs on editingFinished and again before a change of row, a new layer or closing. The repeat
// does no harm: once stored, the name equals the one in the layer and the method ends early. False
// means the name was refused and the old one stays.
bool TLayersDialog::CommitLayerName() {
  if (filling_) return true;
  const int i = shownLayer_;
  VelumoLayerSettings stored;
  if (!ReadLayer(i, stored)) return true;
  const QString name = nameEdit_->text().trimmed();
  // A difference in outer blanks alone is no new name: the edit is tidied and nothing is written.
  if (name == FieldText(stored.Name)) {
    if (nameEdit_->text() != name) nameEdit_->setText(name);
    return true;
  }
  std::uint32_t reason = 0;
  std::uint32_t other = 0;
  // The lookup answers 0 when a layer has the name; a hit on layer i itself is no clash. It runs
  // only for a name that is neither empty nor too long.
  if (name.isEmpty())
    reason = 8122;
  else if (name.size() > kMaxNameChars)
    reason = 8123;
  else if (layers_->LayerIndexByName(name.toStdU16String().c_str(), &other) == 0 && int(other) != i)
    reason = 8121;
  if (reason) {
    // The old name goes back before the message is shown. Should the edit finish again as it loses
    // the focus to the box, the check finds the stored name and gives no second message.
    const bool was = std::exchange(filling_, true);
    // The name that is stored stays; the edit shows it again.
    nameEdit_->setText(FieldText(stored.Name));
    filling_ = was;
    TMsgBox::Show(Msg(8120) + "\n" + Msg(reason), TMsgIcon::kCritical);
    nameEdit_->setFocus();
    return false;
  }
  ChangeSelected([&name](VelumoLayerSettings& l) { SetField(l.Name, name); });
  nameEdit_->setText(name);
  std::uint32_t current = 0;
  if (layers_->GetCurrentLayer(&current) == 0 && int(current) == i) currName_->setText(name);
  return true;
}

// The cost item, price and unit have no handler of their own, so they reach the layer only through
// this method, which has to run before the fields show another layer. The price goes through
// ParseLayerPrice, so unreadable text is stored as 0.
bool TLayersDialog::StoreLayerDetails() {
  const int i = shownLayer_;
  VelumoLayerSettings before;
  if (!ReadLayer(i, before)) return true;
  VelumoLayerSettings after = before;
  if (after.Flags & kLayerCostEstimating) {
    SetField(after.CostDescription, voiceCB_->currentText().trimmed().left(kMaxCostItemChars));
    after.CostUnitPrice = ParseLayerPrice(priceEdit_->text());
    SetField(after.CostUnit, unitCB_->currentText().trimmed().left(kMaxUnitChars));
  }
  WriteLayer(i, before, after);
  return true;
}

// The row counts from 1, so row 3 with column 1 toggles the visible bit of layer 2. A grid with no
// current cell reports -1, which arrives as 0 and is ignored.
void TLayersDialog::LayersGridSelectCell(int column, int row) {
  if (filling_ || row < 1) return;
  // The details shown so far belong to the row being left.
  CommitLayerName();
  StoreLayerDetails();
  const bool was = std::exchange(filling_, true);
  const int index = row - 1;
  // Read only now, after the stores above: when the clicked row is the one already shown, an
  // earlier copy would write the old name and cost data back.
  if (const std::uint32_t bit = ColumnBit(column)) {
    VelumoLayerSettings before;
    if (ReadLayer(index, before)) {
      VelumoLayerSettings after = before;
      after.Flags ^= bit;
      WriteLayer(index, before, after);
      RepaintLayerRow(index);
    }
  }
  ShowLayerDetails(index);
  EnableControls();
  filling_ = was;
}

// The open fields are stored first, as FillLayersGrid moves them to another layer.
void TLayersDialog::NewLayerBtnClick() {
  CommitLayerName();
  StoreLayerDetails();
  if (!layers_) return;
  QString name;
  // Takes the first number whose name is not found: with numbers 1 and 2 in use the new layer gets
  // 3, and a gap left by a deleted layer is used again.
  for (int n = 1;; ++n) {
    name = FormatMsg(msg::m8119, n);
    std::uint32_t index = 0;
    if (layers_->LayerIndexByName(name.toStdU16String().c_str(), &index) != 0) break;
  }
  VelumoLayerSettings layer{};
  layer.Size = sizeof layer;
  SetField(layer.Name, name);
  // Without kLayerDeletable, DelLayerBtnClick would refuse to remove the layer again.
  layer.Flags = kLayerVisible | kLayerPrintable | kLayerDeletable;
  SetField(layer.LineStyleName, QStringLiteral("CONTINUOUS"));
  layer.LineStyleScaleFactor = 1.0;
  layer.LineWidth = 1;
  std::uint32_t index = 0;
  if (layers_->AddLayer(&layer, &index) != 0) return;
  OpenGroup();
  if (undo_) undo_->StoreLayerAdded(index, layer);
  // FillLayersGrid selects the current layer, so the new row is selected after it. filling_ must
  // be put back before LayersGridSelectCell, which returns at once while it is up; column 0 is
  // passed because it has no bit to toggle.
  const bool was = std::exchange(filling_, true);
  FillLayersGrid();
  SelectRow(int(index));
  filling_ = was;
  LayersGridSelectCell(0, int(index) + 1);
  EnableControls();
  if (details_->isVisible()) nameEdit_->setFocus();
}

void TLayersDialog::DelLayerBtnClick() {
  const int i = SelectedLayer();
  VelumoLayerSettings layer;
  if (!ReadLayer(i, layer)) return;
  std::uint32_t onLayer = 0, current = 0;
  const bool hasVectors =
      vectors_ && vectors_->GetVectorCountOnLayer(std::uint32_t(i), &onLayer) == 0 && onLayer > 0;
  const bool isCurrent = layers_->GetCurrentLayer(&current) == 0 && int(current) == i;
  // Layer 0, the current layer, a layer holding vectors and one not marked deletable all stay; the
  // same message lists the reasons together.
  if (!(layer.Flags & kLayerDeletable) || i == 0 || hasVectors || isCurrent) {
    QStringList lines;
    for (std::uint32_t id = 8125; id <= 8129; ++id) lines << Msg(id);
    TMsgBox::Show(lines.join('\n'), TMsgIcon::kCritical);
    return;
  }
  OpenGroup();
  // Stored with the settings read above, while the layer is still in the list.
  if (undo_) undo_->StoreLayerDeleted(std::uint32_t(i), layer);
  layers_->DeleteLayer(std::uint32_t(i));
  FillLayersGrid();
  EnableControls();
}

// Makes the selected layer the current one and shows its name at the top; where the layer list
// refuses, the old name stays. No undo record is stored for this.
void TLayersDialog::LayersGridDblClick() {
  const int i = SelectedLayer();
  if (i < 0 || !layers_ || layers_->SetCurrentLayer(std::uint32_t(i)) != 0) return;
  VelumoLayerSettings layer;
  if (ReadLayer(i, layer)) currName_->setText(FieldText(layer.Name));
}

// The name is stored first, so that the one read back for the label is the name just typed.
void TLayersDialog::MakeCurrLayerBtnClick() {
  CommitLayerName();
  StoreLayerDetails();
  LayersGridDblClick();
}

void TLayersDialog::CloseBtnClick() {
  CommitLayerName();
  StoreLayerDetails();
  done(QDialog::Accepted);
}

// A refused name does not keep the dialog open: the message is shown, the stored name stays, and
// the close goes on.
void TLayersDialog::closeEvent(QCloseEvent* event) {
  // The close box keeps every stored change; a name still being typed is
  // checked like any other.
  CommitLayerName();
  QDialog::closeEvent(event);
}

}  // namespace velumo
