/*
 * Returns a spline's sampled curve, sampling again only when no stored entry matches its control
 * points, degree and closed flag. Each call reads the points afresh into scratch_, looks the
 * entity up by ID, and either answers from the entry or refills it. Failures are stored too, so an
 * unchanged spline that could not be sampled gives null without another attempt while its entry
 * lasts.
 */
#include "dravio/render/snap_spline_cache.h"

#include <algorithm>

#include "dravio/model/entity.h"
#include "dravio/model/entity_spline.h"
#include "dravio/render/entity_shape.h"

namespace Dravio {

namespace {

bool SamePoints(const std::vector<T_POINT2D>& a, const std::vector<T_POINT2D>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& p, auto& q) {
           return p.x == q.x && p.y == q.y;
         });
}

}  // namespace

const std::vector<T_POINT2D>* CSplineSampleCache::Samples(ICADEntity* spline,
                                                          const CADEntityDataHdr* hdr) {
  if (!spline || !hdr) return nullptr;
  const unsigned n = spline->GetPtCount();
  scratch_.resize(n);
  for (unsigned i = 0; i < n; ++i)
    if (spline->GetPoint(i, &scratch_[i]) != 0) return nullptr;
  unsigned degree = CAD_SPLINE_DEFAULT_DEGREE;
  if (auto* kind = dynamic_cast<ICADEntitySpline*>(spline->CastToRealEntity()))
    kind->GetDegree(&degree);
  const bool closed = (hdr->Flags & CADEF_CLOSED) != 0;

  // Ids are never reused; a changed shape is caught by the comparison.
  const void* key = hdr->ID;
  if (auto it = entries_.find(key); it != entries_.end()) {
    Entry& e = it->second;
    if (e.degree == degree && e.closed == closed && SamePoints(e.control, scratch_))
      return e.ok ? &e.samples : nullptr;
  }
  // Clearing or refilling destroys samples handed out earlier, so a caller should use the returned
  // pointer before the next call.
  if (entries_.size() >= kMaxEntries) entries_.clear();
  Entry& e = entries_[key];
  e.control = scratch_;
  e.degree = degree;
  e.closed = closed;
  e.ok = false;
  e.samples.clear();
  ++evaluations_;
  if (n == 2) {
    // Two control points make the straight segment, as drawn.
    e.samples = scratch_;
    e.ok = true;
  } else if (auto* sampler = dynamic_cast<ICADEntityCurveSampler*>(spline->CastToRealEntity())) {
    e.ok = n > 2 && sampler->SampleCurve(kSteps, &e.samples) == 0 && e.samples.size() >= 2;
  }
  return e.ok ? &e.samples : nullptr;
}

}  // namespace Dravio
