// The rectified window's control-point lists: import from a CSV point
// list, and the commands on all points at once (delete or place the
// unplaced ones, swap coordinates), each one undo step.
#include <algorithm>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/colvex/csv_manager.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/csv_import_dialog.h"
#include "velumo/imagewin/csv_point_list.h"
#include "velumo/imagewin/imported_point_code.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumo/rctfdimg/undo/rctfd_undo_step.h"
#include "velumolib/project/images.h"

namespace velumo {

using VelumoLib::IVelumoRectifiedImage;
using VelumoLib::VelumoRctfdGCPoint;

namespace {

constexpr char kClass[] = "TRectifiedImageForm";
constexpr std::uint32_t kNotPlaced = kRctfdGCPointNotPlaced;
// Bits 3 and 4: the position was computed from the georeference.
constexpr std::uint32_t kPlacedByGeoRef = (1u << 3) | (1u << 4);
// These must equal the numbers in rctfd_gcp_commands.cpp, whose dispatch passes the swap command
// on unchanged.
constexpr std::uint16_t kCmdSwapXY = 533, kCmdSwapYZ = 534, kCmdSwapXZ = 535;
constexpr std::uint16_t kCmdGeoRef = 905;

// `ok` must not be null and has to be tested before the record is used, because a record is
// returned after a failed read too.
VelumoRctfdGCPoint Point(IVelumoRectifiedImage* image, std::uint32_t index, bool* ok) {
  VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  *ok = image->GetGCPoint(index, &p) == 0;
  return p;
}

// A null image or a failed count gives 0, so that loops over the points simply do nothing.
std::uint32_t PointCount(IVelumoRectifiedImage* image) {
  std::uint32_t n = 0;
  return image && image->GetGCPointCount(&n) == 0 ? n : 0;
}

}  // namespace

// The file is chosen, its format settled in the dialog, and the whole list loaded before the image
// is touched. A cancel or a bad file therefore changes nothing and leaves no undo step.
void TRectifiedImageForm::DoCmd_ImportCSV() {
  VelumoGuard(kClass, "DoCmd_ImportCSV", [this] {
    IVelumoRectifiedImage* image = image_.get();
    if (!image) return;
    const QString file = TFileDialogs::Open({GetMsg(msg::m5431),
                                             GetMsg(msg::m5432),
                                             1,
                                             GetMsg(msg::m5430),
                                             {},
                                             TFileKind::kControlPoints});
    if (file.isEmpty()) return;
    Colvex::CColvexMgr csv;
    {
      // The dialog and the loader share `csv`, which is why it is declared outside this block and
      // outlives the dialog.
      TCSVImportDialog dialog(this, &csv);
      if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return;
    }
    std::vector<CSVPointRecord> points;
    TCSVLoadFault fault;
    if (LoadCSVPointList({file.toStdU16String(), &csv}, &points, &fault) != 0) {
      TMsgBox::Show(CSVLoadFailureText(fault, GetMsg(msg::m5433) + "\n" + GetMsg(msg::m5434)),
                    TMsgIcon::kCritical);
      return;
    }
    {
      // The block ends the undo step before the selection and the commands are refreshed. All the
      // points of one import fall into this one step.
      TRctfdUndoStep step(UndoHandler(true));
      IRctfdImg_UndoRedo_Handler* undo = UndoHandler(false);
      for (const CSVPointRecord& p : points) {
        VelumoRctfdGCPoint rec{};
        rec.Size = sizeof rec;
        rec.ID = 0xFFFFFFFFu;
        // Unnamed points take codes the image itself hands out, so that
        // they cannot repeat one of its codes.
        ImportedPointCode(image, p.Name, GetMsg(msg::m5435).toStdU16String(), rec.Code);
        rec.X = p.X;
        rec.Y = p.Y;
        rec.Z = p.Z;
        // Imported points have object coordinates but no place on the image yet.
        // NewRctfdGCPointEntity would refuse them with 1, so no entity is made and the undo record
        // says kRctfdNoEntity.
        rec.Flags = kNotPlaced;
        std::uint32_t index = 0;
        // A point the image refuses is passed over.
        if (image->AddGCPoint(&rec, &index) != 0) continue;
        bool ok = false;
        // The point is read back so that undo keeps the record as the image holds it, not as it
        // was handed in.
        const VelumoRctfdGCPoint stored = Point(image, index, &ok);
        if (ok)
          if (undo) undo->StoreGCPAdded(index, &stored, kRctfdNoEntity);
      }
    }
    HandleSelectionChange();
    InvalidateCommands(false);
  });
}

void TRectifiedImageForm::DoCmd_DeleteUnusedGCPs() {
  VelumoGuard(kClass, "DoCmd_DeleteUnusedGCPs", [this] {
    IVelumoRectifiedImage* image = image_.get();
    if (!image) return;
    std::uint32_t deleted = 0;
    {
      TRctfdUndoStep step(UndoHandler(true));
      IRctfdImg_UndoRedo_Handler* undo = UndoHandler(false);
      // Walking from the end keeps the indexes still to be visited valid when a deletion moves
      // later points down. The test comes before the decrement: with 3 points the body sees 2, 1
      // and 0, then 0 > 0 ends the loop.
      for (std::uint32_t index = PointCount(image); index-- > 0;) {
        bool ok = false;
        const VelumoRctfdGCPoint p = Point(image, index, &ok);
        // The record is read before the deletion because undo needs its content. A point that is
        // placed, unreadable or refused by the image is neither counted nor recorded.
        if (!ok || !(p.Flags & kNotPlaced) || image->DeleteGCPoint(index) != 0) continue;
        if (undo) undo->StoreGCPDeleted(index, &p, kRctfdNoEntity);
        ++deleted;
      }
    }
    HandleSelectionChange();
    InvalidateCommands(false);
    TMsgBox::Show(FormatMsg(msg::m5442, int(deleted)), TMsgIcon::kInformation);
  });
}

// Works in two passes. The first only counts the unplaced points, so that with nothing to place,
// or without a georeference, the command ends before an undo step is opened.
void TRectifiedImageForm::DoCmd_UseUnusedGCPs() {
  VelumoGuard(kClass, "DoCmd_UseUnusedGCPs", [this] {
    IVelumoRectifiedImage* image = image_.get();
    if (!image) return;
    const std::uint32_t count = PointCount(image);
    std::uint32_t unplaced = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      bool ok = false;
      // `ok` stands on the right of && because it has its value only once Point() has returned.
      if ((Point(image, i, &ok).Flags & kNotPlaced) && ok) ++unplaced;
    }
    if (unplaced == 0) {
      // The first message is for an image with no points at all, the second for one where no
      // unplaced point was found.
      TMsgBox::Show(GetMsg(count == 0 ? msg::m5443 : msg::m5444), TMsgIcon::kInformation,
                    TMsgButtons::kOkCancel);
      return;
    }
    Pixara::IGfxRotoTrans* rotoTrans = RotoTrans();
    if (!rotoTrans) {
      const QString text = GetMsg(msg::m5445) + "\n" + GetMsg(msg::m5446) + "\n" +
                           GetMsg(msg::m5447) + "\n" + GetMsg(msg::m5448);
      // After OK the georeferencing command runs, but the points are not placed by this call: the
      // user has to repeat the command.
      if (TMsgBox::Show(text, TMsgIcon::kInformation, TMsgButtons::kOkCancel) == TMsgAnswer::kOk)
        ExecCommand(kCmdGeoRef);
      return;
    }
    {
      TRctfdUndoStep step(UndoHandler(true));
      IRctfdImg_UndoRedo_Handler* undo = UndoHandler(false);
      for (std::uint32_t index = 0; index < count; ++index) {
        bool ok = false;
        const VelumoRctfdGCPoint before = Point(image, index, &ok);
        if (!ok || !(before.Flags & kNotPlaced)) continue;
        // Starting from a copy keeps the id, the code and the object coordinates; just the image
        // position and the flags change.
        VelumoRctfdGCPoint after = before;
        const Kartex::T_POINT2D world{before.X, before.Y};
        // A point that the georeference cannot map stays unplaced, and the loop goes on.
        if (rotoTrans->MapSpaceToDrawing(&world, &after.ImagePt) != 0) continue;
        // Flags 0x5 become (0x5 & ~0x4) | 0x18 = 0x19: the unplaced bit goes, bits 3 and 4 are
        // set, and bit 0 is kept. The bit must be cleared before the entity is made, as
        // NewRctfdGCPointEntity turns unplaced points away.
        after.Flags = (after.Flags & ~kNotPlaced) | kPlacedByGeoRef;
        if (image->SetGCPoint(index, &after) != 0) continue;
        Dravio::ICADEntity* raw = nullptr;
        std::uint32_t entityIndex = kRctfdNoEntity;
        // The new entity is the drawing's last.
        if (drawing_ && NewRctfdGCPointEntity(drawing_.get(), after, &raw) == 0 && raw) {
          // The adopted temporary dies at the end of this statement and so releases the reference
          // received through `raw`. From here on the entity is known by its index alone.
          Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
          entityIndex = drawing_->GetEntityCount() - 1;
        }
        // Placing is recorded as a deletion and an addition at the same index. The old record had
        // no entity and the new one may have one, so each half carries its own entity index.
        if (undo) undo->StoreGCPDeleted(index, &before, kRctfdNoEntity);
        if (undo) undo->StoreGCPAdded(index, &after, entityIndex);
      }
    }
    ReloadDrawing(true);
    HandleSelectionChange();
    InvalidateCommands(false);
  });
}

// The command picks the pair. A point (10, 20, 5) becomes (20, 10, 5) with 533, (10, 5, 20) with
// 534 and (5, 20, 10) with 535. Any other number would leave the coordinates as they are.
void TRectifiedImageForm::DoCmd_SwapGCPAxes(std::uint16_t command) {
  VelumoGuard(kClass, "DoCmd_SwapGCPAxes", [&] {
    IVelumoRectifiedImage* image = image_.get();
    if (!image) return;
    const std::uint32_t count = PointCount(image);
    if (count > 0) {
      TRctfdUndoStep step(UndoHandler(true));
      IRctfdImg_UndoRedo_Handler* undo = UndoHandler(false);
      for (std::uint32_t index = 0; index < count; ++index) {
        bool ok = false;
        const VelumoRctfdGCPoint before = Point(image, index, &ok);
        if (!ok) continue;
        VelumoRctfdGCPoint after = before;
        if (command == kCmdSwapXY) std::swap(after.X, after.Y);
        if (command == kCmdSwapYZ) std::swap(after.Y, after.Z);
        if (command == kCmdSwapXZ) std::swap(after.X, after.Z);
        if (image->SetGCPoint(index, &after) != 0) continue;
        // Undo gets both records, and only for a point whose change the image accepted.
        if (undo) undo->StoreGCPModified(index, &before, &after, kRctfdNoEntity);
      }
    }
    if (count > 0) HandleSelectionChange();
    InvalidateCommands(false);
    TMsgBox::Show(FormatMsg(msg::m5449, int(count)), TMsgIcon::kInformation);
  });
}

}  // namespace velumo
