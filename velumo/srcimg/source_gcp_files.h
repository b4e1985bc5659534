#pragma once
// The control-point list of a source image as a whole: import from a point
// file (points not yet placed), export to a point file, deletion of the
// points never placed, and swapping two object coordinates of every point.
// Each change of the list is one undo step.
#include <cstdint>

namespace velumo {

class TSourceImageForm;

inline constexpr std::uint16_t kCmdImportXYZPts = 131;
inline constexpr std::uint16_t kCmdExportPoints = 154;
inline constexpr std::uint16_t kCmdGCPDelUnused = 531;
inline constexpr std::uint16_t kCmdGCPSwapXY = 533;
inline constexpr std::uint16_t kCmdGCPSwapYZ = 534;
inline constexpr std::uint16_t kCmdGCPSwapXZ = 535;

// Answers how many points were added.
std::uint32_t DoCmd_ImportPointsCSV(TSourceImageForm& form);
// True when the file was written.
bool DoCmd_ExportGCPs(TSourceImageForm& form);
// Answers how many were deleted.
std::uint32_t DoCmd_DeleteUnusedGCPs(TSourceImageForm& form);
// Answers how many points were changed.
std::uint32_t DoCmd_SwapGCPAxes(TSourceImageForm& form, std::uint16_t command);

}  // namespace velumo
