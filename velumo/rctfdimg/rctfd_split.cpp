/*
 * Cuts figures in two walks over the selection that share one TSplitContext, then edits the
 * drawing. The first walk takes the ray from a selected line; the second works out each figure's
 * pieces and collects them in `cuts`, unselecting whatever yields none. Entities are added and
 * deleted only after both walks, so none comes or goes while the selection is being enumerated.
 * The references held in `cuts` keep each figure usable until its pieces have been made from it.
 */
#include "velumo/rctfdimg/rctfd_split.h"

#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_data.h"
#include "platform/fondix/std_ref.h"
#include "platform/sezior/sezior.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_vector_space.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_undo_step.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {

using Dravio::ICADEntity;
using Kartex::T_POINT2D;
using VelumoLib::IVelumoVector;

namespace {

using VectorRef = Fondix::StdRef<IVelumoVector>;
using EntityRef = Fondix::StdRef<ICADEntity>;

struct TRay {
  bool found = false;
  T_POINT2D a{}, b{};
  // Slot 0 of the line's application data, by which the second walk recognises the ray and leaves
  // it uncut.
  std::uintptr_t data = 0;
};

struct TPiece {
  bool closed = false;
  std::vector<Sezior::SEZR_POINT> points;
};

// A figure the ray cut, with its pieces.
struct TCut {
  EntityRef entity;
  VectorRef vector;
  std::vector<TPiece> pieces;
};

struct TSplitContext {
  TRectifiedImageForm& form;
  TRay ray;
  std::vector<TCut> cuts;
};

// Shared by both walks: an exception is caught in the callback, shown here, and turned into a
// return of 0 instead of passing through the drawing's enumeration.
void ReportPassFailure(const std::exception& e) {
  TMsgBox::Show(
      QString("[TRectifiedImageForm::Rctfd_SplitByRayEnumSelEntitiesCB()]\n\nException: ") +
          QString::fromUtf8(e.what()),
      TMsgIcon::kCritical);
}

// Returns 1 to look further and 0 once a line is found, so of several selected lines the first one
// enumerated is the ray and the others may be cut.
int RayPassCB(ICADEntity* entity, void* user) {
  auto& c = *static_cast<TSplitContext*>(user);
  try {
    unsigned short type = 0;
    entity->GetIntfID(&type);
    if (type != Dravio::CAD_ENTITY_LINE) return 1;
    void* slot = nullptr;
    entity->GetPoint(0, &c.ray.a);
    entity->GetPoint(1, &c.ray.b);
    entity->GetAppData(0, &slot);
    c.ray.data = reinterpret_cast<std::uintptr_t>(slot);
    // Set last, so a failure while reading the line leaves no ray and the command ends before the
    // second walk.
    c.ray.found = true;
    return 0;
  } catch (const std::exception& e) {
    ReportPassFailure(e);
    return 0;
  }
}

// Whether the entity is a figure that can be cut, and whether closed.
bool Cuttable(unsigned short type, unsigned app, const VelumoLib::VelumoVectorKind& kind,
              bool* closed) {
  // Type and application id must both fit. A polyline entity serves open and closed figures alike,
  // so the vector's kind decides whether it is closed; rectangles and squares are closed by type.
  switch (type) {
    case Dravio::CAD_ENTITY_LINE:
      *closed = false;
      return app == kVectorAppIdLine;
    case Dravio::CAD_ENTITY_POLYLINE:
      *closed = kind.Kind == VelumoLib::VVK_POLYGON;
      return app == kVectorAppIdDefault || app == kVectorAppIdPointOrPolyline;
    case Dravio::CAD_ENTITY_RECT:
    case Dravio::CAD_ENTITY_SQUARE:
      *closed = true;
      return app == kVectorAppIdDefault;
    default:
      return false;
  }
}

// The pieces of the vector cut by the ray; empty when it is not cut.
std::vector<TPiece> Pieces(IVelumoVector* vector, bool line, bool closed, const TRay& ray) {
  std::vector<TPiece> out;
  Sezior::SEZR_SHAPE shape = nullptr;
  if (Sezior::SezrShpAlloc(&shape, 0, 32) != 0 || !shape) return out;
  if (closed) Sezior::SezrShpModifyFlags(shape, Sezior::SEZR_SHP_CLOSED, Sezior::SEZR_SHP_CLOSED);
  std::uint32_t count = 0;
  vector->GetVtxCount(&count);
  // A line is cut by its first two vertices, even if its vector holds more.
  if (line && count > 2) count = 2;
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    if (vector->GetVtx(i, &v) != 0) continue;
    const Sezior::SEZR_POINT p{v.ImagePt.x, v.ImagePt.y, v.Z, 0};
    Sezior::SezrShpAddVtx(shape, &p, 0, 0);
  }
  const Sezior::SEZR_POINT a{ray.a.x, ray.a.y, 0, 0}, b{ray.b.x, ray.b.y, 0, 0};
  Sezior::SEZR_SHAPESET set = nullptr;
  // SezrShpCheckFlags answers 0 when the flag is set, so a closed shape passes 1 here and an open
  // one 0; the pieces are read the same way below.
  const int rc = Sezior::SezrShpSplitByRay(
      shape, &a, &b, Sezior::SezrShpCheckFlags(shape, Sezior::SEZR_SHP_CLOSED) == 0 ? 1 : 0, &set);
  // Freed before the result is looked at, so the early return below does not leave the shape
  // behind.
  Sezior::SezrShpFree(shape);
  if (rc != Sezior::SEZR_OK || !set) return out;
  std::uint32_t shapes = 0;
  Sezior::SezrShpSetGetSize(set, &shapes);
  for (std::uint32_t i = 0; i < shapes; ++i) {
    Sezior::SEZR_SHAPE piece = nullptr;
    if (Sezior::SezrShpSetGetShape(set, i, &piece, 0) != 0) continue;
    TPiece p;
    p.closed = Sezior::SezrShpCheckFlags(piece, Sezior::SEZR_SHP_CLOSED) == 0;
    std::uint32_t n = 0;
    Sezior::SezrShpGetSize(piece, &n);
    p.points.resize(n);
    // The points are copied out because the set they come from is freed before the function
    // returns.
    for (std::uint32_t k = 0; k < n; ++k) Sezior::SezrShpGetVtx(piece, k, &p.points[k], 0);
    out.push_back(std::move(p));
  }
  Sezior::SezrShpSetFree(set);
  return out;
}

int SplitPassCB(ICADEntity* entity, void* user) {
  auto& c = *static_cast<TSplitContext*>(user);
  try {
    const TEntityLink link = EntityLinkOf(entity);
    const unsigned short type = link.pair.Type;
    const unsigned app = link.pair.AppId;
    const std::uintptr_t runtime = link.slot0;
    std::vector<TPiece> pieces;
    VectorRef vector;
    IVelumoVector* raw = nullptr;
    const bool isRay = type == Dravio::CAD_ENTITY_LINE && runtime == c.ray.data;
    // The ray gets no vector, so it yields no pieces and is unselected like an uncut figure.
    if (!isRay && c.form.Vectors() && c.form.Vectors()->GetVectorByRuntimeID(runtime, &raw) == 0)
      vector = VectorRef::Adopt(raw);
    VelumoLib::VelumoVectorKind kind{};
    bool closed = false;
    if (vector && vector->GetKind(&kind) == 0 && Cuttable(type, app, kind, &closed))
      pieces = Pieces(vector.get(), type == Dravio::CAD_ENTITY_LINE, closed, c.ray);
    if (pieces.empty()) {
      // Left as it was, and out of the deletion.
      c.form.UpdateEntityDisplay(entity, 1);
      entity->Unselect();
      return 1;
    }
    c.cuts.push_back({EntityRef::Share(entity), vector, std::move(pieces)});
    return 1;
  } catch (const std::exception& e) {
    ReportPassFailure(e);
    return 0;
  }
}

// One piece as a new vector with its entity, recorded as added.
void AddPiece(TRectifiedImageForm& form, TRctfdUndoStep& step, IVelumoVector* source,
              const TPiece& piece) {
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  const VelumoLib::VelumoVectorKind kind{
      piece.closed ? VelumoLib::VVK_POLYGON : VelumoLib::VVK_POLYLINE, 0};
  IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorUniqueID unique = 0;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (vectors->NewVector(&kind, &raw, &unique, &runtime) != 0 || !raw) return;
  const VectorRef v = VectorRef::Adopt(raw);
  CopyVectorLook(source, v.get());
  for (const Sezior::SEZR_POINT& p : piece.points) {
    VelumoLib::VelumoVectorVertex vertex{};
    vertex.Size = sizeof vertex;
    vertex.ImagePt = vertex.WorldPt = {p.x, p.y};
    vertex.Z = p.z;
    v->AddVtx(&vertex, nullptr);
  }
  FollowDrawingInSpace(form, v.get());
  Dravio::ICADEntity* rawEntity = nullptr;
  const unsigned rc = CreateCADEntityFromVector(form.Drawing(), v.get(), &rawEntity);
  // Adopted before the result code is tested, so an entity handed back along with an error is
  // released too.
  const EntityRef made = EntityRef::Adopt(rawEntity);
  if (rc != 0 || !made) {
    // Without its entity the new vector would be left alone among the vectors, so it is taken out
    // again and nothing is recorded for undo.
    vectors->DeleteVectorByRuntimeID(runtime);
    return;
  }
  step.Added(made.get());
}

// The cut figure goes, recorded as deleted.
void DeleteFigure(TRectifiedImageForm& form, TRctfdUndoStep& step, const TCut& cut) {
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  Dravio::ICADDrawing* drawing = form.Drawing();
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  cut.vector->GetRuntimeID(&runtime);
  // Recorded while entity and vector still exist. The runtime id is read beforehand as well, since
  // it is needed after the entity is gone.
  step.Deleting(cut.entity.get());
  form.UpdateEntityDisplay(cut.entity.get(), 2);
  Dravio::CADEntityRuntimeID_Dummy* id = nullptr;
  if (cut.entity->GetID(&id) == 0) drawing->DeleteEntityByID(id);
  vectors->DeleteVectorByRuntimeID(runtime);
}

}  // namespace

void DoCmd_SplitByRay(TRectifiedImageForm& form) {
  form.ActivateTool(u"_select", 0);
  Dravio::ICADDrawing* drawing = form.Drawing();
  unsigned selected = 0;
  // Two selected entities are the least that can work: the ray and one figure.
  if (!drawing || !form.Vectors() || drawing->GetSelectedCount(&selected) != 0 || selected < 2)
    return;
  TSplitContext c{form, {}, {}};
  drawing->EnumSelectedEntities(&RayPassCB, &c);
  if (!c.ray.found) return;
  drawing->EnumSelectedEntities(&SplitPassCB, &c);
  if (!c.cuts.empty()) {
    // The pieces and the deletions: one step, so Undo brings back the
    // figures without leaving the pieces.
    TRctfdUndoStep step(form.UndoHandler(true));
    for (const TCut& cut : c.cuts) {
      // Pieces come first because AddPiece copies the look from the figure's vector, which
      // DeleteFigure then removes.
      for (const TPiece& piece : cut.pieces) AddPiece(form, step, cut.vector.get(), piece);
      DeleteFigure(form, step, cut);
    }
    step.Finish();
    c.cuts.clear();
    if (form.ImageDisplayList()) form.ReloadDrawing(false);
    form.HandleSelectionChange();
    form.InvalidateCommands(false);
  }
  // Repaints even when nothing was cut, as the second walk may have unselected figures.
  form.RepaintView();
}

}  // namespace velumo
