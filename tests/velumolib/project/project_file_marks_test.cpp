// The marks of kept image changes go into the work file and come back, read
// by the loader and without loading; a file without them reads none, and a
// damaged chunk is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "project_file_fixture.h"

namespace VelumoLib::testing {
namespace {

namespace fs = std::filesystem;

TEST(ProjectFileMarks, TheMarksOfKeptChangesComeBackFromTheWorkFile) {
  ScratchDir dir;
  const fs::path file = dir.path() / "p.vwk", none = dir.path() / "none.vwk";
  PrjRef project = NewProject();
  ASSERT_EQ(SaveProjectToFile(project.get(), none.u16string().c_str(), 7, 0), 0u);
  const uint64_t first = 0x0123456789abcdefull, second = 0xfedcba9876543210ull;
  project->AddKeptChangeMark(first);
  project->AddKeptChangeMark(second);
  ASSERT_EQ(SaveProjectToFile(project.get(), file.u16string().c_str(), 7, 0), 0u);

  std::vector<uint64_t> marks;
  ASSERT_TRUE(ReadWorkFileKeptMarks(file, &marks));
  EXPECT_EQ(marks, (std::vector<uint64_t>{first, second}));
  PrjRef loaded = NewProject();
  ASSERT_EQ(LoadProjectFromFile(loaded.get(), file.u16string().c_str(), nullptr), 0u);
  EXPECT_EQ(loaded->KeptChangeMarks(), (std::vector<uint64_t>{first, second}));
  loaded->RemoveKeptChangeMark(first);
  EXPECT_EQ(loaded->KeptChangeMarks(), std::vector<uint64_t>{second});

  ASSERT_TRUE(ReadWorkFileKeptMarks(none, &marks));
  EXPECT_TRUE(marks.empty());
  EXPECT_FALSE(ReadWorkFileKeptMarks(dir.path() / "gone.vwk", &marks));
  std::ofstream(dir.path() / "text.vwk") << "not a work file";
  EXPECT_FALSE(ReadWorkFileKeptMarks(dir.path() / "text.vwk", &marks));

  // A count the chunk's size does not hold.
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = bytes.find("KChM");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 4] = 3;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_FALSE(ReadWorkFileKeptMarks(file, &marks));
  EXPECT_NE(LoadProjectFromFile(loaded.get(), file.u16string().c_str(), nullptr), 0u);
}

TEST(ProjectFileMarks, OnlyTheLastSixteenMarksAreKept) {
  PrjRef project = NewProject();
  for (uint64_t mark = 1; mark <= 20; ++mark) project->AddKeptChangeMark(mark);
  ASSERT_EQ(project->KeptChangeMarks().size(), 16u);
  EXPECT_EQ(project->KeptChangeMarks().front(), 5u);
  EXPECT_EQ(project->KeptChangeMarks().back(), 20u);
  project->ClearProject();
  EXPECT_TRUE(project->KeptChangeMarks().empty());
}

// A pipe nobody writes is refused at once, and a work file grown with
// zeros past its last chunk is read to that chunk only. What this guards
// would otherwise wait without end: the process ends past the bound.
TEST(ProjectFileMarks, APipeOrAWorkFileGrownPastItsChunksIsReadAtOnce) {
  ScratchDir dir;
  const fs::path pipe = dir.path() / "pipe.vwk", grown = dir.path() / "grown.vwk";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  PrjRef project = NewProject();
  ASSERT_EQ(SaveProjectToFile(project.get(), grown.u16string().c_str(), 7, 0), 0u);
  // Without marks, its end marker cut off, then zeros (holes, no disk) up to a gigabyte.
  const auto size = fs::file_size(grown);
  const int fd = ::open(grown.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(size - 32)), 0);
  ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
  ::close(fd);
  ::alarm(20);
  std::vector<uint64_t> marks;
  EXPECT_FALSE(ReadWorkFileKeptMarks(pipe, &marks));
  EXPECT_TRUE(ReadWorkFileKeptMarks(grown, &marks));
  EXPECT_TRUE(marks.empty());
  ::alarm(0);
}

}  // namespace
}  // namespace VelumoLib::testing
