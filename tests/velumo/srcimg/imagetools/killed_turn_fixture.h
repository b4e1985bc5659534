#pragma once
// A kept turn of the photograph killed at a chosen step, what the user does
// to the photograph after it, and the project opened again.
#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/imagewin/kept_image_file.h"
#include "velumo/srcimg/source_image_geometry.h"
#include "velumolib/project/project.h"

namespace velumo::harness::imagetools {

constexpr int kKilledW = 400, kKilledH = 300;

inline void WriteBytes(const std::filesystem::path& file, const QByteArray& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.constData(), bytes.size());
}

// The first plumb line's first point as the work file stores it.
inline T_POINT2D StoredLineStart(const std::filesystem::path& workFile) {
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
inline std::vector<std::string> KeptLeftovers(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".velumo-keep-"))
      out.push_back(e.path().filename().string());
  return out;
}

// A new project of the picture with a plumb line from a to b, saved; the
// photograph's id.
inline std::uint32_t SavedWithPlumbLine(TSession& s, const std::filesystem::path& picture,
                                        T_POINT2D a, T_POINT2D b) {
  const std::uint32_t id = s.NewProjectWithImage(picture);
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  EXPECT_EQ(s.Project().GetProject()->GetSourceImageByID(id, &raw), 0u);
  const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  if (image) AddPlumbLine(image.get(), a, b);
  EXPECT_TRUE(s.Project().DoCmd_Save());
  return id;
}

// A plumb line from (10, 20) to (10, 80) on the 400 x 300 grid, after a
// clockwise turn.
inline const T_POINT2D kLineBefore{10, 20}, kLineTurned{20, 390};

class KilledTurnTest : public SessionTest {
 protected:
  // The project of the grid picture with a plumb line, saved; its window.
  TSourceImageForm* Saved(TSession& s, const std::string& name = "grid.png") {
    picture = s.WriteGridPicture({kKilledW, kKilledH, 50}, name);
    return s.OpenSourceFromTree(SavedWithPlumbLine(s, picture, {10, 20}, {10, 80}));
  }
  // A clockwise turn kept, the program killed after `step`.
  static void TurnKilledAfter(TSession& s, TKeepStep step) {
    const TKeepStop previous = InstallKeepStop([step](TKeepStep at) { return at == step; });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    EXPECT_TRUE(s.Command(kCmdRotate90CW));
    InstallKeepStop(previous);
  }
  static void Reopen(TSession& s, const std::filesystem::path& workFile) {
    ASSERT_TRUE(s.Project().CloseDiscarding());
    ASSERT_TRUE(s.Project().DoCmd_Open(QString::fromStdString(workFile.string()), -1));
  }
  std::filesystem::path WorkFile() const { return saveName.toStdString(); }
  // The work folder's files copied into `folder` without its hidden ones
  // (cp nd/* nd1/): the work file's copy.
  std::filesystem::path CopiedWithoutHiddenFiles(TSession& s, const std::string& folder) const {
    const std::filesystem::path copy = s.WorkFolder() / folder;
    std::filesystem::create_directories(copy);
    for (const auto& e : std::filesystem::directory_iterator(s.WorkFolder()))
      if (e.is_regular_file() && !e.path().filename().string().starts_with("."))
        std::filesystem::copy_file(e.path(), copy / e.path().filename());
    return copy / WorkFile().filename();
  }
  static QString Path(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
  }

  std::filesystem::path picture;
};

}  // namespace velumo::harness::imagetools
