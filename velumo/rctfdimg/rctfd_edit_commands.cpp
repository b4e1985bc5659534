/*
 * Offers a command id to the geometry commands first and to the split by ray if they decline it,
 * and fills in the enabled states for both.
 */
#include "velumo/rctfdimg/rctfd_edit_commands.h"

#include "dravio/model/drawing.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/rctfdimg/rctfd_image_geometry.h"
#include "velumo/rctfdimg/rctfd_split.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {

bool ProcessRctfdEditCmd(TRectifiedImageForm& form, std::uint16_t id) {
  if (DoCmd_RctfdImageGeometry(form, id)) return true;
  if (id == rctcmd::kModifySplit) {
    DoCmd_SplitByRay(form);
    return true;
  }
  return false;
}

void UpdateRctfdEditSets(TRectifiedImageForm& form, TFenzoCmdSet& enabled) {
  UpdateRctfdImageGeometrySets(form, enabled);
  unsigned selected = 0;
  // GetSelectedCount answers 0 for success; one selected entity is not enough to enable the split.
  if (form.Drawing() && form.Vectors() && form.Drawing()->GetSelectedCount(&selected) == 0 &&
      selected >= 2)
    enabled.Include(rctcmd::kModifySplit);
}

}  // namespace velumo
