#include "velumo/project/print_expert.h"

#include <QPainter>
#include <QPrinter>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/project/print_sheet_painter.h"
#include "velumo/project/sheet_layout.h"
#include "velumo/project/wait_cursor.h"

namespace velumo {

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
  const TWaitCursor busy;
  QPrinter& printer = *job_->Printer;
  const TSheetLayout layout(RequestFor(*job_, DeviceOf(printer), SettingsMargins()));
  if (!AcceptSheetLayout(layout)) return false;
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
