#include "velumo/rctfdimg/rctfd_transforms.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/ferrux/ferrux_tool.h"
#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "platform/tabrex/tagged_val_set.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_hatch_copies.h"
#include "velumo/rctfdimg/rctfd_modified_mark.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rctfd_transform_geometry.h"
#include "velumo/rctfdimg/rctfd_vector_space.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_undo_step.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

using Kartex::T_POINT2D;
using Utensa::ToolNotification;
using Utensa::ToolPoint;
using VelumoLib::IVelumoRectifiedImage;
using VelumoLib::IVelumoVector;
using VelumoLib::VelumoRctfdComputedMeasure;
using VelumoLib::VelumoRctfdGCPoint;
using VelumoLib::VelumoRctfdKnownMeasure;

namespace {

using EntityRef = Fondix::StdRef<Dravio::ICADEntity>;
using VectorRef = Fondix::StdRef<IVelumoVector>;

T_POINT2D Drawing(const ToolPoint& p) {
  return {p.DrawingX, p.DrawingY};
}
T_POINT2D Space(const ToolPoint& p) {
  return {p.SpaceX, p.SpaceY};
}
ToolPoint PointOf(const ToolNotification& record, int i) {
  return record.PointAt(Ferrux::kPointAt[i]);
}

// Drawing points put in space through the window's georeference, for the
// space arguments of a transform: lengths in space are kept only when the
// space points are transformed in space (pixels need not be square).
// Without a georeference there are none, and the space points follow the
// drawing points.
class TSpaceArgs {
 public:
  explicit TSpaceArgs(TRectifiedImageForm& form) : rt_(form.RotoTrans()) {}
  T_POINT2D operator()(T_POINT2D p) {
    T_POINT2D out = p;
    if (rt_ && rt_->MapDrawingToSpace(&p, &out) != 0) ok_ = false;
    return out;
  }
  T_POINT2D Delta(T_POINT2D from, T_POINT2D to) {
    const T_POINT2D a = (*this)(from), b = (*this)(to);
    return {b.x - a.x, b.y - a.y};
  }
  // A turn in the drawing is the opposite turn in space where the
  // georeference mirrors.
  double Turn(double angle) {
    const T_POINT2D o = (*this)({0, 0}), x = (*this)({1, 0}), y = (*this)({0, 1});
    const double cross = (x.x - o.x) * (y.y - o.y) - (x.y - o.y) * (y.x - o.x);
    return cross < 0 ? -angle : angle;
  }
  std::optional<TRctfdTransform> Use(const TRctfdTransform& t) const {
    if (!rt_ || !ok_) return std::nullopt;
    return t;
  }

 private:
  Pixara::IGfxRotoTrans* rt_;
  bool ok_ = true;
};

// A vector's space points by the transform in space and the drawing points
// of what it moved where the georeference puts them back, so that a
// recalculation finds them in step; without a transform in space, both by
// the transform. A turn that differs in space is two requests.
bool ApplyTransform(IVelumoVector* vector, const TRctfdTransform& t,
                    const std::optional<TRctfdTransform>& space, Pixara::IGfxRotoTrans* georef) {
  const TRctfdTransform& inSpace = space ? *space : t;
  const auto before = space ? VerticesOf(vector) : std::vector<VelumoLib::VelumoVectorVertex>{};
  VelumoLib::VelumoVectorGFx fx = t.Fx(inSpace);
  if (t.kind != TRctfdTransform::Kind::kRotate || inSpace.angle == t.angle) {
    if (vector->ApplyGeometricFx(&fx) != 0) return false;
  } else {
    fx.Flags = VelumoLib::VGFX_IMAGEPTS;
    if (vector->ApplyGeometricFx(&fx) != 0) return false;
    fx.Flags = VelumoLib::VGFX_WORLDPTS;
    fx.Rotate.Angle = inSpace.angle;
    if (vector->ApplyGeometricFx(&fx) != 0) return false;
  }
  if (space) FollowSpaceInDrawing(georef, vector, before);
  return true;
}

// How a transform moves a point of the drawing (a control point, a measure
// end): with a transform in space, through it in space and back by the
// georeference, in step with the vectors' points; else by the transform.
struct TPointMove {
  const TRctfdTransform& t;
  const std::optional<TRctfdTransform>& space;
  Pixara::IGfxRotoTrans* georef;

  bool Moves(const T_POINT2D& p) const { return t.Moves(p); }
  // For a point that Moves; a stretch in space moves it by its delta, its
  // window being the drawing's.
  T_POINT2D Apply(T_POINT2D p) const {
    T_POINT2D q{}, out{};
    if (!space || !georef || georef->MapDrawingToSpace(&p, &q) != 0) return t.Apply(p);
    if (space->kind == TRctfdTransform::Kind::kStretch)
      q = {q.x + space->delta.x, q.y + space->delta.y};
    else
      q = space->Apply(q);
    if (georef->MapSpaceToDrawing(&q, &out) != 0) return t.Apply(p);
    return out;
  }
};

// A computed measure is measured again where its ends now lie: in space
// when it was a space length, else in pixels.
void Remeasure(TRectifiedImageForm& form, VelumoLib::VelumoRctfdMeasure& m) {
  constexpr std::uint32_t kSpaceLength = 1;
  if (m.Flags & kSpaceLength) {
    Pixara::IGfxRotoTrans* rt = form.RotoTrans();
    T_POINT2D a{}, b{};
    if (!rt || rt->MapDrawingToSpace(&m.P1, &a) != 0 || rt->MapDrawingToSpace(&m.P2, &b) != 0)
      return;
    m.Length = std::hypot(b.x - a.x, b.y - a.y);
  } else {
    m.Length = std::hypot(m.P2.x - m.P1.x, m.P2.y - m.P1.y);
  }
}

// The image's lists a transform touches, and how each kind moves.
struct TGCPFamily {
  using Rec = VelumoRctfdGCPoint;
  static constexpr auto Get = &IVelumoRectifiedImage::GetGCPoint;
  static constexpr auto Set = &IVelumoRectifiedImage::SetGCPoint;
  static constexpr auto Add = &IVelumoRectifiedImage::AddGCPoint;
  static constexpr auto Delete = &IVelumoRectifiedImage::DeleteGCPoint;
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfGCPointById;
  static constexpr auto NewCode = &IVelumoRectifiedImage::NewGCPointCode;
  static MsgRef<> Prefix() { return msg::m5501; }
  // Only the place on the image: the ground X, Y and Z stay.
  static bool Transform(TRectifiedImageForm&, Rec& r, const TPointMove& t, bool) {
    if (!t.Moves(r.ImagePt)) return false;
    r.ImagePt = t.Apply(r.ImagePt);
    return true;
  }
  static void ToEntity(Dravio::ICADEntity* e, const Rec& r) { e->SetPoint(0, &r.ImagePt); }
  static unsigned NewEntity(Dravio::ICADDrawing* d, const Rec& r, Dravio::ICADEntity** out) {
    return NewRctfdGCPointEntity(d, r, out);
  }
};

template <class R, bool kComputed>
struct TMeasureFamilyBase {
  using Rec = R;
  // A copy keeps the copied measure's value.
  static bool Transform(TRectifiedImageForm& form, Rec& r, const TPointMove& t, bool copy) {
    const bool first = t.Moves(r.P1), second = t.Moves(r.P2);
    if (first) r.P1 = t.Apply(r.P1);
    if (second) r.P2 = t.Apply(r.P2);
    if (kComputed && !copy) Remeasure(form, r);
    return first || second;
  }
  static void ToEntity(Dravio::ICADEntity* e, const Rec& r) {
    e->SetPoint(0, &r.P1);
    e->SetPoint(1, &r.P2);
  }
  static unsigned NewEntity(Dravio::ICADDrawing* d, const Rec& r, Dravio::ICADEntity** out) {
    return NewMeasureEntity(d, r, kComputed, out);
  }
};

struct TKnownFamily : TMeasureFamilyBase<VelumoRctfdKnownMeasure, false> {
  static constexpr auto Get = &IVelumoRectifiedImage::GetKnownMeasure;
  static constexpr auto Set = &IVelumoRectifiedImage::SetKnownMeasure;
  static constexpr auto Add = &IVelumoRectifiedImage::AddKnownMeasure;
  static constexpr auto Delete = &IVelumoRectifiedImage::DeleteKnownMeasure;
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfKnownMeasureById;
  static constexpr auto NewCode = &IVelumoRectifiedImage::NewKnownMeasureCode;
  static MsgRef<> Prefix() { return msg::m5502; }
};

struct TComputedFamily : TMeasureFamilyBase<VelumoRctfdComputedMeasure, true> {
  static constexpr auto Get = &IVelumoRectifiedImage::GetComputedMeasure;
  static constexpr auto Set = &IVelumoRectifiedImage::SetComputedMeasure;
  static constexpr auto Add = &IVelumoRectifiedImage::AddComputedMeasure;
  static constexpr auto Delete = &IVelumoRectifiedImage::DeleteComputedMeasure;
  static constexpr auto IndexById = &IVelumoRectifiedImage::IndexOfComputedMeasureById;
  static constexpr auto NewCode = &IVelumoRectifiedImage::NewComputedMeasureCode;
  static MsgRef<> Prefix() { return msg::m5503; }
};

struct TContext {
  TRectifiedImageForm& form;
  TRctfdUndoStep& step;
  TRctfdTransform transform;
  bool copy = false;
  // The transform of the space points; without it they follow the drawing
  // points through the georeference.
  std::optional<TRctfdTransform> space = std::nullopt;
  // A copy of the selection: the copies made, recorded once every copied
  // hatch follows the copies of its boundaries.
  std::vector<EntityRef>* made = nullptr;
  TRctfdHatchCopies* hatches = nullptr;
  // A unit an object; the pass stops at the user's Cancel.
  TLongWorkProgress* progress = nullptr;
  bool cancelled = false;
};

// A new object's entity: recorded now, or kept for the copy's end.
void Made(TContext& c, EntityRef entity) {
  if (c.made)
    c.made->push_back(std::move(entity));
  else
    c.step.Added(entity.get());
}

template <class F>
bool FindObject(IVelumoRectifiedImage* image, std::uintptr_t id, std::uint32_t* index,
                typename F::Rec* rec) {
  rec->Size = sizeof *rec;
  return image && id <= 0xFFFFFFFFu && (image->*F::IndexById)(std::uint32_t(id), index) == 0 &&
         (image->*F::Get)(*index, rec) == 0;
}

// A new object of the image from the record, with its entity; the record
// gets the new id and code. Nothing is left when either cannot be made.
template <class F>
void AddCopy(TContext& c, typename F::Rec rec) {
  IVelumoRectifiedImage* image = c.form.RectifiedImage();
  const std::u16string prefix = GetMsg(F::Prefix()).toStdU16String();
  rec.ID = VelumoLib::kNoID;
  (image->*F::NewCode)(prefix.c_str(), rec.Code);
  std::uint32_t index = 0;
  if ((image->*F::Add)(&rec, &index) != 0) return;
  Dravio::ICADEntity* raw = nullptr;
  const unsigned rc = F::NewEntity(c.form.Drawing(), rec, &raw);
  EntityRef made = EntityRef::Adopt(raw);
  if (rc != 0 || !made) {
    (image->*F::Delete)(index);
    return;
  }
  Made(c, std::move(made));
}

template <class F>
void TransformObject(TContext& c, Dravio::ICADEntity* entity, std::uintptr_t id) {
  IVelumoRectifiedImage* image = c.form.RectifiedImage();
  std::uint32_t index = 0;
  typename F::Rec before{};
  // An entity whose object is gone is left alone.
  if (!FindObject<F>(image, id, &index, &before)) return;
  typename F::Rec after = before;
  const bool moved =
      F::Transform(c.form, after, TPointMove{c.transform, c.space, c.form.RotoTrans()}, c.copy);
  if (c.copy) {
    AddCopy<F>(c, after);
    return;
  }
  // Outside a stretch's window: nothing changes and nothing is recorded.
  // Otherwise the change is recorded even when it leaves the object where
  // it was (a move by nothing, a mirror in a line of one point).
  if (!moved) return;
  c.step.Keep(entity, true);
  if ((image->*F::Set)(index, &after) != 0) return;
  F::ToEntity(entity, after);
}

// A new vector made from `vector` by `change` (a clone with new ids), with
// its entity and its record of an addition. A copy of the main polygon is
// an ordinary polygon: a drawing has one main polygon.
// A new ordinary polygon in the set with the vertices, look, Z and
// elevation of `vector`; null when it cannot be made.
IVelumoVector* OrdinaryPolygonOf(VelumoLib::IVelumoVectors* vectors, IVelumoVector* vector) {
  const VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_POLYGON, 0};
  IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (vectors->NewVector(&kind, &raw, &unique, &runtime) != 0 || !raw) return nullptr;
  CopyVectorLook(vector, raw);
  double z = 0, elevation = 0;
  if (vector->GetZ(&z) == 0) raw->SetZ(z);
  if (vector->GetElevation(&elevation) == 0) raw->SetElevation(elevation);
  std::uint32_t count = 0;
  vector->GetVtxCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    if (vector->GetVtx(i, &v) == 0) raw->AddVtx(&v, nullptr);
  }
  return raw;
}

bool IsMainPolygon(IVelumoVector* vector) {
  VelumoLib::VelumoVectorKind kind{};
  return vector->GetKind(&kind) == 0 && kind.Kind == VelumoLib::VVK_POLYGON &&
         kind.SubType == VelumoLib::VVS_MAINPOLYGON;
}

// spaceFromDrawing: the change was given drawing arguments only, so the
// copy's space points are put back through the georeference; otherwise
// they are the change's own.
template <class Change>
void AddDerivedVector(TContext& c, IVelumoVector* vector, Change&& change,
                      bool spaceFromDrawing = true) {
  VelumoLib::IVelumoVectors* vectors = c.form.Vectors();
  IVelumoVector* rawCopy = nullptr;
  if (IsMainPolygon(vector))
    rawCopy = OrdinaryPolygonOf(vectors, vector);
  else if (vector->Clone(&rawCopy, 0, nullptr) != 0)
    rawCopy = nullptr;
  if (!rawCopy) return;
  // The set takes the copy's reference back with the copy.
  if (!change(rawCopy)) {
    vectors->DeleteThisVector(rawCopy);
    return;
  }
  if (spaceFromDrawing) FollowDrawingInSpace(c.form, rawCopy);
  Dravio::ICADDrawing* drawing = c.form.Drawing();
  Dravio::ICADEntity* rawEntity = nullptr;
  const unsigned rc = CreateCADEntityFromVector(drawing, rawCopy, &rawEntity);
  EntityRef made = EntityRef::Adopt(rawEntity);
  if (rc != 0 || !made) {
    vectors->DeleteThisVector(rawCopy);
    return;
  }
  const VectorRef copy = VectorRef::Adopt(rawCopy);
  if (c.hatches) c.hatches->Add(vector, copy.get());
  Made(c, std::move(made));
}

VectorRef VectorOf(TRectifiedImageForm& form, std::uintptr_t runtime) {
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  IVelumoVector* raw = nullptr;
  if (!vectors || vectors->GetVectorByRuntimeID(runtime, &raw) != 0) return {};
  return VectorRef::Adopt(raw);
}

void TransformVector(TContext& c, Dravio::ICADEntity* entity, std::uintptr_t runtime) {
  const VectorRef vector = VectorOf(c.form, runtime);
  if (!vector) return;
  const auto apply = [&c](IVelumoVector* v) {
    return ApplyTransform(v, c.transform, c.space, c.form.RotoTrans());
  };
  if (c.copy) {
    AddDerivedVector(c, vector.get(), apply, !c.space);
    return;
  }
  // The step keeps the vector's saved state, not a twin in the set; a
  // change in place is recorded even when it changed nothing.
  c.step.Keep(entity, true);
  apply(vector.get());
  if (!c.space) FollowDrawingInSpace(c.form, vector.get());
  UpdateCADEntityFromVector(c.form.Drawing(), vector.get(), entity);
}

// Calls `object` with the family of the control point or measure an entity
// shows, or `vector` for a vector's entity.
template <class Object, class Vector>
void ByFamily(const TEntityLink& link, Object&& object, Vector&& vector) {
  if (link.pair == kRctfdGCPointEntity)
    object(TGCPFamily{});
  else if (link.pair == kKnownMeasureEntity)
    object(TKnownFamily{});
  else if (link.pair == kComputedMeasureEntity)
    object(TComputedFamily{});
  else
    vector();
}

// The entity of an object shows the object again.
template <class F>
void ObjectToEntity(TRectifiedImageForm& form, Dravio::ICADEntity* entity, std::uintptr_t id) {
  std::uint32_t index = 0;
  typename F::Rec rec{};
  if (FindObject<F>(form.RectifiedImage(), id, &index, &rec)) F::ToEntity(entity, rec);
}

void ShowObjectAgain(TRectifiedImageForm& form, Dravio::ICADEntity* entity) {
  const TEntityLink link = EntityLinkOf(entity);
  ByFamily(
      link, [&](auto family) { ObjectToEntity<decltype(family)>(form, entity, link.slot0); },
      [&] {
        if (const VectorRef vector = VectorOf(form, link.slot0))
          UpdateCADEntityFromVector(form.Drawing(), vector.get(), entity);
      });
}

int TransformEntityCB(Dravio::ICADEntity* entity, void* user) {
  auto& c = *static_cast<TContext*>(user);
  if (c.progress) {
    c.progress->Step();
    if (c.progress->Cancelled()) {
      c.cancelled = true;
      return 0;
    }
  }
  const TEntityLink link = EntityLinkOf(entity);
  ByFamily(
      link, [&](auto family) { TransformObject<decltype(family)>(c, entity, link.slot0); },
      [&] { TransformVector(c, entity, link.slot0); });
  return 1;
}

struct TOffsetContext {
  TRectifiedImageForm& form;
  TRctfdUndoStep& step;
  VelumoLib::VelumoVectorGFx fx;
};

int OffsetEntityCB(Dravio::ICADEntity* entity, void* user) {
  auto& o = *static_cast<TOffsetContext*>(user);
  const TEntityLink link = EntityLinkOf(entity);
  // Points and measures have no parallel.
  if (link.pair.Type == 1 || link.pair == kKnownMeasureEntity ||
      link.pair == kComputedMeasureEntity)
    return 1;
  const VectorRef vector = VectorOf(o.form, link.slot0);
  if (!vector) return 1;
  TContext c{o.form, o.step, {}, true};
  // The request carries the space arguments: a circle's defining point
  // goes to the positive x side of its centre in space. The parallel made
  // in space is the one kept: its drawing points are its space points put
  // back through the georeference.
  AddDerivedVector(
      c, vector.get(),
      [&](IVelumoVector* copy) {
        const auto before = VerticesOf(copy);
        if (copy->ApplyGeometricFx(&o.fx) != 0) return false;
        FollowSpaceInDrawing(o.form.RotoTrans(), copy, before);
        return true;
      },
      false);
  return 1;
}

// What every finished transform does after its passes.
enum class TAfter { kSelect, kSelectAndRefreshSelection, kRefreshSelection };

// `first`: the first entity of a copy's; the entities before it are shown
// as they were. Without it the whole drawing is shown again.
void Finish(TRectifiedImageForm& form, TAfter after, TLongWorkProgress* progress = nullptr,
            std::optional<unsigned> first = std::nullopt) {
  if (form.ImageDisplayList()) {
    if (first)
      form.ShowAddedEntities(*first, progress);
    else
      form.ReloadDrawing(false);
  }
  form.RepaintView();
  form.ShowMoreCoordsInfo(nullptr, nullptr, false);
  if (after != TAfter::kRefreshSelection) form.ActivateTool(u"_select", 0);
  if (after != TAfter::kSelect) form.HandleSelectionChange();
  form.InvalidateCommands(false);
}

// One undo step around the passes over the selection; it is closed also
// when a pass throws.
template <class Passes>
void RunPasses(TRectifiedImageForm& form, Passes&& passes, TLongWorkProgress* progress = nullptr) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!drawing || !form.RectifiedImage()) return;
  TRctfdUndoStep step(form.UndoHandler(true));
  passes(drawing, step);
  step.Finish(progress);
}

// The copies made so far taken away again, objects and entities; the
// copies' entities are the drawing's last from `first` on.
void TakeBackCopies(TRectifiedImageForm& form, std::vector<EntityRef>& made, unsigned first) {
  const TRctfdEditing::TQuiet quiet(form.Editing());
  std::vector<TRctfdObjectRef> objects;
  objects.reserve(made.size());
  for (const EntityRef& entity : made) objects.push_back(RctfdObjectOf(entity.get()));
  made.clear();
  Dravio::ICADDrawing* drawing = form.Drawing();
  for (unsigned i = drawing->GetEntityCount(); i-- > first;) drawing->DeleteEntityAt(i);
  IVelumoRectifiedImage* image = form.RectifiedImage();
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  for (auto ref = objects.rbegin(); ref != objects.rend(); ++ref) {
    const auto id = std::uint32_t(ref->id);
    std::uint32_t index = 0;
    switch (ref->kind) {
      case TRctfdObjectKind::kGCPoint:
        if (image->IndexOfGCPointById(id, &index) == 0) image->DeleteGCPoint(index);
        break;
      case TRctfdObjectKind::kKnownMeasure:
        if (image->IndexOfKnownMeasureById(id, &index) == 0) image->DeleteKnownMeasure(index);
        break;
      case TRctfdObjectKind::kComputedMeasure:
        if (image->IndexOfComputedMeasureById(id, &index) == 0) image->DeleteComputedMeasure(index);
        break;
      case TRctfdObjectKind::kVector:
        if (vectors) vectors->DeleteVectorByRuntimeID(ref->id);
        break;
      case TRctfdObjectKind::kNone:
        break;
    }
  }
}

// A transform of the selection as one undo step, then the window shown
// again, in three units of progress an object: changed or copied, its
// record written, its entity shown. Cancel is offered while the objects
// are changed or the copies made: cancelled, a copy takes the copies back
// and a change puts every object back as it was, and the drawing, the
// undo history and the project are left as they were.
void RunTransform(TRectifiedImageForm& form, const TRctfdTransform& t,
                  const std::optional<TRctfdTransform>& space, TAfter after, bool copy = false) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!drawing || !form.RectifiedImage()) return Finish(form, after);
  unsigned selected = 0;
  const unsigned first = drawing->GetEntityCount();
  drawing->GetSelectedCount(&selected);
  TLongWorkProgress progress(&form, GetMsg(copy ? msg::m23703 : msg::m23720),
                             3 * std::uint64_t{selected}, TLongWorkCancel::kOffered);
  TRctfdModifiedMark mark(form);
  bool cancelled = false;
  RunPasses(
      form,
      [&](Dravio::ICADDrawing*, TRctfdUndoStep& step) {
        std::vector<EntityRef> made;
        TRctfdHatchCopies hatches;
        TContext c{form, step, t, copy, space};
        c.progress = &progress;
        if (copy) {
          c.made = &made;
          c.hatches = &hatches;
        }
        drawing->EnumSelectedEntities(&TransformEntityCB, &c);
        if (c.cancelled) {
          cancelled = true;
          progress.PutBack(copy ? made.size() : selected);
          if (copy)
            TakeBackCopies(form, made, first);
          else
            step.PutBack([&](Dravio::ICADEntity* entity) {
              ShowObjectAgain(form, entity);
              progress.Step();
            });
          return;
        }
        progress.EndCancel();
        hatches.Link(form);
        for (const EntityRef& entity : made) {
          step.Added(entity.get());
          progress.Step();
        }
      },
      &progress);
  // The step, which recorded nothing, is gone; the view still shows the
  // objects as they are again.
  if (cancelled) mark.Restore();
  Finish(form, after, &progress, copy || cancelled ? std::optional<unsigned>(first) : std::nullopt);
}

}  // namespace

int OnRctfdDragToolDone(TRectifiedImageForm& form, bool copy, const ToolNotification& record) {
  form.ClearFeedbackShape();
  const T_POINT2D a = Drawing(PointOf(record, 0)), b = Drawing(PointOf(record, 1));
  TSpaceArgs space(form);
  RunTransform(form, TRctfdTransform::Move({b.x - a.x, b.y - a.y}),
               space.Use(TRctfdTransform::Move(space.Delta(a, b))), TAfter::kSelect, copy);
  return 0;
}

int OnRctfdMirrorToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  form.ClearFeedbackShape();
  const T_POINT2D a = Drawing(PointOf(record, 0)), b = Drawing(PointOf(record, 1));
  TSpaceArgs space(form);
  RunTransform(form, TRctfdTransform::Mirror(a, b),
               space.Use(TRctfdTransform::Mirror(space(a), space(b))), TAfter::kSelect);
  return 0;
}

int OnRctfdRotateToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  form.ClearFeedbackShape();
  const double value = record.Read<double>(Ferrux::CPivotTool::kValueAt);
  const T_POINT2D centre = Drawing(PointOf(record, 0));
  TSpaceArgs space(form);
  // A typed angle turns counter-clockwise in space, whichever way the
  // georeference shows space.
  const bool typed = record.Read<std::uint32_t>(Ferrux::CPivotTool::kTypedAt) != 0;
  const double angle = typed ? space.Turn(value) : value;
  RunTransform(form, TRctfdTransform::Rotate(centre, angle),
               space.Use(TRctfdTransform::Rotate(space(centre), space.Turn(angle))),
               TAfter::kSelectAndRefreshSelection);
  return 0;
}

int OnRctfdScaleToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  form.ClearFeedbackShape();
  const double factor = record.Read<double>(Ferrux::CPivotTool::kValueAt);
  if (std::isfinite(factor) && factor != 0.0) {
    const T_POINT2D base = Drawing(PointOf(record, 0));
    TSpaceArgs space(form);
    RunTransform(form, TRctfdTransform::Scale(base, factor),
                 space.Use(TRctfdTransform::Scale(space(base), factor)),
                 TAfter::kSelectAndRefreshSelection);
    return 0;
  }
  Finish(form, TAfter::kSelectAndRefreshSelection);
  return 0;
}

int OnRctfdStretchToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  const T_POINT2D c1 = Drawing(PointOf(record, 0)), c2 = Drawing(PointOf(record, 1));
  const T_POINT2D base = Drawing(PointOf(record, 2)), target = Drawing(PointOf(record, 3));
  TSpaceArgs space(form);
  RunTransform(form, TRctfdTransform::Stretch(c1, c2, {target.x - base.x, target.y - base.y}),
               space.Use(TRctfdTransform::Stretch(space(c1), space(c2), space.Delta(base, target))),
               TAfter::kSelectAndRefreshSelection);
  return 0;
}

int OnRctfdAlignToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  const T_POINT2D p0 = Drawing(PointOf(record, 0)), p1 = Drawing(PointOf(record, 1));
  const T_POINT2D p2 = Drawing(PointOf(record, 2)), p3 = Drawing(PointOf(record, 3));
  // A move and a turn about the first destination point, in one step; in
  // space the turn is the one between the space points.
  TSpaceArgs space(form);
  const T_POINT2D s0 = space(p0), s1 = space(p1), s2 = space(p2), s3 = space(p3);
  RunPasses(form, [&](Dravio::ICADDrawing* drawing, TRctfdUndoStep& step) {
    TContext move{form, step, TRctfdTransform::Move({p1.x - p0.x, p1.y - p0.y}), false,
                  space.Use(TRctfdTransform::Move({s1.x - s0.x, s1.y - s0.y}))};
    drawing->EnumSelectedEntities(&TransformEntityCB, &move);
    TContext turn{form, step, TRctfdTransform::Rotate(p1, AlignAngle(p0, p1, p2, p3)), false,
                  space.Use(TRctfdTransform::Rotate(s1, AlignAngle(s0, s1, s2, s3)))};
    drawing->EnumSelectedEntities(&TransformEntityCB, &turn);
  });
  Finish(form, TAfter::kSelectAndRefreshSelection);
  return 0;
}

int OnRctfdOffsetToolDone(TRectifiedImageForm& form, const ToolNotification& record) {
  const std::uint32_t mode = record.Read<std::uint32_t>(Ferrux::ICADToolOffsetImp::kModeAt);
  const ToolPoint p0 = PointOf(record, 0), p1 = PointOf(record, 1), p2 = PointOf(record, 2);
  VelumoLib::VelumoVectorGFx fx{};
  fx.Size = VelumoLib::kVectorGFxSize;
  fx.Operation = VelumoLib::VGFX_OFFSET;
  fx.Flags = VelumoLib::VGFX_IMAGEPTS | VelumoLib::VGFX_WORLDPTS;
  if (mode == Ferrux::ICADToolOffsetImp::kModeThrough) {
    fx.Offset.Mode = 0;
    fx.Offset.A = Drawing(p0);
    fx.Offset.B = Space(p0);
    fx.Offset.C = Drawing(p2);
    fx.Offset.D = Space(p2);
  } else {
    const double ds = std::hypot(p1.SpaceX - p0.SpaceX, p1.SpaceY - p0.SpaceY);
    // The distance in the drawing follows the one in space: a typed distance
    // is in space units.
    double dd = std::hypot(p1.DrawingX - p0.DrawingX, p1.DrawingY - p0.DrawingY);
    if (Pixara::IGfxRotoTrans* rt = form.RotoTrans()) {
      const T_POINT2D s0 = Space(p0), s1 = Space(p1);
      T_POINT2D d0{}, d1{};
      if (rt->MapSpaceToDrawing(&s0, &d0) == 0 && rt->MapSpaceToDrawing(&s1, &d1) == 0)
        dd = std::hypot(d1.x - d0.x, d1.y - d0.y);
    }
    if (Tabrex::ITaggedValSet* settings = form.DocumentSettings()) {
      Tabrex::TaggedValSetValue v{};
      v.Size = Tabrex::kTaggedValSetValueSize;
      v.Tag = kRctfdFactorTag;
      v.Value.F64 = ds;
      settings->SetValue(&v);
    }
    fx.Offset.Mode = 1;
    fx.Offset.A = {dd, 0.0};
    fx.Offset.B = {ds, 0.0};
    fx.Offset.C = Drawing(p2);
    fx.Offset.D = Space(p2);
  }
  RunPasses(form, [&](Dravio::ICADDrawing* drawing, TRctfdUndoStep& step) {
    TOffsetContext o{form, step, fx};
    drawing->EnumSelectedEntities(&OffsetEntityCB, &o);
  });
  // The offset tool stays for the next parallel.
  Finish(form, TAfter::kRefreshSelection);
  return 0;
}

void InstallRctfdTransformCommits(TRectifiedImageForm& form) {
  IRctfdImgFormTools* tools = form.ToolHost();
  if (!tools) return;
  using Handler = int (*)(TRectifiedImageForm&, const ToolNotification&);
  const std::pair<const char16_t*, Handler> rows[] = {
      {u"_mirror", &OnRctfdMirrorToolDone}, {u"_rotate", &OnRctfdRotateToolDone},
      {u"_scale", &OnRctfdScaleToolDone},   {u"_stretch", &OnRctfdStretchToolDone},
      {u"_align", &OnRctfdAlignToolDone},   {u"_offset", &OnRctfdOffsetToolDone},
  };
  for (auto [name, handler] : rows)
    tools->SetCommitHandler(name, [&form, handler](Utensa::ITool*, const ToolNotification& r) {
      return handler(form, r);
    });
  for (const bool copy : {false, true})
    tools->SetCommitHandler(copy ? u"_dragcopy" : u"_dragmove",
                            [&form, copy](Utensa::ITool*, const ToolNotification& r) {
                              return OnRctfdDragToolDone(form, copy, r);
                            });
}

}  // namespace velumo
