/*
 * Shows the areas table in a grid and passes it on as clipboard text, a spreadsheet or a document.
 * The constructor builds the table, then the widgets, then fills them, and each step needs the one
 * before. The clipboard and both exports read the table and not the grid, so what the user does to
 * the grid does not reach them. Both export buttons share ExportAndOpen, which differs between
 * them just by extension, filter and writer, and which turns to SaveExportAs when the desktop
 * opens nothing.
 */
#include "velumo/rctfdimg/areas_compute_form.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <system_error>

#include "platform/varix/temp_files.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/folders.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/rctfdimg/areas_export.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TDUNEROAreasComputeForm";
// One width in pixels for each table column. The description's width also decides where its text
// wraps, and so how high its rows become.
constexpr int kColumnWidths[TAreasTable::kColumns] = {44, 80, 280, 90, 50, 90, 90, 110};
constexpr int kHeadingRowHeight = 18, kRowHeight = 34;
constexpr int kDescriptionColumn = 2;

QToolButton* Button(QToolBar* bar, const char* name) {
  auto* b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // At least the designed size; longer captions widen the button.
  b->setMinimumSize(98, 40);
  bar->addWidget(b);
  return b;
}

}  // namespace

TDUNEROAreasComputeForm::TDUNEROAreasComputeForm(QWidget* owner, AreasFormInput* input)
    : QDialog(owner), input_(input) {
  setObjectName("DUNEROAreasComputeForm");
  setModal(true);
  // Without an input the table is built from null vectors, and the window is still made.
  table_.Build(input_ ? input_->vectors : nullptr);
  BuildComponents();
  FormShow();
}

void TDUNEROAreasComputeForm::BuildComponents() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  bar->setObjectName("ToolBar_AreasComp");
  copyToClipBtn_ = Button(bar, "CopyToClipBtn");
  bar->addSeparator();
  toMSExcelBtn_ = Button(bar, "ToMSExcelBtn");
  toMSWordBtn_ = Button(bar, "ToMSWordBtn");
  bar->addSeparator();
  closeBtn_ = Button(bar, "CloseBtn");
  layout->addWidget(bar);
  connect(copyToClipBtn_, &QToolButton::clicked, this, [this] { CopyToClipBtnClick(); });
  connect(toMSExcelBtn_, &QToolButton::clicked, this, [this] { ToMSExcelBtnClick(); });
  connect(toMSWordBtn_, &QToolButton::clicked, this, [this] { ToMSWordBtnClick(); });
  connect(closeBtn_, &QToolButton::clicked, this, [this] { CloseBtnClick(); });

  grid_ = new QTableWidget(this);
  grid_->setObjectName("LayersGrid");
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(11);
  grid_->setFont(font);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  // Qt's least row height follows the header's font and style; the rows
  // take the heights they are given on every machine.
  grid_->verticalHeader()->setMinimumSectionSize(1);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setWordWrap(true);
  layout->addWidget(grid_);
  resize(589, 416);
}

void TDUNEROAreasComputeForm::FormShow() {
  setWindowTitle(GetMsg(msg::m6034));
  // The number beside each button selects its caption in the range from 6001 and its tooltip in
  // the range from 6005, so the pairs must keep the order of the messages.
  const std::pair<QToolButton*, int> buttons[] = {
      {copyToClipBtn_, 0}, {toMSExcelBtn_, 1}, {toMSWordBtn_, 2}, {closeBtn_, 3}};
  for (auto [button, i] : buttons) {
    button->setText(GetMsg(msg::FromRange(6001, i)));
    button->setToolTip(GetMsg(msg::FromRange(6005, i)));
  }
  const int rows = table_.RowCount();
  grid_->setRowCount(rows);
  grid_->setColumnCount(TAreasTable::kColumns);
  for (int c = 0; c < TAreasTable::kColumns; ++c) grid_->setColumnWidth(c, kColumnWidths[c]);
  const QFontMetrics metrics(grid_->font());
  const QBrush fixed = palette().button();
  for (int r = 0; r < rows; ++r) {
    // Just the first heading row is low; the second one gets the height of a data row.
    int height = r == 0 ? kHeadingRowHeight : kRowHeight;
    for (int c = 0; c < TAreasTable::kColumns; ++c) {
      auto* item = new QTableWidgetItem(table_.Cell(r, c));
      // The two heading rows and the number column stand as the grid's
      // fixed cells; the description wraps, everything else is centred.
      if (r < 2 || c == 0) {
        item->setBackground(fixed);
        // Leaving out the selectable flag keeps these cells from being selected.
        item->setFlags(Qt::ItemIsEnabled);
      }
      const bool wraps = r >= 2 && c == kDescriptionColumn;
      item->setTextAlignment(wraps ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
      // The grid takes ownership of the item, so it is not deleted here.
      grid_->setItem(r, c, item);
      if (wraps) {
        // Measures the description wrapped at 280 - 4 = 276 pixels, with a height limit meant
        // never to be reached. A text 42 pixels high makes the row 46; one of 34 or less keeps the
        // row at 34.
        const int h = metrics
                          .boundingRect(QRect(0, 0, kColumnWidths[c] - 4, 100000), Qt::TextWordWrap,
                                        table_.Cell(r, c))
                          .height();
        if (h > kRowHeight) height = h + 4;
      }
    }
    grid_->setRowHeight(r, height);
  }
}

void TDUNEROAreasComputeForm::CopyToClipBtnClick() {
  VelumoGuard(kClass, "CopyToClipBtnClick",
              [this] { QGuiApplication::clipboard()->setText(table_.ClipboardText()); });
}

void TDUNEROAreasComputeForm::ToMSExcelBtnClick() {
  ExportAndOpen("ToMSExcelBtnClick", {".xlsx", msg::m6043}, &WriteAreasXlsx);
}

void TDUNEROAreasComputeForm::ToMSWordBtnClick() {
  ExportAndOpen("ToMSWordBtnClick", {".rtf", msg::m6044}, &WriteAreasRtf);
}

void TDUNEROAreasComputeForm::ExportAndOpen(const char* method, const TExportKind& kind,
                                            bool (*write)(const TAreasTable&,
                                                          const std::filesystem::path&)) {
  const char* extension = kind.extension;
  // The lambda refers to this method's arguments and locals, so it must have run by the time the
  // method returns.
  VelumoGuard(kClass, method, [&] {
    const std::filesystem::path& folder = PrivateTempFolder();
    // Without a private folder no file is created and the path stays empty, which the test below
    // handles like a failed write.
    const std::filesystem::path file =
        folder.empty() ? std::filesystem::path()
                       : Varix::CreateTempFileInFolder(folder, "areas-", extension);
    // With no file to name, the message shows the extension instead.
    const QString name =
        QString::fromStdString(file.empty() ? std::string(extension) : file.string());
    if (file.empty() || !write(table_, file)) {
      std::error_code ec;
      // Removes what a failed writer may have left. The error-code overload reports a failed
      // removal in ec instead of throwing, so the message below still appears.
      if (!file.empty()) std::filesystem::remove(file, ec);
      TMsgBox::Show(FormatMsg(msg::m6035, Text(name)), TMsgIcon::kCritical);
      return;
    }
    // Set before the file is opened, because the export has succeeded even if no program takes it.
    // The file stays in the temporary folder for the program that opens it.
    lastExport_ = file;
    if (TDesktopOpener::Open(name)) return;
    // Nothing opens it: the made file is offered to the user, never lost
    // without a word.
    if (TMsgBox::Show(FormatMsg(msg::m6036, Text(name)) + "\n\n" + GetMsg(msg::m6041),
                      TMsgIcon::kQuestion, TMsgButtons::kYesNo) == TMsgAnswer::kYes)
      SaveExportAs(file, kind);
  });
}

void TDUNEROAreasComputeForm::SaveExportAs(const std::filesystem::path& made,
                                           const TExportKind& kind) {
  // Skips the dot, so ".xlsx" becomes "xlsx", which serves as the dialog's extension and as the
  // end of the proposed name.
  const QString ext = QString::fromLatin1(kind.extension + 1);
  const QString target = TFileDialogs::Save({GetMsg(msg::m6042), GetMsg(kind.filter), 1, ext,
                                             GetMsg(msg::m6034) + '.' + ext, TFileKind::kAreas});
  if (target.isEmpty()) return;
  QFile in(QString::fromStdString(made.string()));
  QSaveFile out(target);
  // The chosen file is replaced only once every byte is written.
  const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
  // An unreadable file and an empty one both give no bytes, and the target is then not opened. The
  // tests run from left to right, so commit is reached only after a full write; without it
  // QSaveFile leaves an existing target as it was.
  if (bytes.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
      !out.commit())
    TMsgBox::Show(FormatMsg(msg::m6035, Text(target)), TMsgIcon::kCritical);
}

void TDUNEROAreasComputeForm::keyPressEvent(QKeyEvent* event) {
  const bool plain =
      !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
  if (event->key() == Qt::Key_Escape) {
    // Escape alone closes; with Shift, Ctrl or Alt it is left alone.
    if (plain) close();
    // Accepted in both cases, so the key goes neither to QDialog, whose own handling of Escape
    // rejects the dialog, nor on to a parent widget.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TDUNEROAreasComputeForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Schedules a repaint of the whole window, not just of the newly exposed part.
  update();
}

}  // namespace velumo
