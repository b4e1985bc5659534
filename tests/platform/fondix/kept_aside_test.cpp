#include "platform/fondix/kept_aside.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"

namespace Fondix {
namespace {

namespace fs = std::filesystem;

// The kept names of a file are found again from the file's name alone,
// with any of their tails; names of another shape are none.
TEST(KeptAsideTest, KeptNamesAreToldFromTheFilesName) {
  const fs::path photo = "/survey/facade.jpg";
  const fs::path kept = NewKeptAsideName(photo);
  EXPECT_EQ(kept.parent_path(), photo.parent_path());
  std::string head, tail;
  ASSERT_TRUE(SplitKeptAsideName(kept.filename().string(), &head, &tail));
  EXPECT_EQ(head, KeptAsideHead(photo));
  EXPECT_EQ(tail, kKeptTail);
  EXPECT_NE(KeptAsideHead(photo), KeptAsideHead("/survey/facade2.jpg"));
  for (const std::string_view other : {kKeptNewTail, kKeptRecordTail}) {
    const fs::path companion = KeptAsideCompanion(kept, other);
    ASSERT_TRUE(SplitKeptAsideName(companion.filename().string(), &head, &tail));
    EXPECT_EQ(head, KeptAsideHead(photo));
    EXPECT_EQ(tail, other);
    EXPECT_EQ(KeptAsideCompanion(companion, kKeptTail), kept);
  }
  const char* const none[] = {
      "facade.jpg", ".velumo-keep-0123abcdAb12Cd34.bak", ".velumo-keep-0123ABCDAb12Cd34.tmp",
      ".velumo-keep-0123abcdAb12Cd3.tmp", ".velumo-keep-0123abcdAb12Cd3-.tmp"};
  for (const char* name : none) EXPECT_FALSE(SplitKeptAsideName(name, nullptr, nullptr)) << name;
}

TEST(KeptAsideTest, AnOldFileBesideTheFileIsFound) {
  velumo::testing::TempFolder folder{"keptaside"};
  const fs::path photo = folder.Path() / "facade.jpg";
  std::ofstream(photo) << "photo";
  EXPECT_FALSE(KeptAsideBeside(photo));
  std::ofstream(KeptAsideCompanion(NewKeptAsideName(photo), kKeptRecordTail)) << "record";
  EXPECT_FALSE(KeptAsideBeside(photo)) << "a record alone keeps no old file";
  std::ofstream(NewKeptAsideName(folder.Path() / "other.jpg")) << "other";
  EXPECT_FALSE(KeptAsideBeside(photo));
  std::ofstream(NewKeptAsideName(photo)) << "old";
  EXPECT_TRUE(KeptAsideBeside(photo));
  fs::remove(photo);
  EXPECT_TRUE(KeptAsideBeside(photo)) << "also where the file is missing";
}

// Two names whose kept names share their head: a kept file is the one its
// record names.
TEST(KeptAsideTest, AKeptFileBelongsToTheFileItsRecordNames) {
  velumo::testing::TempFolder folder{"keptaside"};
  const fs::path first = folder.Path() / "IMG_27836.jpg", second = folder.Path() / "DSC0122982.JPG";
  ASSERT_EQ(KeptAsideHead(first), KeptAsideHead(second));
  const fs::path kept = NewKeptAsideName(second);
  std::ofstream(kept) << "old";
  TKeptRecord r;
  r.file = second.filename().string();
  std::ofstream(KeptAsideCompanion(kept, kKeptRecordTail)) << KeptRecordHead(r);
  EXPECT_TRUE(KeptAsideBeside(second));
  EXPECT_FALSE(KeptAsideBeside(first));
}

// The digest tells files apart by any byte, and reads files larger than
// one buffer whole.
TEST(KeptAsideTest, TheDigestFollowsEveryByte) {
  velumo::testing::TempFolder folder{"keptaside"};
  const auto digest = [&](const std::string& bytes) {
    const fs::path p = folder.Path() / "f";
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    TFileDigest d;
    EXPECT_TRUE(DigestOfFile(fd, &d));
    ::close(fd);
    return d;
  };
  std::string big(200000, 'x');
  const TFileDigest a = digest(big);
  EXPECT_EQ(a.size, big.size());
  EXPECT_EQ(digest(big), a);
  big[150000] = 'y';
  EXPECT_NE(digest(big), a);
  EXPECT_NE(digest(""), digest(std::string(1, '\0')));
  TFileDigest none;
  EXPECT_FALSE(DigestOfFile(-1, &none));
}

// A record names its file and work file whatever bytes they hold, and
// reads back what was written; its head cut short is no record, the new
// file's line cut short is none; an earlier version's record still reads.
TEST(KeptAsideTest, ARecordReadsBackWhatWasWritten) {
  TKeptRecord r;
  r.file = "IMG 1\n:2.jpg";
  r.workFile =
      "/survey/fa\xc3\xa7"
      "ade 12:3\n.vwk";
  r.mark = 0x8000000000000001ull;
  r.hadWorkFile = true;
  r.workBefore = {1234, 0xfedcba9876543210ull};
  r.writer = {"6c1f6b1e-0d3a-4b9e-9d55-2f1a8e5c7b10", 4321, 987654321};
  const std::string head = KeptRecordHead(r);
  const TFileDigest written{77, 0x1234};

  TKeptRecord back;
  ASSERT_TRUE(ParseKeptRecord(head + KeptRecordWritten(written), &back));
  EXPECT_EQ(back.version, 2);
  EXPECT_EQ(back.file, r.file);
  EXPECT_EQ(back.workFile, r.workFile);
  EXPECT_EQ(back.mark, r.mark);
  EXPECT_TRUE(back.hadWorkFile);
  EXPECT_EQ(back.workBefore, r.workBefore);
  EXPECT_EQ(back.writer, r.writer);
  EXPECT_TRUE(back.hasWritten);
  EXPECT_EQ(back.written, written);

  const std::string line = KeptRecordWritten(written);
  ASSERT_TRUE(ParseKeptRecord(head + line.substr(0, line.size() - 1), &back));
  EXPECT_FALSE(back.hasWritten);
  for (std::size_t cut = 0; cut < head.size(); ++cut)
    EXPECT_FALSE(ParseKeptRecord(head.substr(0, cut), &back)) << cut;

  r.hadWorkFile = false;
  ASSERT_TRUE(ParseKeptRecord(KeptRecordHead(r), &back));
  EXPECT_FALSE(back.hadWorkFile);

  ASSERT_TRUE(
      ParseKeptRecord("velumo-keep 1\n2870 00000000deadbeef\n1 2049 131 4096 17 0\n", &back));
  EXPECT_EQ(back.version, 1);
  EXPECT_TRUE(back.hasWritten);
  EXPECT_EQ(back.written, (TFileDigest{2870, 0xdeadbeef}));
  EXPECT_FALSE(ParseKeptRecord("velumo-keep 3\n", &back));
  EXPECT_FALSE(ParseKeptRecord("my notes", &back));
}

}  // namespace
}  // namespace Fondix
