/*
 * Checks a stretch's arguments for null but moves neither point.
 */
#include "dravio/model/entity_xline.h"

namespace Dravio {

int ICADEntityXLineImp::ApplyStretch(const T_POINT2D* c1, const T_POINT2D* c2, const T_POINT2D* d) {
  return c1 && c2 && d ? 0 : 10;
}

}  // namespace Dravio
