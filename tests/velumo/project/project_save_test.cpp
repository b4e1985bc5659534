/*
 * Checks the save helpers directly on a project object, with no window or dialogs: the name limit,
 * the backup, the write, the folder comparison and the copying of images. Each fixture test works
 * in a temporary folder with a camera and a project subfolder, and starts with an empty project.
 * Images are registered by path alone, so tests create real files only where their contents
 * matter. Results are read back from disk or from the project's own list of images.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/fondix/std_ref.h"
#include "velumo/project/project_save.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

using namespace velumo;
namespace fs = std::filesystem;
using ProjectRef = Fondix::StdRef<VelumoLib::IVelumoProjectImp>;

namespace {

class ProjectSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests run side by side out of each other's folders, which
    // TearDown deletes whole.
    root_ = fs::temp_directory_path() /
            ("prjsave_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root_ / "camera");
    fs::create_directories(root_ / "project");
    project_ = ProjectRef::Adopt(new VelumoLib::IVelumoProjectImp(nullptr));
  }
  void TearDown() override { fs::remove_all(root_); }

  void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The file need not exist: the size and depth are made up and only the path matters to these
  // tests.
  uint32_t AddImage(const fs::path& file) {
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    const std::u16string name = file.u16string();
    // The extra character is the terminating zero, so a 10-character path copies 22 bytes.
    std::memcpy(info.FileName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    info.Width = 40;
    info.Height = 30;
    info.BitsPerPixel = 24;
    uint32_t id = 0;
    EXPECT_EQ(project_->AddSourceImage(&info, &id), 0u);
    return id;
  }
  // Indexes start at 0 and follow the order of the AddImage calls.
  fs::path ImageFile(uint32_t index) {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    EXPECT_EQ(project_->GetSourceImage(index, &raw), 0u);
    auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    char16_t name[VelumoLib::kFileNameChars] = {};
    uint32_t length = 0;
    src->GetFileName(name, &length);
    return fs::path(std::u16string(name, length));
  }

  fs::path root_;
  ProjectRef project_;
};

TEST(ProjectName, TwentyTwoCharactersBeforeTheExtension) {
  struct Case {
    const char* path;
    bool tooLong;
  };
  // The folder and the extension do not count: the first name has exactly 22 characters and
  // passes, the second has 23. A dot inside the name or a missing extension does no harm.
  for (const Case& c :
       {Case{"/a/1234567890123456789012.vwk", false}, Case{"/a/12345678901234567890123.vwk", true},
        Case{"/a/rilievo.facciata.vwk", false}, Case{"short", false}}) {
    EXPECT_EQ(ProjectNameTooLong(c.path), c.tooLong) << c.path;
  }
}

TEST_F(ProjectSaveTest, SecondSaveLeavesTheFirstAsBackup) {
  const fs::path file = root_ / "project/facciata.vwk";
  EXPECT_TRUE(ProjectFileName(project_.get()).empty());
  // The backup must come before the write, which replaces the very contents the backup is to keep.
  EXPECT_EQ(BackupBeforeSave(file), TBackupResult::kNoFile);
  ASSERT_EQ(WriteProject(project_.get(), file), 0u);
  EXPECT_EQ(ProjectFileName(project_.get()), file);
  const std::string first = Read(file);
  ASSERT_FALSE(first.empty());

  // Without a change between the saves both files could be equal, and the last check would prove
  // nothing.
  AddImage(root_ / "project/a.jpg");
  EXPECT_EQ(BackupBeforeSave(file), TBackupResult::kMade);
  ASSERT_EQ(WriteProject(project_.get(), file), 0u);
  EXPECT_EQ(Read(root_ / "project/facciata.vwk.bak"), first);
  EXPECT_NE(Read(file), first);
}

TEST_F(ProjectSaveTest, AFailedWriteLeavesTheOldFile) {
  const fs::path file = root_ / "project/facciata.vwk";
  ASSERT_EQ(WriteProject(project_.get(), file), 0u);
  const std::string first = Read(file);
  AddImage(root_ / "project/a.jpg");
  // SetUp never makes this folder, so the write must fail, and the project must still go by the
  // name of its last successful save.
  EXPECT_NE(WriteProject(project_.get(), root_ / "missing-folder/facciata.vwk"), 0u);
  EXPECT_EQ(Read(file), first);
  EXPECT_EQ(ProjectFileName(project_.get()), file);
}

TEST_F(ProjectSaveTest, FoldersCompareWithTheirCase) {
  // Needs a file system that tells upper from lower case; elsewhere both names would be one
  // folder.
  fs::create_directories(root_ / "Project");
  EXPECT_FALSE(SameFolder(root_ / "project/a.vwk", root_ / "Project/a.vwk"));
  EXPECT_TRUE(SameFolder(root_ / "project/a.vwk", root_ / "project/../project/b.vwk"));
}

TEST_F(ProjectSaveTest, ImagesMoveWithTheProjectWithoutOverwriting) {
  Write(root_ / "camera/a.jpg", "camera a");
  Write(root_ / "camera/b.jpg", "camera b");
  Write(root_ / "project/a.jpg", "a different picture");
  Write(root_ / "project/c.jpg", "already here");
  AddImage(root_ / "camera/a.jpg");
  AddImage(root_ / "camera/b.jpg");
  AddImage(root_ / "project/c.jpg");
  AddImage(root_ / "camera/gone.jpg");

  // The result counts the images that could not be copied, here only gone.jpg. The occupied name
  // a.jpg yields "a (2).jpg", and c.jpg, already in the folder, keeps its path.
  EXPECT_EQ(CopyImagesToFolder(project_.get(), root_ / "project"), 1u);
  EXPECT_EQ(ImageFile(0), root_ / "project/a (2).jpg");
  EXPECT_EQ(ImageFile(1), root_ / "project/b.jpg");
  EXPECT_EQ(ImageFile(2), root_ / "project/c.jpg");
  EXPECT_EQ(ImageFile(3), root_ / "camera/gone.jpg");  // could not be copied
  EXPECT_EQ(Read(root_ / "project/a.jpg"), "a different picture");
  EXPECT_EQ(Read(root_ / "project/a (2).jpg"), "camera a");
}

}  // namespace
