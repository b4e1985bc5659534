#include "velumo/rctfdimg/rctfd_draw_target.h"

#include <cmath>
#include <numbers>

#include "platform/pixara/zoomer.h"
#include "platform/vistra/display_list.h"
#include "velumo/srcimg/source_view.h"

namespace velumo {

int IRctfdImgDrawTargetImp::Circle(const T_POINT2D* centre, double radius, unsigned) {
  if (!centre || !view_) return 10;
  if (!(radius > 0.0)) return 2;
  Vistra::IDisplayList* list = view_->ViewDisplayList();
  if (!list) return 0;
  double scale = 1.0;
  if (Pixara::IGfxZoomer* zoomer = view_->ViewZoomer()) zoomer->GetScale(&scale);
  const int n = ArcSegments(2 * std::numbers::pi, radius, scale);
  T_POINT2D d;
  for (int i = 0; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * (i % n) / n;
    const T_POINT2D q{centre->x + radius * std::cos(a), centre->y + radius * std::sin(a)};
    if (const int rc = CvtDrawing2Device(&q, &d); rc != 0) return rc;
    if (i == 0) {
      list->PenUp();
      list->MoveTo(int(d.x), int(d.y));
      list->PenDown();
    } else {
      list->MoveTo(int(d.x), int(d.y));
    }
  }
  return 0;
}

}  // namespace velumo
