/*
 * Checks a list of recently used files and its round trip through an ini file, then temporary
 * files, backup copies and a copy into an existing file. The fixture gives every test a folder
 * with a subfolder in it. The list tests judge by count and order, newest first. The file tests
 * look at what is on disk afterwards: names, modes, sizes, bytes and the number of files left.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/varix/mru_file_list.h"
#include "platform/varix/temp_files.h"
#include "support/file_rights.h"
#include "support/temp_folder.h"

namespace Varix {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "sub"); }
  velumo::testing::TempFolder temp_{"files"};
  // Bound to the path inside temp_, so it must stay declared after temp_: members are initialized
  // in declaration order.
  const fs::path& dir_ = temp_.Path();
};

TEST_F(FilesTest, MRUOrderSameFileOnceAndRoundTrip) {
  TMRUFileList list;
  list.Add(dir_ / "a.vwk");
  list.Add(dir_ / "b.vwk");
  list.Add(dir_ / "sub" / ".." / "a.vwk");  // the same file, another spelling
  list.Add(dir_ / "A.vwk");                 // another file: names keep their case
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Get(0), dir_ / "A.vwk");
  EXPECT_EQ(list.Get(1), dir_ / "sub" / ".." / "a.vwk");
  EXPECT_EQ(list.Get(2), dir_ / "b.vwk");
  EXPECT_TRUE(list.RemovePath(dir_ / "b.vwk"));
  EXPECT_FALSE(list.RemovePath(dir_ / "c.vwk"));
  // Drops the oldest entry. With b.vwk gone the list holds A.vwk and the respelled a.vwk, so A.vwk
  // stays and the next Add makes two.
  list.RemoveLast();
  EXPECT_EQ(list.Count(), 1u);

  TIniFile ini(dir_ / "z.ini");
  list.Add(dir_ / "progetto è.vwk");
  ASSERT_TRUE(list.SaveToIniFile(ini, u"JobMRUList"));
  EXPECT_EQ(ini.ReadInteger(u"JobMRUList", u"Count", 0), 2);
  TMRUFileList back;
  // The section was saved as JobMRUList; reading it in lower case shows that its name is matched
  // without regard to case.
  back.LoadFromIniFile(ini, u"jobmrulist");
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.Get(0), dir_ / "progetto è.vwk");
}

TEST_F(FilesTest, MRUFromADamagedSectionStaysBounded) {
  TIniFile ini(dir_ / "z.ini");
  // Count promises far more entries than there are, File2 is absent and File3 repeats File1. What
  // remains is /x.vwk and /y.vwk, so index 1 is /y.vwk.
  ini.WriteSectionValues(u"JobMRUList", {{u"Count", u"2000000000"},
                                         {u"File1", u"/x.vwk"},
                                         {u"File3", u"/x.vwk"},
                                         {u"File4", u"/y.vwk"}});
  TMRUFileList list;
  list.LoadFromIniFile(ini, u"JobMRUList");
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Get(1), fs::path("/y.vwk"));
}

TEST_F(FilesTest, TempFilesArePrivateAndNamedFromPrefixAndExtension) {
  fs::path a = CreateTempFileInFolder(dir_, "Img", ".bmp");
  fs::path b = CreateTempFileInFolder(dir_, "Img", ".bmp");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), dir_);
  EXPECT_EQ(a.extension(), ".bmp");
  EXPECT_EQ(a.filename().string().rfind("Img", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(CreateTempFileInFolder({}, "Img", ".bmp").empty()) << "no folder, no file";
  EXPECT_TRUE(CreateTempFileInFolder(dir_, "../x", ".bmp").empty());
  EXPECT_TRUE(CreateTempFileInFolder(dir_ / "missing", "x", "").empty());
  // Made without naming a folder, so the fixture does not clean it up and the test removes it
  // itself.
  fs::path t = CreateTempFile("velumo-test-", ".tmp");
  ASSERT_FALSE(t.empty());
  fs::remove(t);
}

TEST_F(FilesTest, BackupCopyBesideTheFile) {
  fs::path p = dir_ / "rilievo.vwk";
  std::ofstream(p, std::ios::binary) << "progetto v1";
  EXPECT_EQ(MakeBackupName(p), dir_ / "rilievo.vwk.bak");
  ASSERT_TRUE(MakeBackupCopy(p));
  std::ifstream in(dir_ / "rilievo.vwk.bak", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            "progetto v1");
  EXPECT_FALSE(MakeBackupCopy(dir_ / "missing.vwk"));
  EXPECT_FALSE(fs::exists(dir_ / "missing.vwk.bak"));
  std::size_t files = 0;
  for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 2u) << "no temporary left behind";
}

// The copy answers the system's own reason, the file size limit's rather
// than a general input/output error, and takes the file's mode.
TEST_F(FilesTest, CopyIntoGivesTheBytesTheModeOrTheSystemsReason) {
  const fs::path from = dir_ / "foto.bmp", to = dir_ / "copia.bmp";
  std::ofstream(from, std::ios::binary) << std::string(1000, 'x');
  fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::ofstream(to, std::ios::binary) << "old bytes, longer than none";
  // The result is an error code, so false means success.
  EXPECT_FALSE(CopyFileInto(from, to));
  EXPECT_EQ(fs::file_size(to), 1000u);
  EXPECT_EQ(fs::status(to).permissions(), fs::status(from).permissions());
  EXPECT_EQ(CopyFileInto(dir_ / "missing.bmp", to), std::errc::no_such_file_or_directory);
  std::error_code refused;
  {
    // The limit is below the 1000 bytes of the source, so the copy fails part way. The block ends
    // the limit's lifetime before the result is checked.
    const velumo::testing::TFileSizeLimit limit(100);
    refused = CopyFileInto(from, to);
  }
  EXPECT_EQ(refused, std::errc::file_too_large);
}

}  // namespace
}  // namespace Varix
