#pragma once
// B-spline calculator: reads control points from a point source and leaves
// the curve's points, in order, in a point destination.
//
// Open point sets give the clamped uniform B-spline (it starts at the first
// control point and ends at the last); closed ones the periodic uniform
// B-spline, ending on its first point again (the destination is marked
// closed). Either curve lies in the convex hull of its control points. The
// degree is lowered to the point count - 1 when there are too few points;
// the count is the number of steps per knot span.
#include "platform/fondix/guid.h"
#include "platform/fondix/std_interface.h"
#include "platform/pixara/pt_source.h"

namespace Pixara {

inline constexpr Fondix::Guid IID_IGfxSplineCalc{"{A9C98F9B-E0EC-4F8F-A8B0-95E6302BE60F}"};

// Bounds that keep a hostile count from exhausting memory.
inline constexpr unsigned kSplineMaxDegree = 31;
inline constexpr unsigned kSplineMaxCount = 4096;
inline constexpr unsigned long long kSplineMaxOutput = 1ull << 24;

class IGfxSplineCalc : public virtual Fondix::IStdInterface {
 public:
  // The calculator holds a reference to each while it has them.
  virtual int SetSource(IGfxPtSource3* source) = 0;
  virtual int SetDestination(IGfxPtDestination3* destination) = 0;
  // 10 for 0 or above kSplineMaxDegree.
  virtual int SetDegree(unsigned degree) = 0;
  // 10 for 0 or above kSplineMaxCount.
  virtual int SetCount(unsigned count) = 0;
  // 0 when the curve was written; 10 without source or destination; 2 for
  // no control points or too many output points; a source's or
  // destination's failure is answered as it came.
  virtual int Calc() = 0;
};

// A new calculator holding one reference (degree 3, count 32).
IGfxSplineCalc* CreateSplineCalc();

}  // namespace Pixara
