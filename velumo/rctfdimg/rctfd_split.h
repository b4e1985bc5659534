#pragma once
// Command 664 of the rectified window: the selected lines, polylines,
// polygons, rectangles and squares are cut along the first selected line
// (the ray). Each cut figure is replaced by its pieces, new vectors with
// the figure's layer, colour, line style and width; pieces and deletions
// form one undo step. Figures the ray does not cut stay, unselected.
#include <cstdint>

namespace velumo {

class TFenzoCmdSet;
class TRectifiedImageForm;

namespace rctcmd {
inline constexpr std::uint16_t kModifySplit = 664;
}

void DoCmd_SplitByRay(TRectifiedImageForm& form);

}  // namespace velumo
