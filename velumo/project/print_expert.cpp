#include "velumo/project/print_expert.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <memory>

#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/seams.h"
#include "velumo/project/print_setup.h"
#include "velumo/project/print_sheet_painter.h"
#include "velumo/project/sheet_layout.h"
#include "velumo/project/wait_cursor.h"

namespace velumo {

namespace {

// The file a print to PDF goes to, proposed after the image in the folder
// where the last one went; empty when the user cancels.
QString AskPdfFile(const TImagePrintJob& job) {
  QString name;
  if (job.Image)
    name = QFileInfo(QString::fromStdU16String(ImageFileName(job.Image).u16string()))
               .completeBaseName() +
           QStringLiteral(".pdf");
  return TFileDialogs::Save({GetMsg(msg::m10023), GetMsg(msg::m10024), 1, QStringLiteral("pdf"),
                             name, TFileKind::kPrint});
}

}  // namespace

bool AcceptSheetLayout(const TSheetLayout& layout) {
  switch (layout.Error()) {
    case TSheetLayoutError::kNone:
      break;
    case TSheetLayoutError::kNoPrintableArea:
      TMsgBox::Show(GetMsg(msg::m10018), TMsgIcon::kCritical);
      return false;
    case TSheetLayoutError::kBadScale:
      TMsgBox::Show(GetMsg(msg::m10016) + QLatin1Char('\n') + GetMsg(msg::m10017),
                    TMsgIcon::kCritical);
      return false;
    case TSheetLayoutError::kTooLarge:
      TMsgBox::Show(GetMsg(msg::m10021), TMsgIcon::kCritical);
      return false;
    case TSheetLayoutError::kNoGeoreference:
      TMsgBox::Show(
          GetMsg(msg::m10150) + GetMsg(msg::m10151) + GetMsg(msg::m10152) + GetMsg(msg::m10153),
          TMsgIcon::kCritical);
      return false;
    case TSheetLayoutError::kEmptyImage:
      return false;
  }
  if (layout.NeedsConfirmation())
    return TMsgBox::Show(FormatMsg(msg::m10020, int(layout.Sheets().size())), TMsgIcon::kQuestion,
                         TMsgButtons::kYesNo) == TMsgAnswer::kYes;
  return true;
}

bool TVelumoImagePrintExpert::PrintProjectImage() {
  if (!job_ || !job_->Printer) return false;
  const TSheetLayout layout(RequestFor(*job_, DeviceOf(*job_->Printer), SettingsMargins()));
  if (!AcceptSheetLayout(layout)) return false;
  // PDF output without a file asks for one at every print and prints on a
  // copy of the printer, so the next print asks again and overwrites
  // nothing unasked.
  std::unique_ptr<QPrinter> toFile;
  if (NeedsOutputFile(*job_->Printer)) {
    const QString file = AskPdfFile(*job_);
    if (file.isEmpty()) return false;
    toFile = CopyPrinterChoices(*job_->Printer);
    toFile->setOutputFileName(file);
  }
  QPrinter& printer = toFile ? *toFile : *job_->Printer;
  const TWaitCursor busy;
  const TPrintContent content = ContentOf(*job_);
  printer.setDocName(job_->Title);
  QPainter painter;
  if (!painter.begin(&printer)) {
    TMsgBox::Show(GetMsg(msg::m10022), TMsgIcon::kCritical);
    return false;
  }
  bool first = true;
  for (const TSheet& sheet : layout.Sheets()) {
    if (!first && !printer.newPage()) {
      // The printer gave up: nothing half-made is sent.
      printer.abort();
      TMsgBox::Show(GetMsg(msg::m10022), TMsgIcon::kCritical);
      return false;
    }
    first = false;
    PaintSheet(painter, layout, sheet, content);
  }
  return painter.end();
}

}  // namespace velumo
