#pragma once
// An image file rewritten while its old file is kept aside beside it, until
// the project that records the change is saved; and the settling, at the
// next open, of what a killed program left of such a change.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace velumo {

struct TNewImageFile;
struct TFileStamp;

enum class TKeptWrite {
  kKept,         // the new file in place and the project saved
  kWriteFailed,  // the file as it was
  kSaveFailed,   // the old file put back
  kStopped,      // stopped after a step, as a killed program would be
  kChanged,      // the file is no longer the one read: nothing written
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
// As on a share that does not honour locks: answers the setting replaced.
bool InstallKeptLocksIgnored(bool ignored);

// Writes the new file, made from the old one, over the file (through a
// link, the file it names). First a record names the file, the work file,
// the change's `mark` (which the save that records the change writes into
// the work file) and the work file's bytes as they are; then the old file
// is kept aside, the new one written beside it in full, its size and
// digest recorded, and only then it takes the file's place. `placed` runs
// then, and `save` records the change in `workFile`; where that fails the
// old file is put back. In `refused` the system's reason of a failed write.
// Where another program put a file in the file's place meanwhile, the new
// file (the same bytes, made from the old file with its metadata) is
// placed again and the one found kept beside it, in `foundBeside`; where it
// cannot be placed, the file found stays in its place and the old file is
// kept beside it, in `oldBeside`: nothing of the user's is removed.
// With `read`, the file must still be the one read, before it is kept
// aside, as kept aside, and before the new file takes its place; where it
// is not, nothing is written (kChanged). What `placed` or `save` throws
// comes out with the old file put back.
TKeptWrite WriteKeepingOldFile(const std::filesystem::path& file, const TNewImageFile& made,
                               const std::filesystem::path& workFile, std::uint64_t mark,
                               const std::function<void()>& placed,
                               const std::function<bool()>& save, std::error_code* refused,
                               std::filesystem::path* foundBeside = nullptr,
                               std::filesystem::path* oldBeside = nullptr,
                               const TFileStamp* read = nullptr);

// The n-th name (from 1) under which a file is kept visibly beside `real`:
// "<stem>-kept<ext>", "<stem>-kept-2<ext>", ...
inline constexpr int kKeptForUserNames = 99;
std::filesystem::path KeptForUserName(const std::filesystem::path& real, int n);

// An old file kept visibly beside the file, and why.
struct TKeptForUser {
  enum TWhy {
    kChangedAfter,  // the user changed the file after a change the project did not save
    kMissing,       // the file is gone, the project records the change
    kUncertain,     // whether the project records the change is not known
    kReplaced,      // the old file put back, the file as it was kept
    // the record names a work file that is no file a project is kept in:
    // the change left as it is, the old file under its kept name
    kRecordUnreadable,
  };
  std::filesystem::path file, kept;
  TWhy why = kChangedAfter;
};

// Asked where whether the project records a change is not known: answers
// true to put the old file back (the file as it is kept beside it), false
// to leave the file as it is (the old one kept beside it).
using TKeptQuestion = std::function<bool(const std::filesystem::path& file)>;

// Settles what a kept change ended by a killed program left beside the
// image files (through links, beside the files they name). Whether the
// save that records the change was made is read from the content of the
// work files, the one opened and the one the record names: the change's
// mark in one says saved; the bytes the work file had before the change
// say not saved; neither, not known (another project opening a folder
// whose work file is gone). Not saved, the old file is put back where the
// file is missing or still the program's new file; saved, it goes. A file
// the user changed after an unsaved change stays as it is, whatever its
// format. Where the old file cannot go or come back, it is kept visibly
// beside the file, in `named`; where it is not known, `ask` decides. Only
// regular files of a plausible size are read, never waited on: a record
// naming anything else is left as it is, in `named`. A
// change still in progress in a running program, and a kept name without
// a record naming the file, stay as they are. Answers how many were
// settled.
std::size_t SettleKeptImageFiles(const std::vector<std::filesystem::path>& images,
                                 const std::filesystem::path& workFile,
                                 std::vector<TKeptForUser>* named = nullptr,
                                 const TKeptQuestion& ask = {});

}  // namespace velumo
