// A kept turn of the photograph killed at a chosen step, then the user's own
// doing to the photograph, then the project opened again: the photograph's
// old file kept aside is put back only over what the program wrote, or
// where the photograph is missing or unreadable; the user's own change
// stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/imagewin/kept_image_file.h"
#include "velumo/srcimg/source_image_geometry.h"
#include "velumolib/project/project.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 400, kH = 300;

void WriteBytes(const fs::path& file, const QByteArray& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.constData(), bytes.size());
}

// The first plumb line's first point as the work file stores it.
T_POINT2D StoredLineStart(const fs::path& workFile) {
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(nullptr));
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (project->LoadFromFile(workFile.u16string().c_str(), nullptr) != 0 ||
      project->GetSourceImage(0, &raw) != 0 || !raw) {
    ADD_FAILURE() << "cannot read " << workFile;
    return {};
  }
  const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  return ReadObjects(image.get()).linePoints.at(0);
}

// The names the program's kept change uses, left in the folder.
std::vector<std::string> KeptLeftovers(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".velumo-"))
      out.push_back(e.path().filename().string());
  return out;
}

// What the user does to the photograph after the kill.
enum class TUser { kNothing, kEditInPlace, kEditByRename, kRemove, kCut };
// What the photograph holds at the end.
enum class TPhoto { kOriginal, kTurned, kUsers };

class KilledTurnTest : public SessionTest {
 protected:
  // The project of the grid picture with a plumb line, saved; its window.
  TSourceImageForm* Saved(TSession& s) {
    picture = s.WriteGridPicture({kW, kH, 50}, "grid.png");
    const std::uint32_t id = s.NewProjectWithImage(picture);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    EXPECT_EQ(s.Project().GetProject()->GetSourceImageByID(id, &raw), 0u);
    const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    AddPlumbLine(image.get(), {10, 20}, {10, 80});
    EXPECT_TRUE(s.Project().DoCmd_Save());
    return s.OpenSourceFromTree(id);
  }
  // A clockwise turn kept, the program killed after `step`.
  static void TurnKilledAfter(TSession& s, TKeepStep step) {
    const TKeepStop previous = InstallKeepStop([step](TKeepStep at) { return at == step; });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    InstallKeepStop(previous);
  }
  // The user's own picture, written as an editor in place or through a
  // temporary and a rename.
  void UserEdits(TSession& s, TUser user) {
    users = FileBytes(s.WriteGridPicture({kH, kW, 20}, "users.png"));
    fs::remove(s.WorkFolder() / "users.png");
    if (user == TUser::kEditInPlace) WriteBytes(picture, users);
    if (user == TUser::kEditByRename) {
      WriteBytes(picture.string() + ".edit", users);
      fs::rename(picture.string() + ".edit", picture);
    }
    if (user == TUser::kRemove) fs::remove(picture);
    if (user == TUser::kCut) fs::resize_file(picture, fs::file_size(picture) / 2);
  }
  void Reopen(TSession& s, const fs::path& workFile) {
    ASSERT_TRUE(s.Project().CloseDiscarding());
    ASSERT_TRUE(s.Project().DoCmd_Open(QString::fromStdString(workFile.string()), -1));
  }
  fs::path picture;
  QByteArray users;
};

TEST_F(KilledTurnTest, TheOldFileGoesBackOnlyOverTheProgramsOwnFile) {
  struct Case {
    const char* name;
    TKeepStep killedAfter;
    TUser user;
    TPhoto photo;
    bool turnedLine;  // the work file holds the turned plumb line
    bool keptForUser;
  };
  const T_POINT2D original{10, 20}, turned{20, 390};
  const Case cases[] = {
      // Killed after the work file is in place; then the user brightens
      // the photograph in place.
      {"saved, then edited in place", TKeepStep::kSaved, TUser::kEditInPlace, TPhoto::kUsers, true,
       false},
      // Killed while the turned image was written; then the user's editor
      // saves through a temporary and a rename.
      {"killed while written, edited by rename", TKeepStep::kAside, TUser::kEditByRename,
       TPhoto::kUsers, false, false},
      {"written, not in place, edited by rename", TKeepStep::kRecorded, TUser::kEditByRename,
       TPhoto::kUsers, false, false},
      {"saved, then edited by rename", TKeepStep::kSaved, TUser::kEditByRename, TPhoto::kUsers,
       true, false},
      // The program's own file, the work file not saved after it.
      {"in place, not saved", TKeepStep::kInPlace, TUser::kNothing, TPhoto::kOriginal, false,
       false},
      {"in place and saved", TKeepStep::kSaved, TUser::kNothing, TPhoto::kTurned, true, false},
      {"in place, then cut short", TKeepStep::kInPlace, TUser::kCut, TPhoto::kOriginal, false,
       false},
      {"in place, then removed", TKeepStep::kInPlace, TUser::kRemove, TPhoto::kOriginal, false,
       false},
      {"written, then removed", TKeepStep::kRecorded, TUser::kRemove, TPhoto::kOriginal, false,
       false},
      // The user changed the program's file before the project recorded
      // it: neither file is the right one, both stay, and the user is told.
      {"in place, not saved, edited in place", TKeepStep::kInPlace, TUser::kEditInPlace,
       TPhoto::kUsers, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = Saved(s);
      ASSERT_NE(form, nullptr);
      const fs::path workFile = saveName.toStdString();
      const QByteArray before = FileBytes(picture);
      TurnKilledAfter(s, c.killedAfter);
      const QByteArray afterKill = FileBytes(picture);
      UserEdits(s, c.user);
      const qsizetype messages = s.ProjectMessages().size();
      Reopen(s, workFile);
      const QByteArray expected = c.photo == TPhoto::kUsers    ? users
                                  : c.photo == TPhoto::kTurned ? afterKill
                                                               : before;
      EXPECT_TRUE(FileBytes(picture) == expected);
      const T_POINT2D line = StoredLineStart(workFile);
      EXPECT_NEAR(line.x, c.turnedLine ? turned.x : original.x, 1e-9);
      EXPECT_NEAR(line.y, c.turnedLine ? turned.y : original.y, 1e-9);
      EXPECT_TRUE(KeptLeftovers(picture.parent_path()).empty());
      const fs::path kept = picture.parent_path() / "grid-kept.png";
      EXPECT_EQ(fs::exists(kept), c.keptForUser);
      const QStringList told = s.ProjectMessages().mid(messages);
      if (c.keptForUser) {
        EXPECT_TRUE(FileBytes(kept) == before);
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_EQ(told[0], FormatMsg(msg::m6214, Text(QString::fromStdString(picture.string())),
                                     Text(QString("grid-kept.png"))));
      } else {
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
      }
      ASSERT_TRUE(s.Project().CloseDiscarding());
    });
    fs::remove_all(work.Path());
    fs::create_directories(work.Path());
  }
}

// The project folder copied whole right after a kill that followed the
// save, the photograph then removed from the copy: the copy's own old file
// is put back and read, not the photograph of the same name at the folder
// the copy came from.
TEST_F(KilledTurnTest, AMissingPhotographIsPutBackBeforeItsEarlierPlaceIsRead) {
  RunSession([&](TSession& s) {
    TSourceImageForm* form = Saved(s);
    ASSERT_NE(form, nullptr);
    const QByteArray before = FileBytes(picture);
    TurnKilledAfter(s, TKeepStep::kSaved);
    ASSERT_TRUE(s.Project().CloseDiscarding());
    const fs::path copy = s.WorkFolder() / "copia";
    fs::create_directories(copy);
    for (const auto& e : fs::directory_iterator(s.WorkFolder()))
      if (e.is_regular_file()) fs::copy_file(e.path(), copy / e.path().filename());
    const QByteArray theirs = FileBytes(picture);
    fs::remove(copy / "grid.png");
    const fs::path workFile = copy / fs::path(saveName.toStdString()).filename();
    ASSERT_TRUE(s.Project().DoCmd_Open(QString::fromStdString(workFile.string()), -1));
    EXPECT_TRUE(FileBytes(copy / "grid.png") == before);
    EXPECT_TRUE(FileBytes(picture) == theirs) << "the other project's photograph is left alone";
    EXPECT_TRUE(KeptLeftovers(copy).empty());
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(s.Project().GetProject()->GetSourceImage(0, &raw), 0u);
    const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    EXPECT_EQ(ImageFileName(image.get()), copy / "grid.png");
    ASSERT_TRUE(s.Project().CloseDiscarding());
  });
}

}  // namespace
}  // namespace velumo::harness::imagetools
