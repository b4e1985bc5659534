/*
 * Fills the main window's grids, counts label and painted combos, and keeps them and the text tool
 * bar in step with the record the property linker gives. Values shown in combos and text boxes are
 * set with signals blocked, so they are not taken for the user's choice. A real choice goes
 * through ApplyControlChange, which reads the record, changes one group of it and hands it back. A
 * row chosen in a grid changes the drawing's selection first; the image window then passes it on.
 * The form's docks and tool bars must exist before construction, as controls are found there by
 * name.
 */
#include "velumo/shell/main_form_props.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>
#include <utility>

#include "velumo/foundation/colors.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/drawing_image_form.h"
#include "velumo/imagewin/prop_combos.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/shell/data_tab_models.h"
#include "velumo/shell/main_form.h"
#include "velumolib/project/layers.h"

namespace velumo {

namespace {

constexpr std::uint16_t kTextFirst = 1601, kTextLast = 1609;
constexpr std::uint16_t kLayerCombo = 1618, kColorCombo = 1619, kStyleCombo = 1620,
                        kWidthCombo = 1621;
constexpr int kMaxFaceChars = 255;

// Choosing the entry an RGB colour is shown as keeps that colour: black
// shows as index 7, whose palette entry is white.
bool IsRGBShownAs(const Pixara::GfxColor& c, int index) {
  return !c.IsIndex() && RGBShowsAsIndex(c.Value, std::uint32_t(index));
}

// One data grid: the tab page it goes on, its object name and its column widths. No model may have
// more columns than the nine widths, since BuildGrids reads one for each column; a page with fewer
// leaves the last at 0.
struct TGridColumns {
  const char* page;
  const char* grid;
  std::array<int, 9> widths;
};
// Row i belongs to models_[i], grids_[i] and emptyLabels_[i], and Slot casts a TPropGrid to the
// same index, so the order here, in BuildGrids and in the enumeration has to agree. The page name
// also leads to the label of the empty page: "PointsTabSheet" gives "PointsBackPanel".
constexpr std::array<TGridColumns, 3> kGrids{{
    {"PointsTabSheet", "PointsDrawGrid", {36, 48, 104, 104, 104, 90, 90, 40, 0}},
    {"MeasuresTabSheet", "MeasuresDrawGrid", {36, 32, 48, 104, 90, 90, 90, 90, 40}},
    {"VectorsTabSheet", "VectorsDrawGrid", {28, 78, 81, 72, 79, 78, 64, 64, 0}},
}};

int Slot(TPropGrid grid) {
  return static_cast<int>(grid);
}

// Null when the name is unknown or belongs to another kind of control; callers have to test it.
QComboBox* Combo(TMainForm& form, const char* name) {
  return qobject_cast<QComboBox*>(form.Control(name));
}

// Shows an entry without telling the listeners. An item past the end selects nothing: item 7 of a
// box with 7 entries becomes -1, and -1 itself stays -1.
void SelectItem(QComboBox* combo, int item) {
  if (!combo) return;
  const QSignalBlocker quiet(combo);
  combo->setCurrentIndex(item < combo->count() ? item : -1);
}

// The name may be a tool button or an action, such as an item in a drop-down; the button is tried
// first. A name found in neither counts as not checked.
bool Checked(TMainForm& form, const char* name) {
  if (auto* button = qobject_cast<QToolButton*>(form.Control(name))) return button->isChecked();
  if (QAction* action = form.Action(name)) return action->isChecked();
  return false;
}

// Cuts the text to capacity - 1 units and clears the whole field first, so the name ends in a zero
// and nothing of a longer old name remains. The capacity must be at least 1.
void CopyName(char16_t* field, std::size_t capacity, const QString& text) {
  const std::u16string s = text.left(qsizetype(capacity - 1)).toStdU16String();
  std::fill(field, field + capacity, u'\0');
  std::copy(s.begin(), s.end(), field);
}

}  // namespace

TMainFormPropControls::TMainFormPropControls(TMainForm& form, IDataLinker& linker)
    : QObject(&form), form_(form), linker_(linker) {
  BuildGrids();
  BuildMoreInfos();
  SetupOwnerDrawnCombos();
  ApplyLanguage();
  // Registered last, so that a call from the linker finds the grids, models and label already
  // built.
  linker_.SetPropControls(this);
}

TMainFormPropControls::~TMainFormPropControls() {
  // The linker keeps a plain pointer to this object, so it must outlive it and be told to let go
  // here.
  linker_.SetPropControls(nullptr);
}

bool TMainFormPropControls::CurrentRecord(ObjPropsRecord& record) const {
  return linker_.GetCurrentProps(nullptr, nullptr, &record, nullptr);
}

void TMainFormPropControls::BuildGrids() {
  QTabWidget* tabs = form_.TablesPageControl();
  // Without the tab control the models stay null too, which is why the other methods test them
  // before use.
  if (!tabs) return;
  // The properties page is not offered: its text claimed a state it never
  // followed.
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->widget(i)->objectName() == "PropertiesTabSheet") tabs->setTabVisible(i, false);
  // The models get a way to ask for the record rather than a copy, so each call sees the window
  // that is current at that moment.
  auto source = [this](ObjPropsRecord& record) { return CurrentRecord(record); };
  models_[0] = new TPointsTabModel(source, this);
  models_[1] = new TMeasuresTabModel(source, this);
  models_[2] = new TVectorsTabModel(source, this);
  for (std::size_t i = 0; i < kGrids.size(); ++i) {
    QWidget* page = tabs->findChild<QWidget*>(kGrids[i].page);
    // A missing page leaves its grid null, while its model exists and still takes row counts.
    if (!page) continue;
    auto* view = new QTableView(page);
    view->setObjectName(kGrids[i].grid);
    view->setModel(models_[i]);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(18);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The grids paint the drawing's selection and keep none of their own:
    // a click only moves the current row.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setFocusPolicy(Qt::ClickFocus);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (i == 2) {
      QFont font = view->font();
      font.setPixelSize(11);
      view->setFont(font);
    }
    for (int c = 0; c < models_[i]->columnCount(); ++c)
      view->setColumnWidth(c, kGrids[i].widths[std::size_t(c)]);
    // Hidden until ShowGrid reports at least one row.
    view->hide();
    if (auto* layout = qobject_cast<QVBoxLayout*>(page->layout())) {
      layout->setContentsMargins(0, 0, 0, 0);
      layout->addWidget(view, 1);
    }
    // The back panel says "no items" only while there are none.
    emptyLabels_[i] =
        page->findChild<QLabel*>(QString(kGrids[i].page).replace("TabSheet", "BackPanel"));
    grids_[i] = view;
    // Mouse events arrive at the viewport and keys at the view itself, so the filter has to sit on
    // both.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    // A row moved by a key; a click is taken at its press, also on the
    // current row.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, i](const QModelIndex& current) {
              if (current.isValid() && !syncing_)
                RowChosen(int(i), current.row(), std::exchange(lastModifiers_, Qt::NoModifier));
            });
  }
}

void TMainFormPropControls::BuildMoreInfos() {
  QToolBar* bar = form_.ToolBar("ToolBar_ObjProps");
  if (!bar) return;
  moreInfos_ = new QLabel(bar);
  moreInfos_->setObjectName("PropsMoreInfosLabel");
  moreInfos_->setContentsMargins(6, 0, 6, 0);
  // A widget in a tool bar is shown and hidden through the action that holds it, not through the
  // widget. The action gets a name because ShowMoreInfos looks it up again.
  QAction* holder = bar->addWidget(moreInfos_);
  holder->setObjectName("PropsMoreInfosPanel");
  holder->setVisible(false);
}

void TMainFormPropControls::SetupOwnerDrawnCombos() {
  if (auto* colors = qobject_cast<TOwnerDrawnCombo*>(form_.Control("ObjProps_ColorsCB")))
    colors->SetPaintItem([](QPainter& p, const QRect& r, int item, TItemPaintState state) {
      PaintColorItem(p, r, item, state);
    });
  if (auto* layers = qobject_cast<TOwnerDrawnCombo*>(form_.Control("ObjProps_LayersCB")))
    layers->SetPaintItem([this](QPainter& p, const QRect& r, int item, TItemPaintState state) {
      // Only a rectified image has a layer table to draw from.
      auto record = std::make_unique<ObjPropsRecord>();
      auto layer = std::make_unique<VelumoLib::VelumoLayerSettings>();
      layer->Size = sizeof *layer;
      // The entry's position is the layer's index, and GetLayer answers 0 when it succeeds. If any
      // of these tests fails, the entry is painted from a null layer.
      const bool found = CurrentRecord(*record) && record->RctfdImage && record->Layers &&
                         record->Layers->GetLayer(std::uint32_t(item), layer.get()) == 0;
      PaintLayerItem(p, r, found ? layer.get() : nullptr, state);
    });
}

// The headings are not stored in the views: the signal makes them ask the models again for columns
// 0 to columnCount() - 1.
void TMainFormPropControls::ApplyLanguage() {
  for (TDataTabModel* model : models_)
    if (model) emit model->headerDataChanged(Qt::Horizontal, 0, model->columnCount() - 1);
}

// The positions in this box, the line style box and the line width box are the ones
// ApplyControlChange reads back: 0 is by layer, 1 is by block, the values follow, and -1 stands
// for mixed.
void TMainFormPropControls::SetColorItem(int item) {
  SelectItem(Combo(form_, "ObjProps_ColorsCB"), item);
}

void TMainFormPropControls::SetLineStyleItem(int item) {
  SelectItem(Combo(form_, "ObjProps_LnStyleCB"), item);
}

void TMainFormPropControls::SetLineWidthItem(int item) {
  SelectItem(Combo(form_, "ObjProps_LnWidthCB"), item);
}

// Makes one entry for each layer, so that an entry's position is the layer's index. The entries
// are rebuilt only when the number differs. The count has to be set before SetLayerItem, which
// cannot select an entry that is not there yet.
void TMainFormPropControls::SetLayerCount(int count) {
  QComboBox* combo = Combo(form_, "ObjProps_LayersCB");
  if (!combo) return;
  const QSignalBlocker quiet(combo);
  // Read before clear(), which loses it. With entry 4 chosen, a change to 6 layers keeps it, while
  // a change to 3 leaves nothing chosen.
  const int current = combo->currentIndex();
  if (combo->count() != count) {
    combo->clear();
    QStringList items;
    for (int i = 0; i < count; ++i) items << QString::number(i);
    combo->addItems(items);
    combo->setCurrentIndex(current < count ? current : -1);
  }
  // The names and states are painted from the table: show them again.
  combo->update();
}

void TMainFormPropControls::SetLayerItem(int item) {
  SelectItem(Combo(form_, "ObjProps_LayersCB"), item);
}

void TMainFormPropControls::SelectFont(const QString& face, const QString& size) {
  // A face that is not installed or a size off the list is still the text's
  // own: the editable box shows it as typed.
  auto show = [](QComboBox* c, const QString& text, Qt::MatchFlags match) {
    if (!c) return;
    const int item = c->findText(text, match);
    SelectItem(c, item);
    // Comes after SelectItem, because choosing -1 empties the edit field and would wipe the text.
    // SelectItem's blocker has ended by then, so a new one is needed.
    if (item < 0 && c->isEditable()) {
      const QSignalBlocker quiet(c);
      c->setEditText(text);
    }
  };
  // Font names match whatever their case; sizes must match exactly.
  show(Combo(form_, "Text_FontFaceComboBox"), face, Qt::MatchFixedString);
  show(Combo(form_, "Text_FontSizeComboBox"), size, Qt::MatchExactly);
}

void TMainFormPropControls::ClearFont() {
  SelectItem(Combo(form_, "Text_FontFaceComboBox"), -1);
  SelectItem(Combo(form_, "Text_FontSizeComboBox"), -1);
}

void TMainFormPropControls::SetText(const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(form_.Control("Text_TextEdit"))) {
    const QSignalBlocker quiet(edit);
    edit->setText(text);
  }
}

void TMainFormPropControls::ShowMoreInfos(bool show, int selected, int present, int common) {
  if (!moreInfos_) return;
  // The counts are written only when shown; while hidden, the label keeps its old text.
  if (show) moreInfos_->setText(FormatMsg(msg::m16000, selected, present, common));
  QToolBar* bar = form_.ToolBar("ToolBar_ObjProps");
  for (QAction* a : bar ? bar->actions() : QList<QAction*>{})
    if (a->objectName() == "PropsMoreInfosPanel") a->setVisible(show);
}

// Sets the row count of one grid and swaps it with its empty label, so that only one of them
// shows: 0 rows hides the grid, 1 row hides the label.
void TMainFormPropControls::ShowGrid(TPropGrid grid, int rows) {
  const int i = Slot(grid);
  if (!models_[i]) return;
  // A row that goes moves the current row: that is no choice of the user.
  const bool was = std::exchange(syncing_, true);
  models_[i]->SetRows(rows);
  syncing_ = was;
  if (grids_[i]) grids_[i]->setVisible(rows > 0);
  if (emptyLabels_[i]) emptyLabels_[i]->setVisible(rows <= 0);
}

void TMainFormPropControls::SyncGrids() {
  for (TPropGrid grid : {TPropGrid::Points, TPropGrid::Measures, TPropGrid::Vectors}) {
    TDataTabModel* model = models_[Slot(grid)];
    if (model) ShowGrid(grid, model->CountRows());
  }
  // The layer items follow the table through its edits and their undo.
  auto record = std::make_unique<ObjPropsRecord>();
  std::uint32_t layers = 0;
  // GetCount answers 0 on success. Without a record or a layer table the combo keeps the entries
  // it has.
  if (CurrentRecord(*record) && record->Layers && record->Layers->GetCount(&layers) == 0)
    SetLayerCount(int(layers));
}

// Null when the page was not found at construction or the view has since been destroyed.
QTableView* TMainFormPropControls::Grid(TPropGrid grid) const {
  return grids_[Slot(grid)];
}

TDataTabModel* TMainFormPropControls::Model(TPropGrid grid) const {
  return models_[Slot(grid)];
}

bool TMainFormPropControls::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      lastModifiers_ = Qt::NoModifier;
      for (std::size_t i = 0; i < std::size(grids_); ++i) {
        if (!grids_[i] || watched != grids_[i]->viewport()) continue;
        const auto* e = static_cast<QMouseEvent*>(event);
        const QModelIndex at = grids_[i]->indexAt(e->position().toPoint());
        if (at.isValid() && e->button() == Qt::LeftButton)
          RowChosen(int(i), at.row(), e->modifiers());
      }
      break;
    case QEvent::KeyPress:
      // The filter runs before the view handles the key, so the row change this key causes finds
      // its modifiers here. The change takes them with std::exchange, and the next one does not
      // inherit them.
      lastModifiers_ = static_cast<QKeyEvent*>(event)->modifiers();
      break;
    default:
      break;
  }
  // The base class answers false, so the view still receives the event.
  return QObject::eventFilter(watched, event);
}

// Lets the model change the drawing's selection, then has the image window show it. When SelectRow
// refuses, nothing is refreshed. A child window that is not an image window skips the redraw, but
// the commands and the grid are still updated.
void TMainFormPropControls::RowChosen(int grid, int row, Qt::KeyboardModifiers held) {
  TDataTabModel* model = models_[std::size_t(grid)];
  if (!model || !model->SelectRow(row, held)) return;
  // The window shows the new selection without reloading its drawing, and
  // hands its properties to the bars and the grids as any selection does.
  if (auto* window = dynamic_cast<TDrawingImageForm*>(form_.ActiveFenzoChild())) {
    window->ReloadDrawing(false);
    if (TScrollPaintBox* box = window->PaintBox()) box->viewport()->update();
    window->HandleSelectionChange();
  }
  form_.InvalidateCommands(false);
  model->SetRows(model->rowCount());
}

// Starts from the current record, so the groups the control does not cover go back as they were
// read. Nothing is written when there is no record or the id is not one of these controls.
bool TMainFormPropControls::ApplyControlChange(std::uint16_t id) {
  auto record = std::make_unique<ObjPropsRecord>();
  if (!CurrentRecord(*record)) return false;
  ObjPropsRecord& r = *record;
  // A missing combo reads as -1, the same as one with nothing chosen, and so ends up as mixed in
  // the cases below.
  auto item = [this](const char* name) {
    QComboBox* c = Combo(form_, name);
    return c ? c->currentIndex() : -1;
  };
  switch (id) {
    case kLayerCombo: {
      const int n = item("ObjProps_LayersCB");
      r.ValidMask |= kPropLayer;
      // Without a chosen entry only the mode changes; the record's layer index stays as it was.
      r.LayerMode = n < 0 ? kLayerMixed : kLayerOne;
      if (n >= 0) r.LayerIndex = n;
      break;
    }
    case kColorCombo: {
      // From entry 2 on, the colour index is one less than the position: entry 8 sets index 7. If
      // the record holds black as RGB, which is shown at that same entry, choosing it leaves the
      // RGB value alone instead of turning it into index 7.
      const int n = item("ObjProps_ColorsCB");
      r.ValidMask |= kPropColor;
      if (n < 0)
        Pixara::GfxColor::SetMixed(&r.Color);
      else if (n == 0)
        Pixara::GfxColor::SetByLayer(&r.Color);
      else if (n == 1)
        Pixara::GfxColor::SetByBlock(&r.Color);
      else if (!IsRGBShownAs(r.Color, n - 1))
        Pixara::GfxColor::SetIndex(&r.Color, std::uint16_t(n - 1));
      break;
    }
    case kStyleCombo: {
      static constexpr std::array<const char16_t*, 5> kNames{u"CONTINUOUS", u"DASHED", u"DOTTED",
                                                             u"DASH-DOT", u"DASH-DOT-DOT"};
      const int n = item("ObjProps_LnStyleCB");
      r.ValidMask |= kPropLineStyle;
      r.LnStyleMode = n < 0    ? kLnStyleMixed
                      : n == 0 ? kLnStyleByLayer
                      : n == 1 ? kLnStyleByBlock
                               : kLnStyleNamed;
      // Entries 2 to 6 take names 0 to 4, so entry 3 writes "DASHED". The field is cleared first,
      // because the copy brings no closing zero: over "CONTINUOUS" it would otherwise read
      // "DASHEDUOUS".
      if (n >= 2) {
        std::fill(std::begin(r.LnStyleName), std::end(r.LnStyleName), u'\0');
        if (n <= 6)
          std::char_traits<char16_t>::copy(
              r.LnStyleName, kNames[std::size_t(n - 2)],
              std::char_traits<char16_t>::length(kNames[std::size_t(n - 2)]));
      }
      break;
    }
    case kWidthCombo: {
      const int n = item("ObjProps_LnWidthCB");
      r.ValidMask |= kPropLineWidth;
      r.LnWidthMode = n < 0    ? kLnWidthMixed
                      : n == 0 ? kLnWidthByLayer
                      : n == 1 ? kLnWidthByBlock
                               : kLnWidthPoints;
      // The first two entries carry no width, so entry 2 gives 1 and entry 5 gives 4. For by
      // layer, by block and mixed the old number stays, and the mode alone tells the difference.
      if (n >= 2) r.LnWidth = n - 1;
      break;
    }
    default: {
      // Any id from 1601 to 1609 rewrites the whole font from the tool bar, not just the part
      // whose control changed.
      if (id < kTextFirst || id > kTextLast) return false;
      r.ValidMask |= kPropFont;
      r.FontMode = kFontOne;
      r.Font.Size = sizeof r.Font;
      if (QComboBox* face = Combo(form_, "Text_FontFaceComboBox"))
        CopyName(r.Font.Face, std::size(r.Font.Face), face->currentText().left(kMaxFaceChars));
      if (QComboBox* size = Combo(form_, "Text_FontSizeComboBox")) {
        bool number = false;
        const int height = size->currentText().trimmed().toInt(&number, 10);
        // Text that is not a whole number keeps the old height: " 12 " gives 12, while "12.5" or
        // an empty box changes nothing.
        if (number) r.Font.Height = height;
      }
      r.Font.Bold = Checked(form_, "Text_BoldToolButton") ? 1 : 0;
      r.Font.Italic = Checked(form_, "Text_ItalicToolButton") ? 1 : 0;
      r.Font.Underline = Checked(form_, "Text_UnderlineToolButton") ? 1 : 0;
      // Centre is tested before right, so it wins if both are checked; with neither checked the
      // value is 0.
      r.Font.Align = Checked(form_, "Text_AlignCenterToolButton")  ? 1
                     : Checked(form_, "Text_AlignRightToolButton") ? 2
                                                                   : 0;
      break;
    }
  }
  // Reached only by the cases that changed the record; the early returns above leave the linker
  // untouched.
  linker_.SetCurrentProps(nullptr, r, false);
  return true;
}

}  // namespace velumo
