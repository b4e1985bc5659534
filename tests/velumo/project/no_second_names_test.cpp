// A project folder on a file system that takes no second names of a file
// (FAT, exFAT: a USB stick). The pictures are copied there all the same:
// saved as with its pictures, photographs added with copying, and an image
// at its earlier place copied before it is turned. The work file names the
// copies, and a copy that fails says which file and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "old_place_fixture.h"
#include "support/made_files.h"
#include "support/no_second_names.h"
#include "support/write_refusal.h"
#include "velumo/project/bitmap_name.h"

namespace velumo::testing {
namespace {

// No copy's temporary is left in the folder.
bool NoTemporaries(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".velumo-")) return false;
  return true;
}

QString Shown(const fs::path& p) {
  return QString::fromStdString(p.string());
}

class NoSecondNamesTest : public OldPlaceTest {
 protected:
  void ReopenC3(TMainForm& form) {
    form.ExecCommand(115);
    OpenC3(form);
  }
};

struct TFileSystem {
  const char* name;
  bool exclusiveRenames;
};
const TFileSystem kFileSystems[] = {{"exclusive renames", true}, {"no exclusive renames", false}};

TEST_F(NoSecondNamesTest, SavedAsWithItsPicturesTheProjectNamesTheirCopies) {
  for (const TFileSystem& system : kFileSystems) {
    SCOPED_TRACE(system.name);
    Run([&](TMainForm& form) {
      saveName = Shown(p0 / "base.vwk");
      const fs::path bitmap = MakeP0(form);
      const std::string photo = ReadAll(p0 / "foto.jpg"), bitmapBytes = ReadAll(bitmap);
      openName = Shown(p0 / "base.vwk");
      form.ExecCommand(102);
      ASSERT_TRUE(project->ProjectOpen());
      saveName = Shown(c3 / "base.vwk");
      answer = TPrjAnswer::kYes;  // the pictures go along
      questions.clear();
      {
        const TNoSecondNames stick(system.exclusiveRenames);
        EXPECT_TRUE(form.ExecCommand(114));
        EXPECT_GT(stick.Refused(), 0);
      }
      EXPECT_EQ(questions.size(), 1);
      EXPECT_TRUE(ReadAll(c3 / "foto.jpg") == photo);
      EXPECT_TRUE(ReadAll(c3 / bitmap.filename()) == bitmapBytes);
      EXPECT_TRUE(NoTemporaries(c3));
      ReopenC3(form);
      EXPECT_EQ(ImageFileName(Source().get()), c3 / "foto.jpg");
      EXPECT_EQ(ImageFileName(Computed().get()), c3 / bitmap.filename());
      EXPECT_TRUE(ReadAll(p0 / "foto.jpg") == photo);
      EXPECT_TRUE(ReadAll(bitmap) == bitmapBytes);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    Restart();
  }
}

TEST_F(NoSecondNamesTest, PhotographsAddedWithCopyingAreCopiedOrSayWhyNot) {
  for (const TFileSystem& system : kFileSystems) {
    SCOPED_TRACE(system.name);
    Run([&](TMainForm& form) {
      saveName = Shown(c3 / "base.vwk");
      form.ExecCommand(101);
      ASSERT_EQ(project->FileName(), saveName);
      images = {Shown(p0 / "foto.jpg")};
      answer = TPrjAnswer::kYes;  // copied into the project's folder
      const TNoSecondNames stick(system.exclusiveRenames);
      // A folder that refuses the copy: the photograph is not taken from
      // its outside place instead.
      {
        const TWriteRefused refused(TRefusal::kReadOnlyFolder, c3);
        errors.clear();
        form.ExecCommand(302);
      }
      EXPECT_EQ(SourceNodes(), 0);
      ASSERT_EQ(errors.size(), 1);
      EXPECT_EQ(errors[0], FormatMsg(msg::m6295, Text(u"foto.jpg"), Text(Shown(c3))) + '\n' +
                               FormatMsg(msg::m6158, Text(Shown(c3))) + '\n' + GetMsg(msg::m6296));
      EXPECT_FALSE(fs::exists(c3 / "foto.jpg"));
      errors.clear();
      EXPECT_TRUE(form.ExecCommand(302));
      EXPECT_GT(stick.Refused(), 0);
      ASSERT_EQ(SourceNodes(), 1);
      EXPECT_EQ(ImageFileName(Source().get()), c3 / "foto.jpg");
      EXPECT_TRUE(ReadAll(c3 / "foto.jpg") == ReadAll(p0 / "foto.jpg"));
      EXPECT_TRUE(NoTemporaries(c3));
      ASSERT_TRUE(project->DoCmd_Save());
      ReopenC3(form);
      EXPECT_EQ(ImageFileName(Source().get()), c3 / "foto.jpg");
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    fs::remove_all(c3);
    fs::create_directories(c3);
  }
}

// An image read from its earlier place, copied into the project's folder
// before a turn writes it.
TEST_F(NoSecondNamesTest, APhotographAtItsEarlierPlaceIsCopiedBeforeItIsTurned) {
  for (const TFileSystem& system : kFileSystems) {
    SCOPED_TRACE(system.name);
    Run([&](TMainForm& form) {
      MakeP0(form);
      const std::string photo = ReadAll(p0 / "foto.jpg");
      fs::copy_file(p0 / "base.vwk", c3 / "base.vwk", fs::copy_options::overwrite_existing);
      OpenC3(form);
      ASSERT_EQ(ImageFileName(Source().get()), p0 / "foto.jpg");
      answer = TPrjAnswer::kYes;
      const TNoSecondNames stick(system.exclusiveRenames);
      {
        const TWriteRefused refused(TRefusal::kReadOnlyFolder, c3);
        EXPECT_FALSE(MayWriteImageFile(Source().get()));
      }
      ASSERT_EQ(errors.size(), 1);
      EXPECT_EQ(errors[0], FormatMsg(msg::m6264, Text(Shown(c3))) + '\n' +
                               FormatMsg(msg::m6158, Text(Shown(c3))));
      EXPECT_EQ(ImageFileName(Source().get()), p0 / "foto.jpg");
      errors.clear();
      EXPECT_TRUE(MayWriteImageFile(Source().get()));
      EXPECT_GT(stick.Refused(), 0);
      EXPECT_EQ(ImageFileName(Source().get()), c3 / "foto.jpg");
      EXPECT_TRUE(ReadAll(c3 / "foto.jpg") == photo);
      EXPECT_TRUE(ReadAll(p0 / "foto.jpg") == photo);
      EXPECT_TRUE(NoTemporaries(c3));
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    for (const fs::path& f : {p0 / "base.vwk", p0 / "base.vwk.bak"}) fs::remove(f);
    fs::remove_all(c3);
    fs::create_directories(c3);
  }
}

// The stick taken out and put in again: every file the same name, bytes
// and time, under a new inode number.
void NumberAnew(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    const fs::path copy = folder / "remounted";
    fs::copy_file(e.path(), copy);
    fs::last_write_time(copy, fs::last_write_time(e.path()));
    fs::rename(copy, e.path());
  }
}

// A rectification killed before its bitmap was written leaves, on a stick,
// the bitmap's empty name as a file of its own and the hidden file naming
// it. Put in again, the stick numbers its files anew: the next open still
// takes both, by the program's record, and the user's files named alike
// stay.
TEST_F(NoSecondNamesTest, AKilledRectificationsNameGoesAfterTheStickIsPutInAgain) {
  Run([&](TMainForm& form) {
    MakeP0(form);
    fs::path name;
    {
      const TNoSecondNames stick;
      name = InAKilledProcess([&] { return (new TBitmapName(p0, "foto_R"))->Path().string(); });
    }
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(fs::exists(name));
    ASSERT_EQ(fs::file_size(name), 0u);
    const char* const theirs[] = {"foto_RAb12Cd.bmp", ".velumo-name-Xy98Zw"};
    for (const char* n : theirs) std::ofstream(p0 / n).close();
    std::ofstream(p0 / ".velumo-name-Ab12Cd") << "my notes";
    NumberAnew(p0);
    openName = Shown(p0 / "base.vwk");
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
    EXPECT_FALSE(fs::exists(name));
    for (const char* n : theirs) EXPECT_TRUE(fs::exists(p0 / n)) << n;
    EXPECT_EQ(ReadAll(p0 / ".velumo-name-Ab12Cd"), "my notes");
    for (const auto& e : fs::directory_iterator(p0)) {
      const std::string n = e.path().filename().string();
      EXPECT_TRUE(!n.starts_with(".velumo-name-") || n == ".velumo-name-Xy98Zw" ||
                  n == ".velumo-name-Ab12Cd")
          << n;
    }
    form.ExecCommand(115);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
}  // namespace velumo::testing
