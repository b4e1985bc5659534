#pragma once
// The image windows hand the print command to the project window, which
// owns the project and prints one of its images.
#include <cstdint>

#include "velumo/project/project_tree.h"

namespace velumo {

class TFenzoCmdSet;
class TProjectForm;

inline constexpr std::uint16_t kFilePrintCmd = 171;
inline constexpr std::uint16_t kImageShowImgInfoCmd = 416;
inline constexpr std::uint16_t kSaveImageCmd = 304, kSaveImageCopyCmd = 305;

// The project window that prints; set while it exists.
void SetPrintCommandOwner(TProjectForm* owner);
TProjectForm* PrintCommandOwner();

// For an image window: enables the print command while it can be run.
void IncludePrintCommand(TFenzoCmdSet& enabled);
// For an image window: runs the print command for its image (cmpId is
// kNoImageId for a source image); false for any other command.
bool HandlePrintCommand(std::uint16_t id, std::uint32_t srcId, std::uint32_t cmpId);

}  // namespace velumo
