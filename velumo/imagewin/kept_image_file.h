#pragma once
// An image file rewritten while its old file is kept aside beside it, until
// the project that records the change is saved; and the settling, at the
// next open, of what a killed program left of such a change.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace Imarex {
class IRasterImage;
}

namespace velumo {

enum class TKeptWrite {
  kKept,         // the new file in place and the project saved
  kWriteFailed,  // the file as it was
  kSaveFailed,   // the old file put back
  kStopped,      // stopped after a step, as a killed program would be
};

// The steps of a kept write, in order.
enum class TKeepStep {
  kAside,     // the old file kept aside
  kRecorded,  // the new file written in full beside it, and recorded
  kInPlace,   // the new file in the file's place
  kSaved,     // the project saved
};
// Answers true to stop the write after the step with what is on disk left
// as it is, as a killed program would leave it. Answers the one replaced.
using TKeepStop = std::function<bool(TKeepStep)>;
TKeepStop InstallKeepStop(TKeepStop stop);

// Writes the raster over the file (through a link, the file it names) in
// the format the file has. The old file is kept aside; the new one is
// written beside it in full, its size and digest recorded with the work
// file's state, and only then takes the file's place. `placed` runs then,
// and `save` records the change in `workFile`; where that fails the old
// file is put back. In `refused` the system's reason of a failed write.
TKeptWrite WriteKeepingOldFile(const std::filesystem::path& file, Imarex::IRasterImage* raster,
                               const std::filesystem::path& workFile,
                               const std::function<void()>& placed,
                               const std::function<bool()>& save, std::error_code* refused);

// An old file that could be put back neither over the user's own later
// change of the file nor removed: kept under a name of its own.
struct TKeptForUser {
  std::filesystem::path file, kept;
};

// Settles what a kept change ended by a killed program left beside the
// image files (through links, beside the files they name). The old file is
// put back where the file is missing or unreadable, or still holds the
// program's new file while the work file was not saved after it. It goes
// where the file is the same, or the program's new file with the work file
// saved, or a file the program did not write while its change never took
// the file's place or was saved. A file the user changed after an unsaved
// change stays as it is, and the old file is kept visibly beside it, in
// `named`. Leftovers held by a running program stay. Answers how many
// were settled.
std::size_t SettleKeptImageFiles(const std::vector<std::filesystem::path>& images,
                                 const std::filesystem::path& workFile,
                                 std::vector<TKeptForUser>* named = nullptr);

}  // namespace velumo
