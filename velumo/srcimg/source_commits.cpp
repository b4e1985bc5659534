/*
 * Turns a finished placing tool's notification into a change of the project data, the drawing and
 * the undo list. CommitSrcTool picks the commit by tool name; plumb lines and distortion markers
 * go on through AddSrcObject into the AddObject template, while the optical axis, control points
 * and construction lines take their own steps. Where an object is made the order is model, entity,
 * undo record, refresh: the entity is built from the model's data, and the undo record needs both
 * indexes. The shared helpers also serve the drag and grip commits.
 */
#include "velumo/srcimg/source_commits.h"

#include <QDialog>
#include <array>
#include <numbers>
#include <string>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/srcimg/gcpoint_edit_dlg.h"
#include "velumo/srcimg/source_drags.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_image_geometry.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/src_image.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/distortion_fit.h"

namespace velumo {

using Utensa::ToolNotification;
using Utensa::ToolPoint;
using VelumoLib::IVelumoSrcImage;
using VelumoLib::VelumoSrcCadente;
using VelumoLib::VelumoSrcDistortionMarker;
using VelumoLib::VelumoSrcGCPoint;

namespace {

using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;
using VectorRef = Fondix::StdRef<VelumoLib::IVelumoVector>;

constexpr std::uint32_t kNewId = 0xFFFFFFFFu;
constexpr double kHorizontalAngle = std::numbers::pi / 2;
// Plumb-line flags of a new line: the length is not given.
constexpr std::uint8_t kCadenteNoLength = 0x2;
// A listed point that gets its photo position from the tool.
constexpr std::uint8_t kGCPointPlacedLater = 0x8;
constexpr std::uint32_t kXLineColor = 0xC0C0C0;

// n picks the place of the n-th point within the record, so it must stay below the number of
// points the tool took. Only the drawing coordinates are used.
Kartex::T_POINT2D Picked(const ToolNotification& record, int n) {
  const ToolPoint p = record.PointAt(Ferrux::kPointAt[n]);
  return {p.DrawingX, p.DrawingY};
}

// Rec{} leaves no field indeterminate, so what a commit does not set has a known value. Size is
// filled in before DSStructInit gets the record; the ID comes last, so kNewId stands whatever that
// call writes.
template <class Rec>
Rec FreshRecord() {
  Rec rec{};
  rec.Size = sizeof rec;
  Fondix::DSStructInit(&rec);
  rec.ID = kNewId;
  return rec;
}

std::u16string Prefix(MsgRef<> id) {
  return GetMsg(id).toStdU16String();
}

// The list operations, entity and undo writer of one kind of object.
template <class Rec>
struct TSrcFamily;

// AddObject uses these members by name, so each kind needs the same set. NewCode, Add and Delete
// must work on the same list, because AddObject deletes by the index that Add handed out.
template <>
struct TSrcFamily<VelumoSrcCadente> {
  static constexpr auto NewCode = &IVelumoSrcImage::NewCadenteCode;
  static constexpr auto Add = &IVelumoSrcImage::AddCadente;
  static constexpr auto Delete = &IVelumoSrcImage::DeleteCadente;
  static constexpr auto Store = &ISrcImg_UndoRedo_Handler::StoreCadenteAdded;
  static MsgRef<> PrefixMsg() { return msg::m6500; }
  static unsigned NewEntity(Dravio::ICADDrawing* d, const VelumoSrcCadente& r,
                            Dravio::ICADEntity** e) {
    return NewCadenteEntity(d, r, e);
  }
};

template <>
struct TSrcFamily<VelumoSrcGCPoint> {
  static constexpr auto NewCode = &IVelumoSrcImage::NewGCPointCode;
  static constexpr auto Add = &IVelumoSrcImage::AddGCPoint;
  static constexpr auto Delete = &IVelumoSrcImage::DeleteGCPoint;
  static constexpr auto Store = &ISrcImg_UndoRedo_Handler::StoreGCPAdded;
  static MsgRef<> PrefixMsg() { return msg::m6501; }
  static unsigned NewEntity(Dravio::ICADDrawing* d, const VelumoSrcGCPoint& r,
                            Dravio::ICADEntity** e) {
    return NewGCPointEntity(d, r, e);
  }
};

template <>
struct TSrcFamily<VelumoSrcDistortionMarker> {
  static constexpr auto NewCode = &IVelumoSrcImage::NewDistortionMarkerCode;
  static constexpr auto Add = &IVelumoSrcImage::AddDistortionMarker;
  static constexpr auto Delete = &IVelumoSrcImage::DeleteDistortionMarker;
  static constexpr auto Store = &ISrcImg_UndoRedo_Handler::StoreMarkerAdded;
  static MsgRef<> PrefixMsg() { return msg::m6502; }
  static unsigned NewEntity(Dravio::ICADDrawing* d, const VelumoSrcDistortionMarker& r,
                            Dravio::ICADEntity** e) {
    return NewMarkerEntity(d, r, e);
  }
};

// A new ID and code for the record, then the family's addition.
template <class Rec>
unsigned AddObject(TSourceImageForm& form, Rec& rec, const TPointPrecisions& placed) {
  using F = TSrcFamily<Rec>;
  IVelumoSrcImage* image = form.SourceImage();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!image || !drawing) return 10;
  // The caller's record is changed here. A dragged copy arrives with its source's ID and code, and
  // both are replaced before the addition.
  rec.ID = kNewId;
  (image->*F::NewCode)(Prefix(F::PrefixMsg()).c_str(), rec.Code);
  std::uint32_t index = 0;
  if (const unsigned rc = (image->*F::Add)(&rec, &index); rc != 0) return rc;
  Dravio::ICADEntity* raw = nullptr;
  const unsigned rc = F::NewEntity(drawing, rec, &raw);
  // Adopted before rc is looked at, so the entity's reference is released on every way out below.
  const EntityRef entity = EntityRef::Adopt(raw);
  // The object is in the list already, so it is taken out again by its index. A call that answers
  // 0 but gives no entity is reported as 2, never as success.
  if (rc != 0 || !entity) {
    (image->*F::Delete)(index);
    return rc != 0 ? rc : 2;
  }
  form.PlacedPrecisions().Set(rec, placed);
  if (ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form))
    (undo->*F::Store)(index, &rec, EntityIndexOf(drawing, entity.get()));
  return 0;
}

// The precision of each of the figure's first `count` points, as the tool
// took them.
TPointPrecisions TakenPrecisions(TSourceImageForm& form, const Utensa::ITool* tool,
                                 const ToolNotification& record, int count) {
  // Slots from count on keep their initial value: a plumb line passes 2 and fills slots 0 and 1.
  // Without a tool host every point gets the window's present precision.
  TPointPrecisions placed{};
  for (int i = 0; i < count; ++i)
    placed[i] = form.ToolHost() ? form.ToolHost()->TakenPointPrecision(tool, i, Picked(record, i))
                                : form.PrecisionHere();
  return placed;
}

}  // namespace

// ---- shared ----

ISrcImg_UndoRedo_Handler* SrcUndoFor(TSourceImageForm& form) {
  // Every store goes through this function first; otherwise its record would carry the key of
  // whichever window was bound last.
  ISrcImg_UndoRedo_Handler* handler = SrcImgUndo();
  // Records carry the bound window's key: a commit binds its own window.
  if (handler && handler->GetForm() != &form) handler->SetForm(&form);
  return handler;
}

void RefreshSrcForm(TSourceImageForm& form, bool selection) {
  if (form.ImageDisplayList()) form.ReloadDrawing(false);
  form.RepaintView();
  if (selection) form.HandleSelectionChange();
}

std::uint32_t EntityIndexOf(Dravio::ICADDrawing* drawing, Dravio::ICADEntity* entity) {
  unsigned index = kNoEntityIndex;
  if (!drawing || !entity || drawing->GetEntityIndex(entity, &index) != 0) return kNoEntityIndex;
  return index;
}

unsigned AddSrcObject(TSourceImageForm& form, VelumoSrcCadente& record,
                      const TPointPrecisions& placed) {
  return AddObject(form, record, placed);
}
unsigned AddSrcObject(TSourceImageForm& form, VelumoSrcGCPoint& record,
                      const TPointPrecisions& placed) {
  return AddObject(form, record, placed);
}
unsigned AddSrcObject(TSourceImageForm& form, VelumoSrcDistortionMarker& record,
                      const TPointPrecisions& placed) {
  return AddObject(form, record, placed);
}

TSrcUndoGroup::TSrcUndoGroup(ISrcImg_UndoRedo_Handler* handler) : handler_(handler) {
  // A step that could not be opened leaves handler_ null, so the destructor does not close one
  // that never began. A null handler makes the group do nothing.
  if (handler_ && handler_->BeginUndo() != 0) handler_ = nullptr;
}

TSrcUndoGroup::~TSrcUndoGroup() {
  // An answer of 0 leads to FlushUndo, so a drag that changed no object leaves no empty step
  // behind.
  if (handler_ && handler_->EndUndo() == 0) handler_->FlushUndo();
}

// ---- dispatch ----

int CommitSrcTool(TSourceImageForm& form, Utensa::ITool* tool, const ToolNotification& record) {
  if (!tool) return Utensa::kBadArgument;
  const std::u16string& name = tool->GetName();
  if (name == u"_opticalaxis") return OnOpticalAxisToolDone(form, record);
  if (name == u"_cadenteh" || name == u"_cadentev")
    return OnCadenteToolDone(form, name == u"_cadenteh", record, tool);
  if (name == u"_gcpoint") return OnGCPointToolDone(form, record);
  if (name == u"_dmarkerarc") return OnDistMarkerToolDone(form, record, tool);
  if (name == u"_v_xline") return OnVectorToolDone(form, record);
  if (name == u"_dragmove" || name == u"_dragcopy")
    return OnDragToolDone(form, name == u"_dragcopy", record);
  if (name == u"_handlemover") return OnHandleMoved(form, record);
  if (name == u"_selectcroprect") return OnCropToolDone(form, record);
  return Utensa::kNo;
}

ISrcImgFormTools::TCommitHandler MakeSrcCommitHandler(TSourceImageForm& form) {
  // The form is captured by reference, so the handler must not be called once the form is gone.
  return [&form](Utensa::ITool* tool, const ToolNotification& record) {
    return CommitSrcTool(form, tool, record);
  };
}

// ---- placing commits ----

int OnOpticalAxisToolDone(TSourceImageForm& form, const ToolNotification& record) {
  IVelumoSrcImage* image = form.SourceImage();
  if (!image) return Utensa::kBadArgument;
  // Read before the new axis is set, because the undo record needs both positions.
  Kartex::T_POINT2D before{0, 0};
  image->GetOpticalAxis(&before);
  const Kartex::T_POINT2D after = Picked(record, 0);
  if (const unsigned rc = image->SetOpticalAxis(&after); rc != 0) return int(rc);
  if (ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form))
    undo->StoreOpticalAxisModified(&before, &after);
  RefreshSrcForm(form, false);
  return Utensa::kOk;
}

int OnCadenteToolDone(TSourceImageForm& form, bool horizontal, const ToolNotification& record,
                      const Utensa::ITool* tool) {
  auto line = FreshRecord<VelumoSrcCadente>();
  line.P1 = Picked(record, 0);
  line.P2 = Picked(record, 1);
  // The angle comes from the tool's name, not from the two clicks: pi/2 for a horizontal line, 0.0
  // for a vertical one. The length of 0 and kCadenteNoLength belong together and must change
  // together.
  line.Angle = horizontal ? kHorizontalAngle : 0.0;
  line.Length = 0.0;
  line.Weight = 1.0;
  line.Flags = kCadenteNoLength;
  if (const unsigned rc = AddSrcObject(form, line, TakenPrecisions(form, tool, record, 2)); rc != 0)
    return int(rc);
  RefreshSrcForm(form);
  return Utensa::kOk;
}

int OnDistMarkerToolDone(TSourceImageForm& form, const ToolNotification& record,
                         const Utensa::ITool* tool) {
  auto marker = FreshRecord<VelumoSrcDistortionMarker>();
  marker.Kind = kMarkerArc3P;
  // Clicked in any order; kept as the arc's ends and the point between,
  // each with the precision it was clicked at.
  const std::array<Kartex::T_POINT2D, 3> picked = {Picked(record, 0), Picked(record, 1),
                                                   Picked(record, 2)};
  const TPointPrecisions taken = TakenPrecisions(form, tool, record, 3);
  // For clicks (0,0), (10,0) and (5,3) taken at 0.1, 0.2 and 0.3, the point between moves to the
  // middle slot; with (0,0) as first end, placed becomes 0.1, 0.3, 0.2.
  const auto points = VelumoLib::OrderedBPDistPoints(picked[0], picked[1], picked[2]);
  TPointPrecisions placed{};
  for (int i = 0; i < 3; ++i) {
    marker.Points[i] = points[i];
    // The match is exact, so OrderedBPDistPoints has to hand the clicked coordinates back
    // unchanged. A point matching no click keeps the initial precision; where clicks coincide, the
    // later one's counts.
    for (int j = 0; j < 3; ++j)
      if (picked[j].x == points[i].x && picked[j].y == points[i].y) placed[i] = taken[j];
  }
  if (const unsigned rc = AddSrcObject(form, marker, placed); rc != 0) return int(rc);
  RefreshSrcForm(form);
  return Utensa::kOk;
}

int OnGCPointToolDone(TSourceImageForm& form, const ToolNotification& record) {
  IVelumoSrcImage* image = form.SourceImage();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!image || !drawing) return Utensa::kBadArgument;
  auto point = FreshRecord<VelumoSrcGCPoint>();
  image->NewGCPointCode(Prefix(msg::m6501).c_str(), point.Code);
  point.Position = Picked(record, 0);
  point.Weight = 1.0;
  std::uint32_t index = 0;
  // The ID the point is given goes back unless the point is kept as a new
  // one: a cancelled dialog or a failure gives none away.
  auto* counted = dynamic_cast<VelumoLib::IVelumoSrcImageImp*>(image);
  // The next ID is read before AddGCPoint can use it up. The destructor runs after the body of
  // each return path, so the counter goes back only when the temporary point is already deleted.
  // If the cast gave null, nothing is restored and the 1 is never used.
  struct TNextIDGuard {
    VelumoLib::IVelumoSrcImageImp* image;
    std::uint32_t next;
    bool kept = false;
    ~TNextIDGuard() {
      if (image && !kept) image->RestoreNextGCPointID(next);
    }
  } ids{counted, counted ? counted->NextGCPointID() : 1};
  // The point is in the list before the dialog opens, so every way out below has to keep it,
  // replace it or delete it.
  if (const unsigned rc = image->AddGCPoint(&point, &index); rc != 0) return int(rc);

  QWidget* owner = ProgramMainForm ? static_cast<QWidget*>(ProgramMainForm) : &form;
  int answer = QDialog::Rejected;
  {
    // The inner block destroys the dialog before its answer is acted on, so it no longer holds the
    // point's address when the list changes.
    TGCPointEditDlg dialog(owner, image, &point, true);
    answer = TDialogRunner::Exec(dialog);
  }
  if (answer != QDialog::Accepted) {
    image->DeleteGCPoint(index);
    return Utensa::kOk;
  }

  // A listed point not yet placed takes the new position in its own place:
  // the temporary point goes, and the records name the listed point's index.
  const bool takeover = (point.Flags & kGCPointNotPlaced) != 0;
  VelumoSrcGCPoint listed{};
  if (takeover) {
    // By now point.ID is the listed point's. Its index is looked up after the deletion, because
    // removing an entry can shift others: with the temporary point at 5 and the listed one at 2,
    // index goes from 5 to 2.
    image->DeleteGCPoint(index);
    if (const unsigned rc = image->IndexOfGCPointById(point.ID, &index); rc != 0) return int(rc);
    // The old state is copied before it is overwritten: a failed entity restores it, and the undo
    // record stores it as the deleted point.
    listed.Size = sizeof listed;
    if (const unsigned rc = image->GetGCPoint(index, &listed); rc != 0) return int(rc);
    point.Flags = std::uint8_t((point.Flags & ~kGCPointNotPlaced) | kGCPointPlacedLater);
  }
  if (const unsigned rc = image->SetGCPoint(index, &point); rc != 0) {
    if (!takeover) image->DeleteGCPoint(index);
    return int(rc);
  }

  Dravio::ICADEntity* raw = nullptr;
  const unsigned rc = NewGCPointEntity(drawing, point, &raw);
  const EntityRef entity = EntityRef::Adopt(raw);
  if (rc != 0 || !entity) {
    // A listed point existed before this commit, so it gets its old record back; only a new point
    // is removed.
    if (takeover)
      image->SetGCPoint(index, &listed);
    else
      image->DeleteGCPoint(index);
    return rc != 0 ? int(rc) : Utensa::kWrongState;
  }
  // A point taking over a listed one keeps that one's ID.
  ids.kept = !takeover;
  if (ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form)) {
    const std::uint32_t entityIndex = EntityIndexOf(drawing, entity.get());
    if (takeover) {
      // The takeover is stored as a deletion and an addition at the same index. The group joins
      // them, so one undo reverses both.
      const TSrcUndoGroup step(undo);
      undo->StoreGCPDeleted(index, &listed, kNoEntityIndex);
      undo->StoreGCPAdded(index, &point, entityIndex);
    } else {
      undo->StoreGCPAdded(index, &point, entityIndex);
    }
  }
  RefreshSrcForm(form);
  return Utensa::kOk;
}

int OnVectorToolDone(TSourceImageForm& form, const ToolNotification& record) {
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!vectors || !drawing) return Utensa::kBadArgument;
  const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_XLINE, 0};
  VelumoLib::IVelumoVector* rawVector = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (const unsigned rc = vectors->NewVector(&kind, &rawVector, &unique, &runtime); rc != 0)
    return int(rc);
  const VectorRef vector = VectorRef::Adopt(rawVector);
  vector->SetColor(kXLineColor);
  vector->SetLayerIndex(0);
  // Both vertices go in before the entity is made, since the entity is built from the vector.
  for (int i = 0; i < 2; ++i) {
    const ToolPoint p = record.PointAt(Ferrux::kPointAt[i]);
    VelumoLib::VelumoVectorVertex vertex{};
    vertex.Size = sizeof vertex;
    vertex.ImagePt = {p.DrawingX, p.DrawingY};
    vertex.WorldPt = {p.SpaceX, p.SpaceY};
    vertex.Z = p.SpaceZ;
    vector->AddVtx(&vertex, nullptr);
  }
  Dravio::ICADEntity* rawEntity = nullptr;
  const unsigned rc = CreateCADEntityFromVector(drawing, vector.get(), &rawEntity);
  const EntityRef entity = EntityRef::Adopt(rawEntity);
  if (rc != 0 || !entity) {
    vectors->DeleteVectorByRuntimeID(runtime);
    return rc != 0 ? int(rc) : Utensa::kWrongState;
  }
  const std::uint32_t entityIndex = EntityIndexOf(drawing, entity.get());
  std::uint32_t index = 0;
  // NewVector gives IDs but no index, and the undo record needs the place in the list.
  vectors->IndexByRuntimeID(runtime, &index);
  if (ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form))
    undo->StoreVectorAdded(index, vector.get(), entityIndex);
  RefreshSrcForm(form);
  return Utensa::kOk;
}

}  // namespace velumo
