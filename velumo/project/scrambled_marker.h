#pragma once
// Whether the program offers its scrambled image container, and the
// description of a container file for the project's image records.
#include <string>

#include "platform/rasfil/image_info.h"

namespace velumo {

// The marker file's name in the data folder; its presence switches the
// container on in the add-images and save-image dialogs.
inline constexpr char16_t kScrambledMarkerName[] = u"ScrambledImages.enabled";
bool ScrambledContainerEnabled();

// True when the file is a readable container: the record then holds its
// name, the decoded picture's size and depth.
bool DescribeScrambledImage(const std::u16string& file, RXL_IMGINFO* info);

}  // namespace velumo
