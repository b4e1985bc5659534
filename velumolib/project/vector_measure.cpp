/*
 * Computes areas and lengths from world points and totals areas by cost-estimating layer. The two
 * measuring functions preset their output to -1.0, then let the kind pick a vertex-count rule and
 * a formula; a kind without one ends in kFalse. The cost estimate first finds the main polygon,
 * then maps layers to result entries, and last walks the vector list once, adding each counted
 * area to its layer's entry. That order matters, because the walk relies on the finished map.
 */
#include "velumolib/project/vector_measure.h"

#include <cmath>
#include <variant>

#include "platform/fondix/std_interface.h"
#include "platform/pixara/arc3p_length.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector_record.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib {

using namespace VectorResult;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

double Distance(const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

// Returns a reference into the record and does not check the index; callers test the vertex count
// first.
const T_POINT2D& W(const VLS_VELUMOVECTOR& v, size_t i) {
  return v.Vertices[i].WorldPt;
}

// Shoelace over the closed ring of world points.
double PolygonArea(const VLS_VELUMOVECTOR& v) {
  const size_t n = v.Vertices.size();
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    // The last point pairs with the first, so the ring need not repeat its start. A repeated start
    // does no harm, as its term is zero.
    const size_t j = i + 1 == n ? 0 : i + 1;
    sum += (W(v, i).y + W(v, j).y) * (W(v, i).x - W(v, j).x);
  }
  // The sum is twice the area, signed by the direction of the ring. For (0,0), (2,0), (2,2), (0,2)
  // the terms are 0, 0, 8, 0, giving 4; the reverse order gives -8 and again 4.
  return std::fabs(0.5 * sum);
}

double PathLength(const VLS_VELUMOVECTOR& v, bool closed) {
  const size_t n = v.Vertices.size();
  double sum = 0.0;
  // Written as i + 1 < n because n - 1 would wrap round for an empty list.
  for (size_t i = 0; i + 1 < n; ++i) sum += Distance(W(v, i), W(v, i + 1));
  // Needs at least one vertex; the callers ask for two. Points (0,0), (3,0), (3,4) give 7 open and
  // 12 closed.
  if (closed) sum += Distance(W(v, n - 1), W(v, 0));
  return sum;
}

bool IsClosedComplexPline(const VLS_VELUMOVECTOR& v) {
  // Yields null when the record holds another kind's data, which then counts as open.
  const auto* data = std::get_if<VectorComplexPlineData>(&v.KindData);
  return data && (data->Bits & 1) != 0;
}

}  // namespace

unsigned InternalGetVectorArea(const VelumoVectorKind* kind, const VLS_VELUMOVECTOR* record,
                               double* area) {
  if (!area) return kBadArg;
  *area = -1.0;
  if (!kind || !record) return kBadArg;
  const size_t n = record->Vertices.size();
  switch (kind->Kind) {
    case VVK_POLYGON:
      if (n < 3) return kFalse;
      *area = PolygonArea(*record);
      return kOk;
    case VVK_CIRCLE: {
      // Exactly a centre and a rim point: (0,0) and (3,4) give radius 5 and an area of about
      // 78.54.
      if (n != 2) return kFalse;
      const double r = Distance(W(*record, 0), W(*record, 1));
      *area = kPi * r * r;
      return kOk;
    }
    case VVK_COMPLEXPLINE:
      // The ring of its points; the vertex types do not bend the outline here.
      if (n < 3 || !IsClosedComplexPline(*record)) return kFalse;
      *area = PolygonArea(*record);
      return kOk;
    default:
      return kFalse;
  }
}

unsigned InternalGetVectorLength(const VelumoVectorKind* kind, const VLS_VELUMOVECTOR* record,
                                 double* length) {
  if (!length) return kBadArg;
  *length = -1.0;
  if (!kind || !record) return kBadArg;
  const size_t n = record->Vertices.size();
  switch (kind->Kind) {
    case VVK_POLYGON:
      // Two points are enough for a length, though not for an area; the segment is then counted
      // there and back.
      if (n < 2) return kFalse;
      *length = PathLength(*record, true);
      return kOk;
    case VVK_POLYLINE:
      if (n < 2) return kFalse;
      *length = PathLength(*record, false);
      return kOk;
    case VVK_COMPLEXPLINE:
      if (n < 2) return kFalse;
      *length = PathLength(*record, IsClosedComplexPline(*record));
      return kOk;
    case VVK_CIRCLE:
      if (n != 2) return kFalse;
      *length = kTwoPi * Distance(W(*record, 0), W(*record, 1));
      return kOk;
    case VVK_ARC3P:
      if (n != 3) return kFalse;
      *length = Pixara::gfxuCalcArc3PLength(W(*record, 0), W(*record, 1), W(*record, 2));
      return kOk;
    case VVK_LINE:
      if (n != 2) return kFalse;
      *length = Distance(W(*record, 0), W(*record, 1));
      return kOk;
    default:
      return kFalse;
  }
}

unsigned IVelumoVectorsImp::ExecCostEstimating(NewComputoResult* result) {
  // The caller must set Size before the call, or nothing is touched.
  if (!result || result->Size != kNewComputoResultSize) return kBadArg;
  Fondix::DSStructInit(result);

  // Without a main polygon the search's code is returned and no layer is summed.
  const VelumoVectorKind mainKind{VVK_POLYGON, VVS_MAINPOLYGON};
  uint32_t mainIndex = kNoIndex;
  if (unsigned r = GetFirstVectorIndexByKind(&mainKind, &mainIndex); r != kOk) return r;

  // Each layer's cost index, read once for the whole walk.
  uint32_t layerCount = 0;
  layers_->GetCount(&layerCount);
  // kNoIndex stays for layers outside the cost estimate, and the walk skips their vectors.
  std::vector<uint32_t> costIndexOf(layerCount, kNoIndex);
  for (uint32_t i = 0; i < layerCount; ++i) {
    uint32_t costIndex;
    if (layers_->CostEstimatingAbsIndexToIndex(i, &costIndex) == kOk) {
      costIndexOf[i] = costIndex;
      // Entries are placed by cost index, not layer index: if layers 1 and 3 take part as 0 and 1,
      // Entries[1].LayerIndex is 3.
      result->Entries[costIndex].LayerIndex = i;
      result->Entries[costIndex].CostLayerIndex = costIndex;
    }
  }
  layers_->CountCostEstimatingLayers(&result->LayerCount);

  const VLS_VELUMOVECTOR* mainPolygon = RecordByIndex(mainIndex);
  if (unsigned r = InternalGetVectorArea(&mainPolygon->Kind, mainPolygon, &result->MainArea);
      r != kOk)
    return r;

  for (uint32_t s = head_; s != kNil; s = slots_[s].next) {
    const VLS_VELUMOVECTOR& v = *slots_[s].record;
    // Main polygons are left out of the layer sums, since theirs is reported in MainArea. Closed
    // complex polylines have an area but are not counted.
    const bool counted = (v.Kind.Kind == VVK_POLYGON && v.Kind.SubType != VVS_MAINPOLYGON) ||
                         v.Kind.Kind == VVK_CIRCLE;
    // The layer test must come before costIndexOf is indexed.
    if (!counted || v.LayerIndex >= layerCount) continue;
    const uint32_t costIndex = costIndexOf[v.LayerIndex];
    if (costIndex == kNoIndex) continue;
    double area = 0.0;
    // One counted vector without an area, such as a two-point polygon, ends the run with its code;
    // sums made so far stay in the result.
    if (unsigned r = InternalGetVectorArea(&v.Kind, &v, &area); r != kOk) return r;
    result->Entries[costIndex].Area += area;
  }
  return kOk;
}

}  // namespace VelumoLib
