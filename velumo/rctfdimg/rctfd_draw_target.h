#pragma once
// The draw target of a rectified-image window: what the source window's
// target draws (points as small crosses, lines, three-point arcs), and the
// circles a rectified image's vectors have, as polylines of the display list.
#include "velumo/srcimg/source_draw_target.h"

namespace velumo {

class IRctfdImgDrawTargetImp : public ISrcImgDrawTargetImp {
 public:
  // The view is not owned and must outlive the target.
  explicit IRctfdImgDrawTargetImp(ISrcImgView* view) : ISrcImgDrawTargetImp(view), view_(view) {}

  // Centre in drawing coordinates; 2 for a radius that is not positive,
  // 0 with nothing drawn without a display list.
  int Circle(const T_POINT2D* centre, double radius, unsigned flags) override;

 private:
  ISrcImgView* view_;
};

}  // namespace velumo
