/*
 * Maps an entity type code to the table of operations that creates, fills, copies and frees
 * records of that kind. Kinds whose payload is plain values get their table from Plain, which
 * pairs a whole-record copy with a null release; kinds with payload functions of their own list
 * them explicitly. StdEntityKindOps hands out pointers to these constant tables. A caller is
 * expected to zero the record, run initPayload, and then build the interface object with
 * makeEntity.
 */
#include "dravio/model/entity_kinds.h"

#include <new>

#include "dravio/model/entity_arc.h"
#include "dravio/model/entity_circle.h"
#include "dravio/model/entity_complex_polyline.h"
#include "dravio/model/entity_hatch.h"
#include "dravio/model/entity_image.h"
#include "dravio/model/entity_line.h"
#include "dravio/model/entity_point.h"
#include "dravio/model/entity_polyline.h"
#include "dravio/model/entity_rect.h"
#include "dravio/model/entity_spline.h"
#include "dravio/model/entity_square.h"
#include "dravio/model/entity_text.h"
#include "dravio/model/entity_triangle.h"
#include "dravio/model/entity_xline.h"

namespace Dravio {

namespace {

// Only x and y are written; the vertex's other fields, such as z and its flags, keep the zeros of
// the fresh record.
void SetVertex(CADEntityVertex& v, double x, double y) {
  v.x = x;
  v.y = y;
}

// Payload defaults (the record is zeroed before).
void InitPoint(CADEntityDataHdr* h) {
  static_cast<CADEntityData_Point*>(h)->PtSymbolID = CAD_PTSYMBOL_BYLAYER;
}
template <class Rec>
void InitTwoPoints(CADEntityDataHdr* h) {
  // Vertex 0 is left at the zeroed (0, 0), so a new line, xline or circle has the points (0, 0)
  // and (1, 1).
  SetVertex(static_cast<Rec*>(h)->Pt[1], 1.0, 1.0);
}
// The zeroed record already is the default for rectangles and squares; the empty function keeps
// initPayload callable without a null test.
void InitCorners(CADEntityDataHdr*) {}
// Triangle and arc.
template <class Rec>
void InitTriangle(CADEntityDataHdr* h) {
  auto* r = static_cast<Rec*>(h);
  SetVertex(r->Pt[1], 1.0, 1.0);
  SetVertex(r->Pt[2], -1.0, -1.0);
}

// Payload copies of the kinds whose payload is plain values.
template <class Rec>
int ClonePlain(const CADEntityDataHdr* src, CADEntityDataHdr* dst) {
  // Assigning the record copies members one by one, so a pointer to owned data would end up shared
  // by both records. A kind that gains such a member needs its own clone and free functions
  // instead of Plain. The header is saved and put back because the copy must keep the values it
  // was given, not the source's.
  auto* d = static_cast<Rec*>(dst);
  const auto* s = static_cast<const Rec*>(src);
  // The whole record, then the copy's own header back.
  CADEntityDataHdr header = *d;
  *d = *s;
  static_cast<CADEntityDataHdr&>(*d) = header;
  return 0;
}

template <class Imp, class Rec>
ICADEntityImp* Make(ICADDrawing* drawing, CADEntityDataHdr* h) {
  // Returns null when memory runs out instead of throwing. The cast is unchecked: the header must
  // belong to a record of type Rec, which holds as long as the table used matches the record's
  // kind.
  return new (std::nothrow) Imp(drawing, static_cast<Rec*>(h));
}

template <class Imp, class Rec>
constexpr CADEntityKindOps Plain(void (*init)(CADEntityDataHdr*)) {
  // The null is freePayload: these records own nothing, so a caller has to test the pointer before
  // calling it.
  return {sizeof(Rec), init, &ClonePlain<Rec>, nullptr, &Make<Imp, Rec>};
}

constexpr CADEntityKindOps kPoint = Plain<ICADEntityPointImp, CADEntityData_Point>(&InitPoint);
constexpr CADEntityKindOps kLine =
    Plain<ICADEntityLineImp, CADEntityData_Line>(&InitTwoPoints<CADEntityData_Line>);
constexpr CADEntityKindOps kRect = Plain<ICADEntityRectImp, CADEntityData_Rect>(&InitCorners);
// A square is stored in the rectangle's record; only the class built over it differs.
constexpr CADEntityKindOps kSquare = Plain<ICADEntitySquareImp, CADEntityData_Rect>(&InitCorners);
constexpr CADEntityKindOps kTriangle =
    Plain<ICADEntityTriangleImp, CADEntityData_Triangle>(&InitTriangle<CADEntityData_Triangle>);
constexpr CADEntityKindOps kText = {sizeof(CADEntityData_Text), &InitTextPayload, &CloneTextPayload,
                                    &FreeTextPayload, &Make<ICADEntityTextImp, CADEntityData_Text>};
constexpr CADEntityKindOps kXLine =
    Plain<ICADEntityXLineImp, CADEntityData_XLine>(&InitTwoPoints<CADEntityData_XLine>);
constexpr CADEntityKindOps kPolyline = {sizeof(CADEntityData_Polyline), &InitPolylinePayload,
                                        &ClonePolylinePayload, &FreePolylinePayload,
                                        &Make<ICADEntityPolylineImp, CADEntityData_Polyline>};
constexpr CADEntityKindOps kCircle =
    Plain<ICADEntityCircleImp, CADEntityData_Circle>(&InitTwoPoints<CADEntityData_Circle>);
constexpr CADEntityKindOps kArc =
    Plain<ICADEntityArcImp, CADEntityData_Arc>(&InitTriangle<CADEntityData_Arc>);
constexpr CADEntityKindOps kHatch = {sizeof(CADEntityData_Hatch), &InitHatchPayload,
                                     &CloneHatchPayload, &FreeHatchPayload,
                                     &Make<ICADEntityHatchImp, CADEntityData_Hatch>};
constexpr CADEntityKindOps kImage = {sizeof(CADEntityData_Image), &InitImagePayload,
                                     &CloneImagePayload, &FreeImagePayload,
                                     &Make<ICADEntityImageImp, CADEntityData_Image>};
// Copy and release are the polyline's own functions, so a change to how they treat the payload
// reaches this kind too. Only the size, the defaults and the class are separate.
constexpr CADEntityKindOps kComplexPline = {
    sizeof(CADEntityData_ComplexPline), &InitComplexPlinePayload, &ClonePolylinePayload,
    &FreePolylinePayload, &Make<ICADEntityComplexPolylineImp, CADEntityData_ComplexPline>};
constexpr CADEntityKindOps kSpline = {sizeof(CADEntityData_Spline), &InitSplinePayload,
                                      &CloneSplinePayload, &FreeSplinePayload,
                                      &Make<ICADEntitySplineImp, CADEntityData_Spline>};

}  // namespace

// The tables are static constants, so the pointer stays valid and is not to be freed. A new kind
// needs both a table above and a case here.
const CADEntityKindOps* StdEntityKindOps(unsigned type) {
  switch (type) {
    case CAD_ENTITY_POINT:
      return &kPoint;
    case CAD_ENTITY_LINE:
      return &kLine;
    case CAD_ENTITY_RECT:
      return &kRect;
    case CAD_ENTITY_SQUARE:
      return &kSquare;
    case CAD_ENTITY_TRIANGLE:
      return &kTriangle;
    case CAD_ENTITY_TEXT:
      return &kText;
    case CAD_ENTITY_XLINE:
      return &kXLine;
    case CAD_ENTITY_POLYLINE:
      return &kPolyline;
    case CAD_ENTITY_CIRCLE:
      return &kCircle;
    case CAD_ENTITY_ARC:
      return &kArc;
    case CAD_ENTITY_HATCH:
      return &kHatch;
    case CAD_ENTITY_IMAGE:
      return &kImage;
    case CAD_ENTITY_COMPLEX_PLINE:
      return &kComplexPline;
    case CAD_ENTITY_SPLINE:
      return &kSpline;
    default:
      return nullptr;
  }
}

}  // namespace Dravio
