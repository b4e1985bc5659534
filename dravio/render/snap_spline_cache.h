#pragma once
// Flattened splines for the snapper. Sampling a spline allocates and runs
// the spline calculator, far too slow for every mouse move; the samples are
// kept with the shape they came from (control points, degree, closed flag)
// and made again only when that shape has changed.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "dravio/model/entity_data.h"

namespace Dravio {

class ICADEntity;

class CSplineSampleCache {
 public:
  // Steps per knot span of the snapper's samples.
  static constexpr unsigned kSteps = 32;

  // The samples of the spline's curve, null when it cannot be evaluated.
  // Valid until the next call.
  const std::vector<T_POINT2D>* Samples(ICADEntity* spline, const CADEntityDataHdr* hdr);

  size_t Size() const { return entries_.size(); }
  // How many evaluations were run (for tests of the caching).
  uint64_t Evaluations() const { return evaluations_; }

 private:
  struct Entry {
    std::vector<T_POINT2D> control;
    unsigned degree = 0;
    bool closed = false;
    bool ok = false;
    std::vector<T_POINT2D> samples;
  };
  // Enough for every spline near the cursor; beyond it, start again.
  static constexpr size_t kMaxEntries = 4096;

  std::unordered_map<const void*, Entry> entries_;
  std::vector<T_POINT2D> scratch_;
  uint64_t evaluations_ = 0;
};

}  // namespace Dravio
