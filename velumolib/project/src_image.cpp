/*
 * Works on one source-image record of a project. The optical axis, the upright mark and the point
 * lists are read and written straight in the record, with changes marked as modified; questions
 * about computed images are passed to the project under the record's own ID. Project() is null
 * when Rec() is, so a wrapper that outlives its record answers kNoData from both groups of
 * methods.
 */
#include "velumolib/project/src_image.h"

#include <cmath>

#include "velumolib/project/item_list_forward.h"
#include "velumolib/project/project.h"

namespace VelumoLib {

namespace R = ProjectResult;

IVelumoSrcImageImp::IVelumoSrcImageImp(IVelumoProjectImp* project, VLS_SRCIMAGE* record)
    : IVelumoImageImp(record), project_(project) {
  // The destructor gives this reference back, unless ForgetProject has cleared project_ first.
  if (project_) project_->AddRef();
}

IVelumoSrcImageImp::~IVelumoSrcImageImp() {
  // Leave the record first: this release may end the project.
  Detach();
  // Reads project_ itself: Project() answers null without a record, and the reference would then
  // be kept.
  if (project_) project_->Release();
}

int IVelumoSrcImageImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && (iid == IID_IVelumoSrcImage || iid == IID_IVelumoImage)) {
    // The two interfaces may lie at different addresses within the object, so the untyped pointer
    // must come from a cast to the one asked for.
    AddRef();
    *out = iid == IID_IVelumoSrcImage ? static_cast<void*>(static_cast<IVelumoSrcImage*>(this))
                                      : static_cast<void*>(static_cast<IVelumoImage*>(this));
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

unsigned IVelumoSrcImageImp::GetOpticalAxis(T_POINT2D* p) {
  if (!p) return R::kBadArg;
  if (!Rec()) return R::kNoData;
  *p = Rec()->OpticalAxis;
  return R::kOk;
}

unsigned IVelumoSrcImageImp::SetOpticalAxis(const T_POINT2D* p) {
  if (!p) return R::kBadArg;
  if (!Rec()) return R::kNoData;
  Rec()->OpticalAxis = *p;
  MarkModified();
  return R::kOk;
}

// Answers 0 for upright and 1 for not upright or no record: a result code, not a truth value.
unsigned IVelumoSrcImageImp::IsUpright() {
  return Rec() && Rec()->Upright ? 0u : 1u;
}

unsigned IVelumoSrcImageImp::SetUpright(uint32_t upright) {
  if (!Rec()) return R::kNoData;
  // Compared as truth values: passing 5 for an image already stored as upright changes nothing and
  // leaves it unmarked.
  if (Rec()->Upright != (upright != 0)) {
    Rec()->Upright = upright != 0;
    MarkModified();
  }
  return R::kOk;
}

// The macros write out the list methods that the header declares from the same operation lists.
// The last argument names the accessor of the list, which answers null without a record.
VELUMO_CADENTI_OPS(VELUMO_ITEM_LIST_DEFINE, IVelumoSrcImageImp, CadentiList)
VELUMO_SRC_GCP_OPS(VELUMO_ITEM_LIST_DEFINE, IVelumoSrcImageImp, GCPointList)
VELUMO_MARKER_OPS(VELUMO_ITEM_LIST_DEFINE, IVelumoSrcImageImp, MarkerList)

unsigned IVelumoSrcImageImp::GetComputedImageCount(uint32_t* count) {
  // A non-null Project() implies a record, so Rec()->ID needs no check of its own here or in the
  // methods below.
  if (!Project()) return R::kNoData;
  return Project()->GetCmpImageCount(Rec()->ID, count);
}

unsigned IVelumoSrcImageImp::GetComputedImageID(uint32_t index, uint32_t* cmpID) {
  if (!Project()) {
    // The output is set on this failure too, so a caller cannot go on with an old ID.
    if (cmpID) *cmpID = kNoID;
    return R::kNoData;
  }
  return Project()->GetCmpImageID(Rec()->ID, index, cmpID);
}

unsigned IVelumoSrcImageImp::GetComputedImageIndex(uint32_t cmpID, uint32_t* index) {
  if (!Project()) {
    if (index) *index = kNoID;
    return R::kNoData;
  }
  return Project()->GetCmpImageIndex(Rec()->ID, cmpID, 0, index);
}

unsigned IVelumoSrcImageImp::GetComputedImage(uint32_t index, IVelumoCmpImage** image) {
  if (!Project()) {
    if (image) *image = nullptr;
    return R::kNoData;
  }
  return Project()->GetCmpImage(Rec()->ID, index, image);
}

unsigned IVelumoSrcImageImp::GetComputedImageByID(uint32_t cmpID, IVelumoCmpImage** image) {
  if (!Project()) {
    if (image) *image = nullptr;
    return R::kNoData;
  }
  return Project()->GetCmpImageByID(Rec()->ID, cmpID, image);
}

unsigned IVelumoSrcImageImp::AddComputedImage(uint32_t compKind, const RXL_IMGINFO* info,
                                              uint32_t* cmpID) {
  if (!Project()) {
    if (cmpID) *cmpID = kNoID;
    return R::kNoData;
  }
  return Project()->AddCmpImage(Rec()->ID, compKind, info, cmpID);
}

unsigned IVelumoSrcImageImp::RemoveComputedImage(uint32_t index, uint32_t deleteFile) {
  if (!Project()) return R::kNoData;
  return Project()->FreeCmpImageByIDAndIndex(Rec()->ID, index, deleteFile);
}

unsigned IVelumoSrcImageImp::RemoveComputedImageByID(uint32_t cmpID, uint32_t deleteFile) {
  if (!Project()) return R::kNoData;
  // The project frees by index, so the ID is turned into one first. A failed lookup ends the call
  // with its own code and removes nothing.
  uint32_t index = kNoID;
  if (unsigned r = Project()->GetCmpImageIndex(Rec()->ID, cmpID, 0, &index)) return r;
  return Project()->FreeCmpImageByIDAndIndex(Rec()->ID, index, deleteFile);
}

// d moves image positions, w world coordinates: an image point at (10, 20) with d = (5, -3) ends
// at (15, 17). The checks come before the first write, so a refused call changes nothing.
unsigned IVelumoSrcImageImp::ApplyDelta(const T_POINT2D* d, const T_POINT2D* w) {
  if (!d && !w) return R::kBadArg;
  VLS_SRCIMAGE* rec = Rec();
  if (!rec) return R::kNoData;
  if (d) {
    rec->OpticalAxis.x += d->x;
    rec->OpticalAxis.y += d->y;
    for (VelumoSrcCadente& c : rec->Cadenti.Items()) {
      c.P1.x += d->x;
      c.P1.y += d->y;
      c.P2.x += d->x;
      c.P2.y += d->y;
    }
  }
  for (VelumoSrcGCPoint& p : rec->GCPoints.Items()) {
    // A point flagged 0x04 keeps its image position but still takes the world delta below.
    if (d && !(p.Flags & 0x04)) {
      p.Position.x += d->x;
      p.Position.y += d->y;
    }
    if (w) {
      p.X += w->x;
      p.Y += w->y;
    }
  }
  MarkModified();
  return R::kOk;
}

unsigned IVelumoSrcImageImp::ApplyRotation(const T_POINT2D* c, const T_POINT2D* cw, double angle) {
  if (!c && !cw) return R::kBadArg;
  VLS_SRCIMAGE* rec = Rec();
  if (!rec) return R::kNoData;
  // The angle is in radians. A quarter turn gives cs near 0 and sn near 1, and takes (1, 0) about
  // (0, 0) to (0, 1).
  const double cs = std::cos(angle), sn = std::sin(angle);
  if (c) {
    RotatePoint(rec->OpticalAxis, *c, cs, sn);
    for (VelumoSrcCadente& l : rec->Cadenti.Items()) {
      RotatePoint(l.P1, *c, cs, sn);
      RotatePoint(l.P2, *c, cs, sn);
    }
  }
  for (VelumoSrcGCPoint& p : rec->GCPoints.Items()) {
    if (c && !(p.Flags & 0x04)) RotatePoint(p.Position, *c, cs, sn);
    if (cw) {
      // X and Y are separate fields, while RotatePoint changes a T_POINT2D in place, so they go
      // through a copy.
      T_POINT2D o{p.X, p.Y};
      RotatePoint(o, *cw, cs, sn);
      p.X = o.x;
      p.Y = o.y;
    }
  }
  MarkModified();
  return R::kOk;
}

unsigned IVelumoSrcImageImp::ApplyGeometricFx(const VelumoVectorGFx* fx) {
  return ApplyFx(fx);
}

}  // namespace VelumoLib
