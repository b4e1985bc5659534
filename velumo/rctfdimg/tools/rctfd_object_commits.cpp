// Control points, known measures and computed measures placed with their
// tools, and the registration of every commit of the window.
#include <QDialog>
#include <cmath>
#include <string>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tagged_val_set.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"
#include "velumo/rctfdimg/dialogs/rctfd_kmeasure_edit_dlg.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_commits.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/rectified_image.h"

namespace velumo::rctfd {

using Utensa::ToolNotification;
using Utensa::ToolPoint;
using VelumoLib::IVelumoRectifiedImage;
using VelumoLib::VelumoRctfdComputedMeasure;
using VelumoLib::VelumoRctfdGCPoint;
using VelumoLib::VelumoRctfdKnownMeasure;

namespace {

using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;

// FreshRecord puts this in the ID, so a record reaches the image's Add call without an ID of its
// own.
constexpr std::uint32_t kNewId = 0xFFFFFFFFu;
// Placed by the user over a point that had no position on the image.
constexpr std::uint32_t kGCPointPlacedLater = 0x8;
// The computed length is in space units.
constexpr std::uint32_t kMeasureInSpace = 0x1;

// The index n counts the record's points from 0 and is not checked here: the one-point tool reads
// 0, the two-point tools 0 and 1.
ToolPoint PointOf(const ToolNotification& record, int n) {
  return record.PointAt(Ferrux::kPointAt[n]);
}

// Everything but Size and ID starts at zero, which the commits rely on: Flags begin clear, and a
// length that is not computed stays 0.
template <class Rec>
Rec FreshRecord() {
  Rec rec{};
  rec.Size = sizeof rec;
  rec.ID = kNewId;
  return rec;
}

// The IDs the image gives next, put back when the guard goes unless the
// object added is kept: a cancelled dialog or a failure gives none away.
class TNextIDsGuard {
 public:
  // Must be constructed before the Add call, because it remembers the IDs as they stand at that
  // moment. With a null image, or one that is not the castable implementation, image_ is null and
  // the guard does nothing.
  explicit TNextIDsGuard(IVelumoRectifiedImage* image)
      : image_(dynamic_cast<VelumoLib::IVelumoRectifiedImageImp*>(image)) {
    if (image_) ids_ = image_->NextIDs();
  }
  // A copy would put the same IDs back a second time, even after the other guard was told to keep
  // them.
  TNextIDsGuard(const TNextIDsGuard&) = delete;
  TNextIDsGuard& operator=(const TNextIDsGuard&) = delete;
  // Runs on every return of a commit, thus after the DeleteGCPoint, DeleteKnownMeasure or
  // DeleteComputedMeasure call that precedes the return.
  ~TNextIDsGuard() {
    if (image_ && !kept_) image_->RestoreNextIDs(ids_);
  }
  void Keep() { kept_ = true; }

 private:
  VelumoLib::IVelumoRectifiedImageImp* image_;
  VelumoLib::IVelumoRectifiedImageImp::TNextIDs ids_;
  bool kept_ = false;
};

// A failed lookup becomes kRctfdNoEntity instead of an error, so the undo record is still stored.
std::uint32_t EntityIndex(Dravio::ICADDrawing* drawing, Dravio::ICADEntity* e) {
  unsigned index = 0;
  return drawing->GetEntityIndex(e, &index) == 0 ? index : kRctfdNoEntity;
}

QWidget* DialogOwner(TRectifiedImageForm& form) {
  return ProgramMainForm ? static_cast<QWidget*>(ProgramMainForm) : &form;
}

}  // namespace

// The fallback answers both for a form without settings and for a tag whose GetValue fails. The
// value's type is not checked, so the tag asked for must hold a real.
double SettingReal(const TRectifiedImageForm& form, std::uint32_t tag, double fallback) {
  Tabrex::ITaggedValSet* settings = form.DocumentSettings();
  Tabrex::TaggedValSetValue v{};
  v.Size = Tabrex::kTaggedValSetValueSize;
  if (!settings || settings->GetValue(tag, &v) != 0) return fallback;
  return v.Value.F64;
}

// Works as SettingReal does, but reads the integer member of the value: the tag must hold an
// integer.
std::int32_t SettingInt(const TRectifiedImageForm& form, std::uint32_t tag, std::int32_t fallback) {
  Tabrex::ITaggedValSet* settings = form.DocumentSettings();
  Tabrex::TaggedValSetValue v{};
  v.Size = Tabrex::kTaggedValSetValueSize;
  if (!settings || settings->GetValue(tag, &v) != 0) return fallback;
  return v.Value.I32;
}

// The point is added provisionally first, so the dialog edits a record the image already knows.
// Then it is either written back at its own index or, when the user picked a point not yet placed,
// dropped in favour of that one. The drawing entity comes next, and undo is recorded last, once
// nothing can fail any more.
int OnGCPointToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  IVelumoRectifiedImage* image = form.RectifiedImage();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!image || !drawing) return Utensa::kBadArgument;
  const double defaultZ = SettingReal(form, kRctfdZDefaultTag, 0.0);
  auto point = FreshRecord<VelumoRctfdGCPoint>();
  image->NewGCPointCode(GetMsg(msg::m5501).toStdU16String().c_str(), point.Code);
  const ToolPoint p = PointOf(record, 0);
  point.ImagePt = {p.DrawingX, p.DrawingY};
  point.Z = defaultZ;
  // With georeferencing the space coordinates replace the default height too; without it X and Y
  // stay 0 and Z keeps the default.
  if (form.IsGeoreferenced()) {
    point.X = p.SpaceX;
    point.Y = p.SpaceY;
    point.Z = p.SpaceZ;
  }
  std::uint32_t index = 0;
  TNextIDsGuard ids(image);
  if (const unsigned rc = image->AddGCPoint(&point, &index); rc != 0) return int(rc);

  int answer = QDialog::Rejected;
  {
    TRctfdGCPointEditDlg dialog(DialogOwner(form), image, &point, true);
    answer = TDialogRunner::Exec(dialog);
  }
  // Cancelling is not an error: the provisional point goes, the guard puts the IDs back and the
  // tool is told all went well.
  if (answer != QDialog::Accepted) {
    image->DeleteGCPoint(index);
    return Utensa::kOk;
  }
  // A point that had no position on the image takes this one in its own
  // place; the provisional point goes.
  const bool takeover = (point.Flags & kRctfdGCPointNotPlaced) != 0;
  // Keeps the point as it was before the takeover, both to restore it if the entity fails and to
  // record it for undo.
  VelumoRctfdGCPoint pending{};
  if (takeover) {
    image->DeleteGCPoint(index);
    // Looked up only after the provisional point is deleted, so the index fits the list as it now
    // stands. From here on index means the pending point.
    if (const unsigned rc = image->IndexOfGCPointById(point.ID, &index); rc != 0) return int(rc);
    pending.Size = sizeof pending;
    if (const unsigned rc = image->GetGCPoint(index, &pending); rc != 0) return int(rc);
    // Flags holding nothing but kRctfdGCPointNotPlaced become 0x8; other bits are kept.
    point.Flags = (point.Flags & ~kRctfdGCPointNotPlaced) | kGCPointPlacedLater;
  }
  if (const unsigned rc = image->SetGCPoint(index, &point); rc != 0) {
    // In a takeover the provisional point is already gone and index is the user's own pending
    // point, which must not be deleted.
    if (!takeover) image->DeleteGCPoint(index);
    return int(rc);
  }
  Dravio::ICADEntity* raw = nullptr;
  const unsigned rc = NewRctfdGCPointEntity(drawing, point, &raw);
  const EntityRef entity = EntityRef::Adopt(raw);
  // Success without an entity counts as a failure too and answers kWrongState, after the same
  // rollback.
  if (rc != 0 || !entity) {
    if (takeover)
      image->SetGCPoint(index, &pending);
    else
      image->DeleteGCPoint(index);
    return rc != 0 ? int(rc) : Utensa::kWrongState;
  }
  // A point taking over a pending one keeps that one's ID: the new one
  // given goes back.
  if (!takeover) ids.Keep();
  if (IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(true)) {
    const std::uint32_t at = EntityIndex(drawing, entity.get());
    if (takeover) {
      // The takeover is stored as one group, the pending point's removal before the placed point's
      // addition, both at the same index. The pending one is recorded with no entity.
      undo->BeginUndo();
      undo->StoreGCPDeleted(index, &pending, kRctfdNoEntity);
      undo->StoreGCPAdded(index, &point, at);
      undo->EndUndo();
    } else {
      undo->StoreGCPAdded(index, &point, at);
    }
  }
  form.RefreshAfterEdit();
  return Utensa::kOk;
}

// Follows the control point's order of add, dialog, write back, entity and undo, but without a
// takeover: every failure after the add deletes the measure at index.
int OnKMeasureToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  IVelumoRectifiedImage* image = form.RectifiedImage();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!image || !drawing) return Utensa::kBadArgument;
  auto measure = FreshRecord<VelumoRctfdKnownMeasure>();
  image->NewKnownMeasureCode(GetMsg(msg::m5502).toStdU16String().c_str(), measure.Code);
  const ToolPoint a = PointOf(record, 0), b = PointOf(record, 1);
  measure.P1 = {a.DrawingX, a.DrawingY};
  measure.P2 = {b.DrawingX, b.DrawingY};
  // A plan distance, heights left out: space points (0, 0) and (3, 4) give 5. Without
  // georeferencing the dialog starts from length 0.
  if (form.IsGeoreferenced()) measure.Length = std::hypot(a.SpaceX - b.SpaceX, a.SpaceY - b.SpaceY);
  std::uint32_t index = 0;
  TNextIDsGuard ids(image);
  if (const unsigned rc = image->AddKnownMeasure(&measure, &index); rc != 0) return int(rc);
  if (RunRctfdKMeasureEditDlg(DialogOwner(form), image, &measure) != QDialog::Accepted) {
    image->DeleteKnownMeasure(index);
    return Utensa::kOk;
  }
  if (const unsigned rc = image->SetKnownMeasure(index, &measure); rc != 0) {
    image->DeleteKnownMeasure(index);
    return int(rc);
  }
  Dravio::ICADEntity* raw = nullptr;
  const unsigned rc = NewMeasureEntity(drawing, measure, false, &raw);
  const EntityRef entity = EntityRef::Adopt(raw);
  if (rc != 0 || !entity) {
    image->DeleteKnownMeasure(index);
    return rc != 0 ? int(rc) : Utensa::kWrongState;
  }
  // Only after the last failing exit; kept earlier, a measure deleted again would use up its ID.
  ids.Keep();
  if (IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(true))
    undo->StoreKMeasureAdded(index, &measure, EntityIndex(drawing, entity.get()));
  form.RefreshAfterEdit();
  return Utensa::kOk;
}

// No dialog here: the length follows from the two points, so the record is complete when added and
// needs no write back.
int OnQueryMeasureToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  IVelumoRectifiedImage* image = form.RectifiedImage();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!image || !drawing) return Utensa::kBadArgument;
  auto measure = FreshRecord<VelumoRctfdComputedMeasure>();
  image->NewComputedMeasureCode(GetMsg(msg::m5503).toStdU16String().c_str(), measure.Code);
  const ToolPoint a = PointOf(record, 0), b = PointOf(record, 1);
  measure.P1 = {a.DrawingX, a.DrawingY};
  measure.P2 = {b.DrawingX, b.DrawingY};
  // The flag tells the two units apart: set for a length from space coordinates, clear for one in
  // drawing units.
  if (form.IsGeoreferenced()) {
    measure.Length = std::hypot(a.SpaceX - b.SpaceX, a.SpaceY - b.SpaceY);
    measure.Flags |= kMeasureInSpace;
  } else {
    measure.Length = std::hypot(a.DrawingX - b.DrawingX, a.DrawingY - b.DrawingY);
  }
  std::uint32_t index = 0;
  TNextIDsGuard ids(image);
  if (const unsigned rc = image->AddComputedMeasure(&measure, &index); rc != 0) return int(rc);
  Dravio::ICADEntity* raw = nullptr;
  const unsigned rc = NewMeasureEntity(drawing, measure, true, &raw);
  const EntityRef entity = EntityRef::Adopt(raw);
  if (rc != 0 || !entity) {
    image->DeleteComputedMeasure(index);
    return rc != 0 ? int(rc) : Utensa::kWrongState;
  }
  ids.Keep();
  if (IRctfdImg_UndoRedo_Handler* undo = form.UndoHandler(true))
    undo->StoreCMeasureAdded(index, &measure, EntityIndex(drawing, entity.get()));
  form.RefreshAfterEdit();
  return Utensa::kOk;
}

// Without a tool host nothing is installed, the vector and edit commits included. The handlers
// hold the form by reference, so it must outlive their use.
void InstallCommits(TRectifiedImageForm& form) {
  IRctfdImgFormTools* host = form.ToolHost();
  if (!host) return;
  auto install = [host, &form](const char16_t* tool, auto commit) {
    host->SetCommitHandler(tool, [&form, commit](Utensa::ITool*, const ToolNotification& record) {
      return commit(form, record);
    });
  };
  install(u"_gcpoint", &OnGCPointToolDone);
  install(u"_add_k_measure", &OnKMeasureToolDone);
  install(u"_query_measure", &OnQueryMeasureToolDone);
  InstallVectorCommits(form);
  InstallEditCommits(form);
}

}  // namespace velumo::rctfd
