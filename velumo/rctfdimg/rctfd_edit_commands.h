#pragma once
// The rectified window's commands that change the image as a whole or cut
// its figures: quarter turns and crop (413-415), split by ray (664) and the
// image-information block (604), with their states.
#include <cstdint>

namespace velumo {

class TFenzoCmdSet;
class TRectifiedImageForm;

// False for any other command.
bool ProcessRctfdEditCmd(TRectifiedImageForm& form, std::uint16_t id);
void UpdateRctfdEditSets(TRectifiedImageForm& form, TFenzoCmdSet& enabled);

}  // namespace velumo
