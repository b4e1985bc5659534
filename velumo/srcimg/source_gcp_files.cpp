/*
 * Runs the commands that treat the control-point list as a whole, working on the image's records
 * and not on drawing entities, which is why the undo records carry kNoEntityIndex. Each changing
 * command opens a TSrcUndoGroup in an inner scope, so the step is closed before the selection
 * display, the commands and the message box follow. The not-placed flag ties two of them together:
 * import sets it and the deletion of unused points looks for it.
 */
#include "velumo/srcimg/source_gcp_files.h"

#include <QSaveFile>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/colvex/csv_manager.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/csv_import_dialog.h"
#include "velumo/imagewin/csv_point_list.h"
#include "velumo/imagewin/imported_point_code.h"
#include "velumo/srcimg/source_commits.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"

namespace velumo {

using VelumoLib::IVelumoSrcImage;
using VelumoLib::VelumoSrcGCPoint;

namespace {

// A single bit of Flags, tested with &, so other bits in the same field do not disturb the test.
constexpr std::uint8_t kPointNotPlaced = 4;

// A snapshot of the readable points in list order. It is empty without an image or a count, and a
// point that cannot be read is left out, so a position here need not be the point's index in the
// image.
std::vector<VelumoSrcGCPoint> Points(IVelumoSrcImage* image) {
  std::vector<VelumoSrcGCPoint> out;
  std::uint32_t count = 0;
  if (!image || image->GetGCPointCount(&count) != 0) return out;
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    if (image->GetGCPoint(i, &p) == 0) out.push_back(p);
  }
  return out;
}

}  // namespace

std::uint32_t DoCmd_ImportPointsCSV(TSourceImageForm& form) {
  IVelumoSrcImage* image = form.SourceImage();
  if (!image) return 0;
  const QString file = TFileDialogs::Open({GetMsg(msg::m6301),
                                           GetMsg(msg::m6302),
                                           1,
                                           GetMsg(msg::m6300),
                                           {},
                                           TFileKind::kControlPoints});
  if (file.isEmpty()) return 0;
  Colvex::CColvexMgr csv;
  {
    // The dialog gets the same manager the loader uses below, so its settings reach the reading of
    // the file; it is gone before the loading starts.
    TCSVImportDialog dialog(&form, &csv);
    if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return 0;
  }
  std::vector<CSVPointRecord> points;
  TCSVLoadFault fault;
  if (LoadCSVPointList({file.toStdU16String(), &csv}, &points, &fault) != 0) {
    TMsgBox::Show(CSVLoadFailureText(fault), TMsgIcon::kCritical);
    return 0;
  }
  if (points.empty()) {
    TMsgBox::Show(GetMsg(msg::m6322), TMsgIcon::kInformation);
    return 0;
  }
  std::uint32_t added = 0;
  {
    // Ends with this scope on each way out, also after a break, so a partly finished import is
    // still one step.
    TSrcUndoGroup step(SrcUndoFor(form));
    ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form);
    for (const CSVPointRecord& p : points) {
      VelumoSrcGCPoint rec{};
      rec.Size = sizeof rec;
      rec.ID = 0xFFFFFFFFu;
      // Gets the image as well as the imported name and writes the code straight into the record.
      // As each point is added before the next one is coded, the image already holds the earlier
      // points of this import.
      ImportedPointCode(image, p.Name, GetMsg(msg::m6305).toStdU16String(), rec.Code);
      rec.X = p.X;
      rec.Y = p.Y;
      rec.Z = p.Z;
      rec.Weight = 1.0;
      rec.Flags = kPointNotPlaced;
      std::uint32_t index = 0;
      // A full list stops the import; what was added stays, with its undo.
      if (image->AddGCPoint(&rec, &index) != 0) break;
      // Read back from the image, so the undo record holds the point as stored and not the
      // placeholder ID sent in.
      VelumoSrcGCPoint stored{};
      stored.Size = sizeof stored;
      image->GetGCPoint(index, &stored);
      if (undo) undo->StoreGCPAdded(index, &stored, kNoEntityIndex);
      ++added;
    }
  }
  form.HandleSelectionChange();
  form.InvalidateCommands(false);
  // With 10 points in the file and room for 7, added is 7 and the message names 7 and 10.
  if (added < points.size())
    TMsgBox::Show(FormatMsg(msg::m6323, int(added), int(points.size())), TMsgIcon::kWarning);
  return added;
}

bool DoCmd_ExportGCPs(TSourceImageForm& form) {
  IVelumoSrcImage* image = form.SourceImage();
  if (!image) return false;
  const QString file = TFileDialogs::Save({GetMsg(msg::m6307),
                                           GetMsg(msg::m6308),
                                           1,
                                           GetMsg(msg::m6306),
                                           {},
                                           TFileKind::kControlPoints});
  if (file.isEmpty()) return false;
  QByteArray bytes;
  for (const VelumoSrcGCPoint& p : Points(image)) {
    // A code that fills its whole array has no closing zero; the search then stops at the end of
    // the array and does not run past it.
    const std::u16string code(p.Code, std::find(std::begin(p.Code), std::end(p.Code), u'\0'));
    bytes += FormatMsg(msg::m6309, p.X, p.Y, p.Z, Text(code)).toUtf8();
    bytes += "\r\n";
  }
  // The file is replaced only once every byte is written.
  QSaveFile out(file);
  // The three steps run in order and the first failure skips the rest. Without commit an existing
  // file keeps its old content. A list without points gives an empty file, not an error.
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
    TMsgBox::Show(GetMsg(msg::m6310) + "\n" + GetMsg(msg::m6311), TMsgIcon::kCritical);
    return false;
  }
  return true;
}

std::uint32_t DoCmd_DeleteUnusedGCPs(TSourceImageForm& form) {
  IVelumoSrcImage* image = form.SourceImage();
  if (!image) return 0;
  std::uint32_t deleted = 0;
  {
    TSrcUndoGroup step(SrcUndoFor(form));
    ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form);
    std::uint32_t n = 0;
    image->GetGCPointCount(&n);
    // Runs from the end, so a deletion does not shift the points still to be visited: with 3
    // points the order is 2, 1, 0, and with none the loop does not start.
    for (std::uint32_t index = n; index-- > 0;) {
      VelumoSrcGCPoint p{};
      p.Size = sizeof p;
      if (image->GetGCPoint(index, &p) != 0 || !(p.Flags & kPointNotPlaced)) continue;
      if (image->DeleteGCPoint(index) != 0) continue;
      ++deleted;
      // Recorded only after the deletion succeeded; p is a copy, so it still holds the point.
      if (undo) undo->StoreGCPDeleted(index, &p, kNoEntityIndex);
    }
  }
  form.HandleSelectionChange();
  form.InvalidateCommands(false);
  TMsgBox::Show(FormatMsg(msg::m6312, int(deleted)), TMsgIcon::kInformation);
  return deleted;
}

std::uint32_t DoCmd_SwapGCPAxes(TSourceImageForm& form, std::uint16_t command) {
  IVelumoSrcImage* image = form.SourceImage();
  if (!image) return 0;
  std::uint32_t n = 0;
  image->GetGCPointCount(&n);
  if (n > 0) {
    TSrcUndoGroup step(SrcUndoFor(form));
    ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form);
    for (std::uint32_t index = 0; index < n; ++index) {
      VelumoSrcGCPoint before{};
      before.Size = sizeof before;
      if (image->GetGCPoint(index, &before) != 0) continue;
      VelumoSrcGCPoint after = before;
      // The command constants differ, so at most one swap applies. X=1, Y=2, Z=3 becomes 1, 3, 2
      // under kCmdGCPSwapYZ, and giving the command again restores the order.
      if (command == kCmdGCPSwapXY) std::swap(after.X, after.Y);
      if (command == kCmdGCPSwapYZ) std::swap(after.Y, after.Z);
      if (command == kCmdGCPSwapXZ) std::swap(after.X, after.Z);
      if (image->SetGCPoint(index, &after) != 0) continue;
      // A point the image refused to change is skipped above, so undo never gets a change that did
      // not happen.
      if (undo) undo->StoreGCPModified(index, &before, &after, kNoEntityIndex);
    }
    form.HandleSelectionChange();
  }
  TMsgBox::Show(FormatMsg(msg::m6313, int(n)), TMsgIcon::kInformation);
  return n;
}

}  // namespace velumo
