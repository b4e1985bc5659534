// A finished file takes its name without replacing one there, also on a
// file system that takes no second names (FAT, exFAT) and on one that
// takes no exclusive renames either (exFAT through FUSE).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/varix/temp_files.h"
#include "support/no_second_names.h"
#include "support/temp_folder.h"

namespace Varix {
namespace {

namespace fs = std::filesystem;

// Gives an empty string for a file that cannot be opened, so comparing with the expected bytes
// also fails when the file is missing.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

struct TFileSystem {
  const char* name;
  bool secondNames;
  bool exclusiveRenames;
};
const TFileSystem kFileSystems[] = {{"hard links", true, true},
                                    {"no hard links", false, true},
                                    {"no hard links, no exclusive renames", false, false}};

TEST(NameWithoutReplacingTest, TheFileTakesAFreeNameAndNeverATakenOne) {
  const velumo::testing::TempFolder temp{"names"};
  for (const TFileSystem& system : kFileSystems) {
    SCOPED_TRACE(system.name);
    const fs::path made = temp.Path() / "made.tmp", free = temp.Path() / "free.jpg",
                   taken = temp.Path() / "taken.jpg";
    Write(made, "picture");
    Write(taken, "the user's");
    // Empty for the row that takes hard links, which then runs on the real file system. The other
    // rows get the refusals for as long as the object lives.
    std::optional<velumo::testing::TNoSecondNames> stick;
    if (!system.secondNames) stick.emplace(system.exclusiveRenames);
    // The taken name comes first: the refused call must leave made.tmp whole, since the next call
    // gives that same file its free name.
    EXPECT_EQ(NameWithoutReplacing(made, taken), std::errc::file_exists);
    EXPECT_EQ(Read(taken), "the user's");
    EXPECT_FALSE(NameWithoutReplacing(made, free));
    EXPECT_EQ(Read(free), "picture");
    // Without at least one refusal the row would have passed by the ordinary way and shown nothing
    // about the fallback.
    if (stick) {
      EXPECT_GT(stick->Refused(), 0);
    }
    stick.reset();
    // fs::remove accepts a name that no longer exists, so made.tmp may be there or not. The next
    // row needs free.jpg gone.
    for (const fs::path& f : {made, free, taken}) fs::remove(f);
  }
}

TEST(NameWithoutReplacingTest, AFolderThatIsGoneSaysSo) {
  const velumo::testing::TempFolder temp{"names"};
  const fs::path made = temp.Path() / "made.tmp";
  Write(made, "picture");
  for (const TFileSystem& system : kFileSystems) {
    SCOPED_TRACE(system.name);
    std::optional<velumo::testing::TNoSecondNames> stick;
    if (!system.secondNames) stick.emplace(system.exclusiveRenames);
    EXPECT_EQ(NameWithoutReplacing(made, temp.Path() / "gone" / "free.jpg"),
              std::errc::no_such_file_or_directory);
    // The source is written once before the loop, so every row depends on the failed call before
    // it having kept the file.
    EXPECT_EQ(Read(made), "picture");
  }
}

}  // namespace
}  // namespace Varix
