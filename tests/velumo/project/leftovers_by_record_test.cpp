// What a killed program made beside a project goes by the program's record
// of its files, noted before each file is made: a whole work file of a
// save killed at its rename, found again after the file system was
// mounted anew, and a computed bitmap written before its program noted it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fondix/made_files.h"
#include "platform/varix/save_files.h"
#include "project_form_fixture.h"
#include "support/made_files.h"

namespace velumo::testing {
namespace {

// The file under its name as a file system mounted again shows it: the
// same bytes and times under a new number.
void MountedAgain(const fs::path& file) {
  const fs::path copy = file.string() + ".copy";
  fs::copy_file(file, copy);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  fs::rename(copy, file);
}

class LeftoversByRecordTest : public ProjectFormTest {
 protected:
  // A project of the photograph beside it, saved and closed.
  void SavedAndClosed(TMainForm& form) {
    const fs::path photo = work.Path() / "foto.jpg";
    fs::copy_file(Sample(), photo, fs::copy_options::overwrite_existing);
    images = {QString::fromStdString(photo.string())};
    form.ExecCommand(101);
    form.ExecCommand(302);
    EXPECT_TRUE(project->DoCmd_Save());
    form.ExecCommand(115);
  }
  void Reopen(TMainForm& form) {
    openName = saveName;
    form.ExecCommand(102);
    ASSERT_TRUE(project->ProjectOpen());
  }
};

// Recipe: a save killed at the rename of its whole temporary (a work file
// and its backup copy), the stick plugged in again, the project opened:
// both go. A file of the user's named as such a temporary stays.
TEST_F(LeftoversByRecordTest, WholeTemporariesOfASaveKilledAtItsRenameGo) {
  const fs::path w = work.Path();
  const fs::path file = w / "facciata.vwk";
  Run([&](TMainForm& form) {
    SavedAndClosed(form);
    const std::string bytes = ReadAll(file);
    const fs::path theirs = w / "facciata.vwk.velumo-MTAbQi.tmp";
    std::ofstream(theirs, std::ios::binary) << bytes;
    const std::string made = InAKilledProcess([&] {
      std::string names;
      for (int i = 0; i < 2; ++i) {
        auto* temp = new Varix::TSaveTempFile(file, file);
        (void)!::write(temp->Fd(), bytes.data(), bytes.size());
        ::fsync(temp->Fd());
        // Killed in the rename: the name stays the temporary's.
        if (temp->RenameOver(w / "gone" / "facciata.vwk")) return std::string();
        names += temp->Path().filename().string() + '\n';
      }
      return names;
    });
    std::vector<fs::path> temps;
    for (std::size_t at = 0, end; (end = made.find('\n', at)) != std::string::npos; at = end + 1)
      temps.push_back(w / made.substr(at, end - at));
    ASSERT_EQ(temps.size(), 2u);
    for (const fs::path& temp : temps) {
      ASSERT_TRUE(ReadAll(temp) == bytes);
      MountedAgain(temp);
    }
    Reopen(form);
    for (const fs::path& temp : temps) EXPECT_FALSE(fs::exists(temp)) << temp;
    EXPECT_TRUE(ReadAll(theirs) == bytes) << "the user's file stays";
    form.ExecCommand(115);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Recipe: a program noted a computed bitmap before writing it and was
// killed once it was written, before a save: the bitmap goes at the next
// open; a bitmap of the user's of the same shape stays.
TEST_F(LeftoversByRecordTest, AComputedBitmapNotedBeforeItWasWrittenGoes) {
  const fs::path w = work.Path();
  const fs::path file = w / "facciata.vwk";
  Run([&](TMainForm& form) {
    SavedAndClosed(form);
    const fs::path bitmap = w / "facade_RLIFPhQ.bmp", theirs = w / "facade_RAbCdEf.bmp";
    const std::string bmp = "BM" + std::string(60, '\0');
    std::ofstream(theirs, std::ios::binary) << bmp;
    InAKilledProcess([&] {
      Fondix::AnnounceMadeFile(Fondix::TMadeKind::kComputed, bitmap, file);
      std::ofstream(bitmap, std::ios::binary) << bmp;
      return std::string();
    });
    ASSERT_TRUE(fs::exists(bitmap));
    Reopen(form);
    EXPECT_FALSE(fs::exists(bitmap));
    EXPECT_TRUE(ReadAll(theirs) == bmp);
    form.ExecCommand(115);
  });
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

}  // namespace
}  // namespace velumo::testing
