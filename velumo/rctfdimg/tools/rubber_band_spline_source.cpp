/*
 * Answers count and point queries by looking at the request's list anew on each call, so a count
 * holds only while that list stays unchanged.
 */
#include "velumo/rctfdimg/tools/rubber_band_spline_source.h"

#include "platform/tabrex/ptr_list.h"

namespace velumo {

unsigned IRubberBandSplinePtSource3::FixedCount() const {
  // The tool's list: reading it does not change it.
  auto* list = const_cast<Tabrex::IPtrList*>(request_ ? request_->List : nullptr);
  return list ? list->Count() : 0;
}

int IRubberBandSplinePtSource3::GetPtCount(unsigned* out) {
  if (!out) return 10;
  *out = FixedCount() + 1;
  return 0;
}

int IRubberBandSplinePtSource3::GetPoint(unsigned index, Kartex::T_POINT3D* out) {
  if (!out) return 10;
  Utensa::ToolPoint p{};
  auto* list = const_cast<Tabrex::IPtrList*>(request_ ? request_->List : nullptr);
  // With three fixed points the count is 4: indices 0 to 2 read the list, while 3 fails the bound
  // and takes the cursor, as a null element does.
  const void* element = list && index < list->Count() ? list->ElementAt(index) : nullptr;
  if (element)
    p = *static_cast<const Utensa::ToolPoint*>(element);
  else if (request_)
    p = request_->PointAt(kCursorAt);
  *out = {p.DrawingX, p.DrawingY, 0.0};
  return 0;
}

}  // namespace velumo
