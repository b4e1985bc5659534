#pragma once
// The lens-distortion correction of a source photograph: radial
// coefficients fitted to the distortion markers (edges straight in reality),
// the picture resampled on the worker behind the wait dialog, and the
// result added to the project as a new source image ("_U") and opened. The
// photograph and its objects stay as they are.
#include <cstdint>

namespace velumo {

class TSourceImageForm;

inline constexpr std::uint16_t kCmdUndistort = 902;

// kNotNeeded: the markers are straight within a click, so no image is made.
enum class TUndistortOutcome { kAdded, kNoMarkers, kNotNeeded, kFitFailed, kCancelled, kFailed };

struct TUndistortResult {
  TUndistortOutcome outcome = TUndistortOutcome::kFailed;
  unsigned code = 0;
  std::uint32_t srcId = 0xFFFFFFFFu;
};

TUndistortResult DoCmd_Undistort(TSourceImageForm& form);

}  // namespace velumo
