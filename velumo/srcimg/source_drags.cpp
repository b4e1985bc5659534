/*
 * Applies a finished drag or a moved grip to control points, plumb lines, distortion markers and
 * vectors, keeping entity, stored data and undo in step. OnDragToolDone runs DragEntityCB over the
 * selected entities, and the entity's link picks a TMoveFamily or, for any other pair, the vector
 * functions. OnHandleMoved first checks that the object follows the grip. In a move the entity
 * goes first and the model second, so CommitChange and ChangeVector then update the entity from
 * what the model holds. Copies go through AddSrcObject or a cloned vector and leave the source
 * alone.
 */
#include "velumo/srcimg/source_drags.h"

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/fondix/std_ref.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/srcimg/source_commits.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_gfx.h"
#include "velumolib/project/vectors.h"

namespace velumo {

using Kartex::T_POINT2D;
using Utensa::ToolNotification;
using VelumoLib::IVelumoSrcImage;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoSrcCadente;
using VelumoLib::VelumoSrcDistortionMarker;
using VelumoLib::VelumoSrcGCPoint;

namespace {

using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;
using VectorRef = Fondix::StdRef<IVelumoVector>;

T_POINT2D operator+(T_POINT2D a, T_POINT2D b) {
  return {a.x + b.x, a.y + b.y};
}
T_POINT2D operator-(T_POINT2D a, T_POINT2D b) {
  return {a.x - b.x, a.y - b.y};
}
T_POINT2D Mid(T_POINT2D a, T_POINT2D b) {
  return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
}

// Grips of two-point entities: first end, middle, second end.
constexpr std::uint32_t kFirstEnd = 0, kMiddle = 1, kSecondEnd = 2;

TEntityLink LinkOf(Dravio::ICADEntity* entity) {
  return EntityLinkOf(entity);
}

// The list operations of the image's own objects a drag or grip changes.
template <class Rec>
struct TMoveFamily;

// This family's undo record carries no precisions, so Store ignores them and PlaceGrip does
// nothing. The parameters stay so that the templates can call every family alike.
template <>
struct TMoveFamily<VelumoSrcGCPoint> {
  static constexpr auto Get = &IVelumoSrcImage::GetGCPoint;
  static constexpr auto Set = &IVelumoSrcImage::SetGCPoint;
  static constexpr auto IndexById = &IVelumoSrcImage::IndexOfGCPointById;
  static void Store(ISrcImg_UndoRedo_Handler& undo, std::uint32_t index,
                    const VelumoSrcGCPoint& before, const VelumoSrcGCPoint& after,
                    std::uint32_t entityIndex, const TPointPrecisions&, const TPointPrecisions&) {
    undo.StoreGCPModified(index, &before, &after, entityIndex);
  }
  static void Shift(VelumoSrcGCPoint& r, T_POINT2D d) { r.Position = r.Position + d; }
  // Every grip of a point is the point.
  static bool Follows(std::uint32_t) { return true; }
  static void MoveGrip(VelumoSrcGCPoint& r, std::uint32_t, T_POINT2D p) { r.Position = p; }
  static void PlaceGrip(TPointPrecisions&, std::uint32_t, double) {}
  static unsigned Update(Dravio::ICADEntity* e, const VelumoSrcGCPoint& r) {
    return UpdateGCPointEntity(e, r);
  }
};

template <>
struct TMoveFamily<VelumoSrcCadente> {
  static constexpr auto Get = &IVelumoSrcImage::GetCadente;
  static constexpr auto Set = &IVelumoSrcImage::SetCadente;
  static constexpr auto IndexById = &IVelumoSrcImage::IndexOfCadenteById;
  static void Store(ISrcImg_UndoRedo_Handler& undo, std::uint32_t index,
                    const VelumoSrcCadente& before, const VelumoSrcCadente& after,
                    std::uint32_t entityIndex, const TPointPrecisions& placedBefore,
                    const TPointPrecisions& placedAfter) {
    undo.StoreCadenteModified(index, &before, &after, entityIndex, &placedBefore, &placedAfter);
  }
  static void Shift(VelumoSrcCadente& r, T_POINT2D d) {
    r.P1 = r.P1 + d;
    r.P2 = r.P2 + d;
  }
  static bool Follows(std::uint32_t grip) { return grip <= kSecondEnd; }
  // The middle grip shifts the whole line by the distance from its midpoint to p. With ends (0,0)
  // and (10,0) and p at (5,4), the shift is (0,4) and the ends become (0,4) and (10,4).
  static void MoveGrip(VelumoSrcCadente& r, std::uint32_t grip, T_POINT2D p) {
    if (grip == kFirstEnd) r.P1 = p;
    if (grip == kSecondEnd) r.P2 = p;
    if (grip == kMiddle) Shift(r, p - Mid(r.P1, r.P2));
  }
  // An end moved is placed anew; a line shifted whole keeps its ends'.
  static void PlaceGrip(TPointPrecisions& placed, std::uint32_t grip, double here) {
    if (grip == kFirstEnd) placed[0] = here;
    if (grip == kSecondEnd) placed[1] = here;
  }
  static unsigned Update(Dravio::ICADEntity* e, const VelumoSrcCadente& r) {
    return UpdateCadenteEntity(e, r);
  }
};

template <>
struct TMoveFamily<VelumoSrcDistortionMarker> {
  static constexpr auto Get = &IVelumoSrcImage::GetDistortionMarker;
  static constexpr auto Set = &IVelumoSrcImage::SetDistortionMarker;
  static constexpr auto IndexById = &IVelumoSrcImage::IndexOfDistortionMarkerById;
  static void Store(ISrcImg_UndoRedo_Handler& undo, std::uint32_t index,
                    const VelumoSrcDistortionMarker& before, const VelumoSrcDistortionMarker& after,
                    std::uint32_t entityIndex, const TPointPrecisions& placedBefore,
                    const TPointPrecisions& placedAfter) {
    undo.StoreMarkerModified(index, &before, &after, entityIndex, &placedBefore, &placedAfter);
  }
  static void Shift(VelumoSrcDistortionMarker& r, T_POINT2D d) {
    for (auto& p : r.Points) p = p + d;
  }
  // MoveGrip and PlaceGrip index their arrays with the grip unchecked, so this test has to pass
  // before either is called.
  static bool Follows(std::uint32_t grip) { return grip < 3; }
  static void MoveGrip(VelumoSrcDistortionMarker& r, std::uint32_t grip, T_POINT2D p) {
    r.Points[grip] = p;
  }
  static void PlaceGrip(TPointPrecisions& placed, std::uint32_t grip, double here) {
    placed[grip] = here;
  }
  static unsigned Update(Dravio::ICADEntity* e, const VelumoSrcDistortionMarker& r) {
    return UpdateMarkerEntity(e, r);
  }
};

// The object of the family behind the entity: its index and record.
template <class Rec>
bool FindObject(IVelumoSrcImage* image, std::uintptr_t id, std::uint32_t* index, Rec* rec) {
  using F = TMoveFamily<Rec>;
  // Size is set before the record is handed to Get. The range test comes before the cast, or an id
  // of 0x100000005 would be cut to 5 and find another object. A null image or a failed lookup
  // gives false, and the index and record are then not to be used.
  rec->Size = sizeof *rec;
  return image && id <= 0xFFFFFFFFu && (image->*F::IndexById)(std::uint32_t(id), index) == 0 &&
         (image->*F::Get)(*index, rec) == 0;
}

// Writes the changed record with its points' precisions, brings its entity
// in step and records the change.
template <class Rec>
void CommitChange(TSourceImageForm& form, Dravio::ICADEntity* entity, std::uint32_t index,
                  const Rec& before, const Rec& after, const TPointPrecisions& placed) {
  using F = TMoveFamily<Rec>;
  // The image is not tested here because callers come through FindObject, which refuses a null
  // one. The entity has already moved, so when the record is refused it is set back from the old
  // one and nothing is stored for undo.
  if ((form.SourceImage()->*F::Set)(index, &after) != 0) {
    F::Update(entity, before);
    return;
  }
  F::Update(entity, after);
  // Read before Set, since both records describe the same object and the undo record needs the old
  // precisions too.
  const TPointPrecisions placedBefore = form.PlacedPrecisions().Of(before);
  form.PlacedPrecisions().Set(after, placed);
  if (ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form))
    F::Store(*undo, index, before, after, EntityIndexOf(form.Drawing(), entity), placedBefore,
             placed);
}

VelumoLib::VelumoVectorGFx DeltaFx(T_POINT2D d) {
  VelumoLib::VelumoVectorGFx fx{};
  fx.Size = sizeof fx;
  fx.Operation = VelumoLib::VGFX_MOVE;
  fx.Flags = VelumoLib::VGFX_IMAGEPTS;
  fx.Move.ImageDelta = d;
  return fx;
}

// Changes a vector through `change`, keeping a twin of its old state for
// the record; the entity follows the vector.
template <class F>
void ChangeVector(TSourceImageForm& form, Dravio::ICADEntity* entity, IVelumoVector* vector,
                  F&& change) {
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  IVelumoVector* rawTwin = nullptr;
  // The twin has to be cloned before change() runs, or it would hold the new state. Without a twin
  // there is no old state to record, so the function ends once the entity is in step. The callers
  // make sure that the form has a vector set.
  vector->Clone(&rawTwin, 1, nullptr);
  const bool changed = change();
  // The entity moved already: it shows the vector as it now is, changed or not.
  UpdateCADEntityFromVector(form.Drawing(), vector, entity);
  if (!rawTwin) return;
  if (!changed) {
    vectors->DeleteThisVector(rawTwin);
    return;
  }
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  std::uint32_t index = 0;
  vector->GetRuntimeID(&runtime);
  if (vectors->IndexByRuntimeID(runtime, &index) == 0)
    if (ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form))
      undo->StoreVectorModified(index, rawTwin, vector, EntityIndexOf(form.Drawing(), entity));
  // The twin serves only as the record's old state and is removed on both paths, so the undo
  // handler must be done with it by now.
  vectors->DeleteThisVector(rawTwin);
}

// ---- drags ----

struct TDragContext {
  // Lives on OnDragToolDone's stack for the length of the enumeration and reaches DragEntityCB
  // through its user pointer.
  TSourceImageForm& form;
  bool copy;
  T_POINT2D delta;
};

template <class Rec>
void DragObject(TDragContext& c, Dravio::ICADEntity* entity, std::uintptr_t id) {
  using F = TMoveFamily<Rec>;
  std::uint32_t index = 0;
  Rec before{};
  // An entity whose object is gone is left alone.
  if (!FindObject(c.form.SourceImage(), id, &index, &before)) return;
  Rec after = before;
  F::Shift(after, c.delta);
  // Moved or copied whole, the points keep the precision they were placed
  // with.
  const TPointPrecisions placed = c.form.PlacedPrecisions().Of(before);
  // The shifted record still has the source's ID and code; AddSrcObject replaces both and makes a
  // new entity. The source's record and entity stay as they are.
  if (c.copy) {
    AddSrcObject(c.form, after, placed);
    return;
  }
  // The entity moves ahead of the record; CommitChange puts it back if the image refuses the
  // change.
  entity->ApplyDelta(&c.delta);
  CommitChange(c.form, entity, index, before, after, placed);
}

void DragVector(TDragContext& c, Dravio::ICADEntity* entity, std::uintptr_t runtime) {
  VelumoLib::IVelumoVectors* vectors = c.form.Vectors();
  IVelumoVector* raw = nullptr;
  if (!vectors || vectors->GetVectorByRuntimeID(runtime, &raw) != 0 || !raw) return;
  const VectorRef vector = VectorRef::Adopt(raw);
  const VelumoLib::VelumoVectorGFx fx = DeltaFx(c.delta);
  if (!c.copy) {
    entity->ApplyDelta(&c.delta);
    ChangeVector(c.form, entity, vector.get(), [&] { return vector->ApplyGeometricFx(&fx) == 0; });
    return;
  }
  IVelumoVector* rawCopy = nullptr;
  if (vector->Clone(&rawCopy, 0, nullptr) != 0 || !rawCopy) return;
  // Shifted before the entity is made, so the entity is built at the new place.
  rawCopy->ApplyGeometricFx(&fx);
  Dravio::ICADDrawing* drawing = c.form.Drawing();
  Dravio::ICADEntity* rawEntity = nullptr;
  const unsigned rc = CreateCADEntityFromVector(drawing, rawCopy, &rawEntity);
  const EntityRef made = EntityRef::Adopt(rawEntity);
  // The set takes the copy's reference back with the copy.
  if (rc != 0 || !made) {
    vectors->DeleteThisVector(rawCopy);
    return;
  }
  // Adopted only past the failure branch: there DeleteThisVector takes the reference back, and a
  // VectorRef holding it too would release it a second time.
  const VectorRef copy = VectorRef::Adopt(rawCopy);
  VelumoLib::VelumoVectorRuntimeID copyId = 0;
  std::uint32_t index = 0;
  copy->GetRuntimeID(&copyId);
  if (vectors->IndexByRuntimeID(copyId, &index) == 0)
    if (ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(c.form))
      undo->StoreVectorAdded(index, copy.get(), EntityIndexOf(drawing, made.get()));
}

// An entity whose pair is none of the three is treated as a vector, with slot0 as its runtime ID;
// if no vector has that ID, nothing changes. The answer is 1 whatever became of the entity.
int DragEntityCB(Dravio::ICADEntity* entity, void* user) {
  auto& c = *static_cast<TDragContext*>(user);
  const TEntityLink link = LinkOf(entity);
  if (link.pair == kSrcGCPointEntity)
    DragObject<VelumoSrcGCPoint>(c, entity, link.slot0);
  else if (link.pair == kCadenteEntity)
    DragObject<VelumoSrcCadente>(c, entity, link.slot0);
  else if (link.pair == kMarkerEntity)
    DragObject<VelumoSrcDistortionMarker>(c, entity, link.slot0);
  else
    DragVector(c, entity, link.slot0);
  return 1;
}

// ---- grips ----

template <class Rec>
bool GripFollowed(TSourceImageForm& form, std::uintptr_t id, std::uint32_t grip) {
  std::uint32_t index = 0;
  Rec rec{};
  // The grip is tested first, then whether the object still exists. The record read is thrown
  // away: this only decides whether the entity may be touched.
  return TMoveFamily<Rec>::Follows(grip) && FindObject(form.SourceImage(), id, &index, &rec);
}

template <class Rec>
void MoveObjectGrip(TSourceImageForm& form, Dravio::ICADEntity* entity, std::uintptr_t id,
                    std::uint32_t grip, T_POINT2D p) {
  std::uint32_t index = 0;
  Rec before{};
  if (!FindObject(form.SourceImage(), id, &index, &before)) return;
  Rec after = before;
  TMoveFamily<Rec>::MoveGrip(after, grip, p);
  // Starts from the old precisions so that points the grip does not move keep theirs; PlaceGrip
  // then replaces just the moved point's.
  TPointPrecisions placed = form.PlacedPrecisions().Of(before);
  TMoveFamily<Rec>::PlaceGrip(placed, grip, form.PrecisionHere());
  CommitChange(form, entity, index, before, after, placed);
}

// These entities have three grips but only two vertices, so a grip number is not a vertex index
// for them.
bool TwoPointKind(unsigned short type) {
  return type == Dravio::CAD_ENTITY_LINE || type == Dravio::CAD_ENTITY_XLINE;
}

// The vector behind the entity, with a reference; null when none or when
// the grip names no vertex of it.
IVelumoVector* GrippedVector(TSourceImageForm& form, const TEntityLink& link, std::uint32_t grip) {
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  IVelumoVector* raw = nullptr;
  if (!vectors || vectors->GetVectorByRuntimeID(link.slot0, &raw) != 0 || !raw) return nullptr;
  // A line with two vertices accepts grips 0 to 2, although 2 is no vertex index; another vector
  // with five vertices accepts 0 to 4. The reference is released here when the grip is refused,
  // otherwise the caller owns it.
  std::uint32_t count = 0;
  raw->GetVtxCount(&count);
  const bool followed =
      TwoPointKind(link.pair.Type) ? grip <= kSecondEnd && count >= 2 : grip < count;
  if (!followed) {
    raw->Release();
    return nullptr;
  }
  return raw;
}

void MoveVectorGrip(TSourceImageForm& form, Dravio::ICADEntity* entity, IVelumoVector* vector,
                    unsigned short type, std::uint32_t grip, T_POINT2D p) {
  // For a line, grip 0 is vertex 0 and grip 2 is vertex 1. The middle grip moves the whole line:
  // with vertices (2,2) and (6,4) the midpoint is (4,3), so p at (7,3) shifts both by (3,0). A
  // false answer tells ChangeVector to drop the twin and store nothing.
  ChangeVector(form, entity, vector, [&] {
    if (!TwoPointKind(type)) return vector->ApplyVertexChange(grip, &p) == 0;
    if (grip != kMiddle) return vector->ApplyVertexChange(grip == kFirstEnd ? 0 : 1, &p) == 0;
    VelumoLib::VelumoVectorVertex a{}, b{};
    a.Size = b.Size = sizeof a;
    if (vector->GetVtx(0, &a) != 0 || vector->GetVtx(1, &b) != 0) return false;
    const VelumoLib::VelumoVectorGFx fx = DeltaFx(p - Mid(a.ImagePt, b.ImagePt));
    return vector->ApplyGeometricFx(&fx) == 0;
  });
}

}  // namespace

int OnDragToolDone(TSourceImageForm& form, bool copy, const ToolNotification& record) {
  form.ClearFeedbackShape();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (drawing && form.SourceImage()) {
    const Utensa::ToolPoint a = record.PointAt(Ferrux::kPointAt[0]);
    const Utensa::ToolPoint b = record.PointAt(Ferrux::kPointAt[1]);
    // A drag from (100,40) to (130,25) gives a delta of (30,-15), used for every selected entity.
    TDragContext context{form, copy, {b.DrawingX - a.DrawingX, b.DrawingY - a.DrawingY}};
    // Joins the records of all dragged entities into one undo step; the block closes it before the
    // window is refreshed and the tool changes.
    const TSrcUndoGroup step(SrcUndoFor(form));
    drawing->EnumSelectedEntities(&DragEntityCB, &context);
  }
  RefreshSrcForm(form);
  form.ActivateTool(u"_select", 0);
  return Utensa::kOk;
}

int OnHandleMoved(TSourceImageForm& form, const ToolNotification& record) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!drawing || !form.SourceImage()) return Utensa::kOk;
  // The 64-bit value is only a key for GetEntityByID; it is never dereferenced here.
  auto* id = reinterpret_cast<Dravio::CADEntityRuntimeID_Dummy*>(static_cast<std::uintptr_t>(
      record.Read<std::uint64_t>(Ferrux::ICADToolHandleDragImp::kEntityAt)));
  const std::uint32_t grip = record.Read<std::uint32_t>(Ferrux::ICADToolHandleDragImp::kGripAt);
  const Utensa::ToolPoint target = record.PointAt(Ferrux::kPointAt[0]);
  const T_POINT2D p{target.DrawingX, target.DrawingY};
  Dravio::ICADEntity* raw = nullptr;
  if (drawing->GetEntityByID(id, &raw) != 0 || !raw) return Utensa::kOk;
  const EntityRef entity = EntityRef::Adopt(raw);
  const TEntityLink link = LinkOf(entity.get());

  // A grip the object does not follow is not moved at all: the drawing
  // never shows what the project does not hold.
  VectorRef vector;
  bool followed = false;
  if (link.pair == kSrcGCPointEntity) {
    followed = GripFollowed<VelumoSrcGCPoint>(form, link.slot0, grip);
  } else if (link.pair == kCadenteEntity) {
    followed = GripFollowed<VelumoSrcCadente>(form, link.slot0, grip);
  } else if (link.pair == kMarkerEntity) {
    followed = GripFollowed<VelumoSrcDistortionMarker>(form, link.slot0, grip);
  } else {
    vector = VectorRef::Adopt(GrippedVector(form, link, grip));
    followed = bool(vector);
  }
  if (!followed) return Utensa::kOk;

  Dravio::CADEntityHandleInfo info{};
  info.Size = sizeof info;
  // The handle's own info is fetched first so that only its position changes. The entity is asked
  // before the model: if it refuses the move, the project data has not been touched yet.
  if (entity->GetHandleInfo(grip, &info) != 0) return Utensa::kOk;
  info.Pos = p;
  if (entity->HandleMoved(&info) != 0) return Utensa::kOk;

  if (link.pair == kSrcGCPointEntity)
    MoveObjectGrip<VelumoSrcGCPoint>(form, entity.get(), link.slot0, grip, p);
  else if (link.pair == kCadenteEntity)
    MoveObjectGrip<VelumoSrcCadente>(form, entity.get(), link.slot0, grip, p);
  else if (link.pair == kMarkerEntity)
    MoveObjectGrip<VelumoSrcDistortionMarker>(form, entity.get(), link.slot0, grip, p);
  else
    MoveVectorGrip(form, entity.get(), vector.get(), link.pair.Type, grip, p);

  // Only this entity changed, so its display alone is updated instead of reloading the whole
  // drawing.
  form.UpdateEntityDisplay(entity.get(), kEntityDisplayChanged);
  form.RepaintView();
  form.HandleSelectionChange();
  return Utensa::kOk;
}

}  // namespace velumo
