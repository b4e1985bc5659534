// Grip drags of the rectified window's entities, and the tools that give
// the selection (or the window's defaults) the Z or elevation of a picked
// point. Each change of the project is one undo step.
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "platform/tabrex/tagged_val_set.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_georef.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_commits.h"
#include "velumo/rctfdimg/undo/rctfd_undo_step.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_gfx.h"
#include "velumolib/project/vectors.h"

namespace velumo::rctfd {

using Kartex::T_POINT2D;
using Utensa::ToolNotification;
using VelumoLib::IVelumoRectifiedImage;
using VelumoLib::IVelumoVector;

namespace {

using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;
using VectorRef = Fondix::StdRef<IVelumoVector>;

// Entity types, as GetIntfID reports them, whose grips are numbered differently from the vertices
// of their vector.
constexpr unsigned short kLineEntity = 2, kCircleEntity = 6, kXLineEntity = 14;

T_POINT2D Mid(const T_POINT2D& a, const T_POINT2D& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Every vertex's space point from its drawing point: through the image's
// roto-translation, or the same point when the image has none.
void UpdateSpaceCoords(Pixara::IGfxRotoTrans* rotoTrans, IVelumoVector* v) {
  // Must run after the drawing points have changed, since the space points are derived from them.
  // A vertex that cannot be read is skipped and the others are still updated.
  std::uint32_t count = 0;
  v->GetVtxCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoVectorVertex vtx{};
    vtx.Size = sizeof vtx;
    if (v->GetVtx(i, &vtx) != 0) continue;
    vtx.WorldPt = vtx.ImagePt;
    if (rotoTrans) rotoTrans->MapDrawingToSpace(&vtx.ImagePt, &vtx.WorldPt);
    v->SetVtx(i, &vtx);
  }
}

// Shifts the drawing points alone, so the caller has to bring the space points up to date with
// UpdateSpaceCoords afterwards.
bool MoveWhole(IVelumoVector* v, const T_POINT2D& delta) {
  VelumoLib::VelumoVectorGFx fx{};
  fx.Size = sizeof fx;
  fx.Operation = 0;
  fx.Flags = 1;  // the drawing delta only
  fx.Move.ImageDelta = delta;
  return v->ApplyGeometricFx(&fx) == 0;
}

// On failure `*p` is left as it was.
bool VertexAt(IVelumoVector* v, std::uint32_t i, T_POINT2D* p) {
  VelumoLib::VelumoVectorVertex vtx{};
  vtx.Size = sizeof vtx;
  if (v->GetVtx(i, &vtx) != 0) return false;
  *p = vtx.ImagePt;
  return true;
}

// The vertex a grip of the entity moves; none for a grip that moves the
// whole figure (a line's middle, a circle's centre).
std::optional<std::uint32_t> GripVertex(unsigned short type, std::uint32_t grip) {
  // A line has three grips but two vertices: grips 0, 1 and 2 give vertex 0, none and vertex 1.
  if (type == kLineEntity || type == kXLineEntity) {
    if (grip == 1) return std::nullopt;
    return grip == 0 ? 0u : 1u;
  }
  // Vertex 0 of a circle is its centre, so the remaining grips all act on vertex 1, the point that
  // sets the radius.
  if (type == kCircleEntity) {
    if (grip == 0) return std::nullopt;
    return 1u;
  }
  return VectorVertexOfEntityPoint(type, grip);
}

// The vector follows its grip as its entity does.
bool MoveVectorGrip(IVelumoVector* v, unsigned short type, std::uint32_t grip, const T_POINT2D& p) {
  // ApplyVertexChange takes the new position itself, whereas the whole move below needs a
  // difference, hence the two branches.
  if (const std::optional<std::uint32_t> vertex = GripVertex(type, grip))
    return v->ApplyVertexChange(*vertex, &p) == 0;
  // The delta is measured from the point the grip stands on: vertex 0 for a circle, the middle of
  // the two vertices otherwise. A line from (0,0) to (10,0) dropped by its middle at (7,3) has its
  // middle at (5,0), so it moves by (2,3) and ends up from (2,3) to (12,3).
  T_POINT2D a{}, b{};
  if (!VertexAt(v, 0, &a)) return false;
  // A line moves by its middle.
  if (type != kCircleEntity) {
    if (!VertexAt(v, 1, &b)) return false;
    a = Mid(a, b);
  }
  return MoveWhole(v, {p.x - a.x, p.y - a.y});
}

// Vertex `index` takes its own Z; the vertices that had the vector's Z keep
// it as their own.
bool SetVertexOwnZ(IVelumoVector* v, std::uint32_t index, double z) {
  // An index past the last vertex is refused before anything is changed.
  std::uint32_t count = 0;
  if (v->GetVtxCount(&count) != 0 || index >= count) return false;
  // Every vertex is read before the flag is set, because until then the vertices still report the
  // Z they share with the vector. The copies are what lets them keep it.
  std::vector<VelumoLib::VelumoVectorVertex> vertices(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    vertices[i].Size = sizeof vertices[i];
    if (v->GetVtx(i, &vertices[i]) != 0) return false;
  }
  vertices[index].Z = z;
  if (v->SetFlag(VelumoLib::VVF_OWNZ, 1) != 0) return false;
  // All vertices are written back, not just the changed one, so that each holds its own Z once the
  // flag is on.
  for (std::uint32_t i = 0; i < count; ++i)
    if (v->SetVtx(i, &vertices[i]) != 0) return false;
  return true;
}

template <class Rec>
bool MoveMeasureGrip(Rec& m, std::uint32_t grip, const T_POINT2D& p) {
  // Grips 0 and 2 move one end and change the length. Grip 1 shifts both ends by the same amount:
  // with ends (0,0) and (4,0) and a drop at (5,1), the middle (2,0) moves by (3,1) and the ends
  // become (3,1) and (7,1).
  switch (grip) {
    case 0:
      m.P1 = p;
      return true;
    case 1: {
      const T_POINT2D mid = Mid(m.P1, m.P2);
      const T_POINT2D d{p.x - mid.x, p.y - mid.y};
      m.P1 = {m.P1.x + d.x, m.P1.y + d.y};
      m.P2 = {m.P2.x + d.x, m.P2.y + d.y};
      return true;
    }
    case 2:
      m.P2 = p;
      return true;
    // An unknown grip leaves the record alone, and MoveMeasure then stops before it writes.
    default:
      return false;
  }
}

// A measure found by its id, moved by its grip, written back with its
// entity. A computed measure is measured again between its new ends (a
// known one keeps the length the user gave it).
template <class Rec>
bool MoveMeasure(TRectifiedImageForm& form, Dravio::ICADEntity* e, std::uint32_t id,
                 std::uint32_t grip, const T_POINT2D& p,
                 unsigned (IVelumoRectifiedImage::*indexById)(std::uint32_t, std::uint32_t*),
                 unsigned (IVelumoRectifiedImage::*get)(std::uint32_t, Rec*),
                 unsigned (IVelumoRectifiedImage::*set)(std::uint32_t, const Rec*)) {
  // One body serves both lists of measures through the member pointers. The id is turned into an
  // index first, since the getter and setter work by index. The move is made on the local copy
  // `m`, so a failure before the setter changes neither the project nor the entity.
  IVelumoRectifiedImage* image = form.RectifiedImage();
  std::uint32_t index = 0;
  Rec m{};
  m.Size = sizeof m;
  if ((image->*indexById)(id, &index) != 0 || (image->*get)(index, &m) != 0) return false;
  if (!MoveMeasureGrip(m, grip, p)) return false;
  // Decided at compile time, as only the computed record is passed to RecalcMeasureLength.
  if constexpr (std::is_same_v<Rec, VelumoLib::VelumoRctfdComputedMeasure>)
    if (!RecalcMeasureLength(m, form.RotoTrans())) return false;
  if ((image->*set)(index, &m) != 0) return false;
  // The entity follows only after the image has accepted the record, which keeps the drawing from
  // showing ends the project does not hold.
  e->SetPoint(0, &m.P1);
  e->SetPoint(1, &m.P2);
  return true;
}

// The display record of the entity is renewed before the repaint, so that the repaint shows the
// new shape.
void RefreshEntity(TRectifiedImageForm& form, Dravio::ICADEntity* e) {
  form.UpdateEntityDisplay(e, 1);
  form.RepaintView();
  form.HandleSelectionChange();
}

}  // namespace

// The commit of a grip drag. It finds the dragged entity, asks RctfdObjectOf which project object
// it stands for, changes that object first and the entity second. The tool gets kOk on every path,
// also when the entity is gone or the object refuses the move.
int OnHandleMoved(TRectifiedImageForm& form, const ToolNotification& record) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  IVelumoRectifiedImage* image = form.RectifiedImage();
  if (!drawing || !image) return Utensa::kOk;
  // The record stores the runtime id as a 64-bit integer; it is turned back into the opaque
  // pointer type GetEntityByID expects.
  auto* id = reinterpret_cast<Dravio::CADEntityRuntimeID_Dummy*>(static_cast<std::uintptr_t>(
      record.Read<std::uint64_t>(Ferrux::ICADToolHandleDragImp::kEntityAt)));
  const std::uint32_t grip = record.Read<std::uint32_t>(Ferrux::ICADToolHandleDragImp::kGripAt);
  const Utensa::ToolPoint target = record.PointAt(Ferrux::kPointAt[0]);
  const T_POINT2D p{target.DrawingX, target.DrawingY};
  Dravio::ICADEntity* raw = nullptr;
  if (drawing->GetEntityByID(id, &raw) != 0 || !raw) return Utensa::kOk;
  // The reference is adopted here, so each return below releases it.
  const EntityRef entity = EntityRef::Adopt(raw);
  const TRctfdObjectRef ref = RctfdObjectOf(entity.get());
  // Binding the handler to this window first makes a later replay of the step act on this form.
  TRctfdUndoStep step(form.UndoHandler(true));
  // Has to come before the switch, while the entity and its object still have their old state.
  step.Keep(entity.get());
  bool moved = false;
  switch (ref.kind) {
    case TRctfdObjectKind::kGCPoint: {
      // Only the position on the image: the object coordinates stay.
      std::uint32_t index = 0;
      VelumoLib::VelumoRctfdGCPoint point{};
      point.Size = sizeof point;
      if (image->IndexOfGCPointById(std::uint32_t(ref.id), &index) != 0 ||
          image->GetGCPoint(index, &point) != 0)
        break;
      // The whole record was read first, so writing it back changes the image position and nothing
      // else.
      point.ImagePt = p;
      moved = image->SetGCPoint(index, &point) == 0;
      if (moved) entity->SetPoint(0, &p);
      break;
    }
    case TRctfdObjectKind::kKnownMeasure:
      moved = MoveMeasure<VelumoLib::VelumoRctfdKnownMeasure>(
          form, entity.get(), std::uint32_t(ref.id), grip, p,
          &IVelumoRectifiedImage::IndexOfKnownMeasureById, &IVelumoRectifiedImage::GetKnownMeasure,
          &IVelumoRectifiedImage::SetKnownMeasure);
      break;
    case TRctfdObjectKind::kComputedMeasure:
      moved = MoveMeasure<VelumoLib::VelumoRctfdComputedMeasure>(
          form, entity.get(), std::uint32_t(ref.id), grip, p,
          &IVelumoRectifiedImage::IndexOfComputedMeasureById,
          &IVelumoRectifiedImage::GetComputedMeasure, &IVelumoRectifiedImage::SetComputedMeasure);
      break;
    case TRctfdObjectKind::kVector: {
      VelumoLib::IVelumoVectors* vectors = form.Vectors();
      IVelumoVector* rv = nullptr;
      if (!vectors || vectors->GetVectorByRuntimeID(ref.id, &rv) != 0 || !rv) break;
      const VectorRef v = VectorRef::Adopt(rv);
      unsigned short type = 0;
      entity->GetIntfID(&type);
      // The order matters from here on: drawing points, then the typed Z, then the space points,
      // and last the entity, which is rebuilt from the finished vector.
      if (!MoveVectorGrip(v.get(), type, grip, p)) break;
      // A point typed with its Z gives the vertex that Z.
      const std::optional<std::uint32_t> vertex = GripVertex(type, grip);
      // A grip without a vertex, such as the middle of a line, ignores the typed Z, because there
      // is no single vertex to give it to.
      if ((target.Flags & Utensa::kPointOwnZ) && vertex &&
          !SetVertexOwnZ(v.get(), *vertex, target.SpaceZ))
        break;
      UpdateSpaceCoords(form.RotoTrans(), v.get());
      // The entity shows what the project now holds.
      UpdateCADEntityFromVector(drawing, v.get(), entity.get());
      moved = true;
      break;
    }
    case TRctfdObjectKind::kNone:
      break;
  }
  step.Finish();
  if (moved) RefreshEntity(form, entity.get());
  return Utensa::kOk;
}

namespace {

// One selected object the Z or elevation tool changes: a control point
// (found at `index`, Z only) or a vector.
struct TZElevObject {
  // A borrowed pointer; the counted reference is in the `selected` list filled next to this one.
  // An empty `vector` marks the object as a control point.
  Dravio::ICADEntity* entity = nullptr;
  std::uint32_t index = 0;
  VelumoLib::VelumoRctfdGCPoint point{};
  VectorRef vector;
};

// The selected objects the Z (kind 0) or elevation (1) tool changes.
std::vector<TZElevObject> ZElevObjects(TRectifiedImageForm& form, int kind,
                                       std::vector<EntityRef>& selected) {
  // Fills `selected` in step with the result. The caller must keep `selected` alive as long as it
  // uses the objects, whose entity pointers depend on it.
  Dravio::ICADDrawing* drawing = form.Drawing();
  IVelumoRectifiedImage* image = form.RectifiedImage();
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  std::vector<TZElevObject> objects;
  if (!drawing || !image) return objects;
  for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
    Dravio::ICADEntity* raw = nullptr;
    if (drawing->GetEntityAt(i, &raw) != 0 || !raw) continue;
    EntityRef e = EntityRef::Adopt(raw);
    // CheckSelected answers 0 for a selected entity, so a nonzero result is passed over.
    if (e->CheckSelected() != 0) continue;
    const TRctfdObjectRef ref = RctfdObjectOf(e.get());
    TZElevObject object;
    object.entity = e.get();
    if (ref.kind == TRctfdObjectKind::kGCPoint && kind == 0) {
      // Control points take part in Z changes only.
      object.point.Size = sizeof object.point;
      if (image->IndexOfGCPointById(std::uint32_t(ref.id), &object.index) != 0 ||
          image->GetGCPoint(object.index, &object.point) != 0)
        continue;
    } else if (ref.kind == TRctfdObjectKind::kVector && vectors) {
      IVelumoVector* rv = nullptr;
      if (vectors->GetVectorByRuntimeID(ref.id, &rv) != 0 || !rv) continue;
      object.vector = VectorRef::Adopt(rv);
    } else {
      continue;
    }
    objects.push_back(std::move(object));
    // Moving the reference does not move the entity, so the raw pointer stored in the object stays
    // valid.
    selected.push_back(std::move(e));
  }
  return objects;
}

}  // namespace

std::optional<double> SelectionZElev(TRectifiedImageForm& form, int kind) {
  std::vector<EntityRef> selected;
  std::optional<double> shared;
  for (const TZElevObject& object : ZElevObjects(form, kind, selected)) {
    // The default for a control point; a vector overwrites it through its getter, and one whose
    // getter fails has no say in the result.
    double value = object.point.Z;
    if (object.vector &&
        (kind == 0 ? object.vector->GetZ(&value) : object.vector->GetElevation(&value)) != 0)
      continue;
    // The comparison is exact: 12.5 and 12.5 give 12.5, while 12.5 and 13 give none.
    if (shared && *shared != value) return std::nullopt;
    shared = value;
  }
  return shared;
}

// Sets the picked Z, or the same number as elevation, on the whole selection in one undo step, so
// a single Undo takes it back for all objects. With nothing to change no step is opened, but the
// tool still ends and the window is refreshed.
int OnSetZElevToolDone(TRectifiedImageForm& form, int kind, const ToolNotification& record) {
  const double value = record.PointAt(Ferrux::kPointAt[0]).SpaceZ;
  std::vector<EntityRef> selected;
  std::vector<TZElevObject> objects = ZElevObjects(form, kind, selected);
  if (!objects.empty()) {
    TRctfdUndoStep step(form.UndoHandler(true));
    for (TZElevObject& object : objects) {
      // Each entity is kept just before its own change.
      step.Keep(object.entity);
      if (!object.vector) {
        object.point.Z = value;
        if (form.RectifiedImage()->SetGCPoint(object.index, &object.point) == 0)
          object.entity->CastToRealEntity()->SetZ(value);
      } else {
        if (kind == 0)
          object.vector->SetZ(value);
        else
          object.vector->SetElevation(value);
        // The entity is rebuilt from the vector rather than given the value directly, so it shows
        // what the vector really holds.
        UpdateCADEntityFromVector(form.Drawing(), object.vector.get(), object.entity);
      }
    }
    step.Finish();
  }
  form.ShowMoreCoordsInfo(nullptr, nullptr, false);
  // The window returns to the selection tool before the refresh, which reloads the drawing if
  // there is a display list.
  form.ActivateTool(u"_select", 0);
  form.RefreshAfterEdit();
  return Utensa::kOk;
}

// Writes the default to the document settings and touches no object, so no undo step is opened
// here. The picked point's SpaceZ supplies both defaults; `kind` only chooses the tag.
int OnSetZElevDefToolDone(TRectifiedImageForm& form, int kind, const ToolNotification& record) {
  Tabrex::ITaggedValSet* settings = form.DocumentSettings();
  if (!settings) return Utensa::kOk;
  Tabrex::TaggedValSetValue v{};
  v.Size = Tabrex::kTaggedValSetValueSize;
  v.Tag = kind == 0 ? kRctfdZDefaultTag : kRctfdElevationTag;
  v.Value.F64 = record.PointAt(Ferrux::kPointAt[0]).SpaceZ;
  settings->SetValue(&v);
  form.RefreshCoordReadouts();
  form.InvalidateCommands(false);
  return Utensa::kOk;
}

// The handlers capture the form by reference, so they must not be called after the form is gone.
// Without a tool host nothing is installed.
void InstallEditCommits(TRectifiedImageForm& form) {
  IRctfdImgFormTools* host = form.ToolHost();
  if (!host) return;
  using Commit = std::function<int(const ToolNotification&)>;
  // Drops the tool argument, which these commits do not need: the record carries all they read.
  auto install = [host](const char16_t* tool, Commit commit) {
    host->SetCommitHandler(
        tool, [commit](Utensa::ITool*, const ToolNotification& record) { return commit(record); });
  };
  install(u"_handlemover", [&form](const ToolNotification& r) { return OnHandleMoved(form, r); });
  // Z and elevation share their functions, and the bound 0 or 1 is what tells the two tools apart.
  install(u"_setz", [&form](const ToolNotification& r) { return OnSetZElevToolDone(form, 0, r); });
  install(u"_setelev",
          [&form](const ToolNotification& r) { return OnSetZElevToolDone(form, 1, r); });
  install(u"_setzdef",
          [&form](const ToolNotification& r) { return OnSetZElevDefToolDone(form, 0, r); });
  install(u"_setelevdef",
          [&form](const ToolNotification& r) { return OnSetZElevDefToolDone(form, 1, r); });
}

}  // namespace velumo::rctfd
