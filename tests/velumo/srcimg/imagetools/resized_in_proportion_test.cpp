// A photograph whose file changed size while keeping the proportions its
// thumbnail shows, or by a few pixels: a crop killed after the cropped file
// took its place, the folder copied without its hidden files, or another
// program's resize or crop. Its optical axis, set at the middle of the
// picture the project's objects lie on, and objects beyond the new edge
// tell; the user is told at the open, before its window shows the objects
// and before Ctrl+S writes them over it. A moved axis, a crop the program
// kept and objects a kept crop left beyond the edge tell nothing.
#include <QStringList>
#include <QTest>
#include <QWindow>
#include <filesystem>

#include "tests/velumo/srcimg/imagetools/killed_turn_fixture.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;

class ResizedInProportionTest : public KilledTurnTest {
 protected:
  std::uint32_t FirstSourceId(TSession& s) {
    std::uint32_t id = 0;
    EXPECT_EQ(s.Project().GetProject()->GetSourceImageID(0, &id), 0u);
    return id;
  }
  VelumoLib::IVelumoSrcImage* Source(TSession& s) {
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    EXPECT_EQ(s.Project().GetProject()->GetSourceImage(0, &raw), 0u);
    image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    return image.get();
  }
  // The project opened again from `work`; what it said at the open.
  QString OpenedSaying(TSession& s, const fs::path& work) {
    const qsizetype said = s.ProjectMessages().size();
    EXPECT_TRUE(s.Project().DoCmd_Open(Path(work), -1));
    return s.ProjectMessages().mid(said).join('\n');
  }
  // The photograph named as `named` at the open, when its window would
  // open (No keeps it closed) and at Ctrl+S (No keeps the work file).
  void ExpectNamedEverywhere(TSession& s, const fs::path& work, const QString& named) {
    const QString atOpen = OpenedSaying(s, work);
    EXPECT_TRUE(atOpen.contains(named + "\n\n" + GetMsg(msg::m6383))) << atOpen.toStdString();
    const std::uint32_t id = FirstSourceId(s);
    qsizetype said = s.ProjectMessages().size();
    yesNoCancel = TPrjAnswer::kNo;
    s.OpenSourceFromTree(id);
    EXPECT_EQ(s.Project().GetSrcImageForm(id), nullptr);
    QStringList asked = s.ProjectMessages().mid(said);
    ASSERT_EQ(asked.size(), 1) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked[0].startsWith(named + "\n\n")) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(GetMsg(msg::m6385)));
    // Yes opens it; the plumb line moved and Ctrl+S asks first.
    yesNoCancel = TPrjAnswer::kYes;
    TSourceImageForm* form = s.OpenSourceFromTree(id);
    ASSERT_NE(form, nullptr);
    AddPlumbLine(form->SourceImage(), {30, 40}, {30, 90});
    const QByteArray before = FileBytes(work);
    said = s.ProjectMessages().size();
    yesNoCancel = TPrjAnswer::kNo;
    QTest::keyClick(s.Main().windowHandle(), Qt::Key_S, Qt::ControlModifier);
    s.Settle();
    asked = s.ProjectMessages().mid(said);
    ASSERT_EQ(asked.size(), 1) << asked.join('\n').toStdString();
    EXPECT_TRUE(asked[0].startsWith(named + '\n')) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].endsWith(GetMsg(msg::m6386)));
    EXPECT_TRUE(FileBytes(work) == before);
    ASSERT_TRUE(s.Project().CloseDiscarding());
  }
  QString ByAxis(const fs::path& file, int w, int h) const {
    return FormatMsg(msg::m6389, Text(QString::fromStdString(file.string())), w, h, kKilledW,
                     kKilledH);
  }

  Fondix::StdRef<VelumoLib::IVelumoSrcImage> image;
};

// Recipe: a crop from 400 x 300 to 200 x 150 (the same 4:3) killed after
// the cropped file took its place, the folder copied without its hidden
// files, the copy opened.
TEST_F(ResizedInProportionTest, AKilledCropKeepingTheProportionsIsNamed) {
  RunSession([&](TSession& s) {
    TSourceImageForm* form = Saved(s);
    ASSERT_NE(form, nullptr);
    const TKeepStop previous =
        InstallKeepStop([](TKeepStep at) { return at == TKeepStep::kInPlace; });
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
    CropImageToRect(*form, {100, 75, 300, 225});
    InstallKeepStop(previous);
    ASSERT_TRUE(s.Project().CloseDiscarding());
    const fs::path copied = CopiedWithoutHiddenFiles(s, "copia");
    const fs::path copy = copied.parent_path();
    ASSERT_NEAR(StoredLineStart(copied).x, kLineBefore.x, 1e-9) << "the project is uncropped";
    ExpectNamedEverywhere(s, copied, ByAxis(copy / "grid.png", 200, 150));
  });
}

// Recipe: another program resized the photograph or cut a few pixels off
// it, and the project is opened.
TEST_F(ResizedInProportionTest, AnotherProgramsResizeOrSmallCropIsNamed) {
  const TGridPicture cases[] = {{200, 150, 25}, {400, 296, 50}, {396, 300, 50}};
  RunSession([&](TSession& s) {
    int n = 0;
    for (const TGridPicture& now : cases) {
      SCOPED_TRACE(std::to_string(now.width) + " x " + std::to_string(now.height));
      const std::string name = "case" + std::to_string(++n);
      saveName = QString::fromStdString((s.WorkFolder() / (name + ".vwk")).string());
      ASSERT_NE(Saved(s, name + ".png"), nullptr);
      ASSERT_TRUE(s.Project().CloseDiscarding());
      s.WriteGridPicture(now, picture.filename().string());
      ExpectNamedEverywhere(s, WorkFile(), ByAxis(picture, now.width, now.height));
    }
  });
}

// A plumb line beyond the new edge is named even where the user moved the
// axis off the middle.
TEST_F(ResizedInProportionTest, ObjectsBeyondTheEdgeAreNamed) {
  RunSession([&](TSession& s) {
    ASSERT_NE(Saved(s), nullptr);
    const T_POINT2D moved{190.25, 160.75};
    ASSERT_EQ(Source(s)->SetOpticalAxis(&moved), 0u);
    AddPlumbLine(Source(s), {398, 20}, {398, 280});
    ASSERT_TRUE(s.Project().DoCmd_Save());
    ASSERT_TRUE(s.Project().CloseDiscarding());
    s.WriteGridPicture({396, 300, 50}, picture.filename().string());
    ExpectNamedEverywhere(
        s, WorkFile(),
        FormatMsg(msg::m6390, Text(QString::fromStdString(picture.string())), 396, 300, 398, 20));
  });
}

// What tells nothing: an axis the user moved near the middle (on the
// picture's diagonal, and off it), a crop the program kept, to the same
// proportions or a few pixels, that left the axis and a plumb line where
// they were, beyond the new edge. Opened again, nothing is said and Ctrl+S
// saves without a question.
TEST_F(ResizedInProportionTest, AMovedAxisOrAKeptCropIsNotNamed) {
  struct TCase {
    T_POINT2D axis;
    Imarex::TPixelRect crop;  // empty: none
  };
  const TCase cases[] = {
      {{204, 153}, {}},
      {{201, 150}, {}},
      {{200, 150}, {0, 0, 200, 150}},
      {{200, 150}, {0, 4, 400, 300}},
      {{200, 150}, {0, 0, 396, 300}},
  };
  RunSession([&](TSession& s) {
    int n = 0;
    for (const TCase& c : cases) {
      SCOPED_TRACE(n);
      const std::string name = "case" + std::to_string(++n);
      saveName = QString::fromStdString((s.WorkFolder() / (name + ".vwk")).string());
      TSourceImageForm* form = Saved(s, name + ".png");
      ASSERT_NE(form, nullptr);
      ASSERT_EQ(Source(s)->SetOpticalAxis(&c.axis), 0u);
      AddPlumbLine(Source(s), {398, 20}, {398, 280});
      if (!c.crop.Empty()) {
        s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6205));
        ASSERT_EQ(CropImageToRect(*form, c.crop), TGeometryOutcome::kKept);
      }
      ASSERT_TRUE(s.Project().DoCmd_Save());
      ASSERT_TRUE(s.Project().CloseDiscarding());
      const qsizetype said = s.ProjectMessages().size();
      EXPECT_EQ(OpenedSaying(s, WorkFile()), QString());
      ASSERT_NE(s.OpenSourceFromTree(FirstSourceId(s)), nullptr);
      AddPlumbLine(Source(s), {30, 40}, {30, 90});
      QTest::keyClick(s.Main().windowHandle(), Qt::Key_S, Qt::ControlModifier);
      s.Settle();
      EXPECT_EQ(s.ProjectMessages().mid(said), QStringList());
      EXPECT_FALSE(s.Project().Modified());
      ASSERT_TRUE(s.Project().CloseDiscarding());
    }
  });
}

}  // namespace
}  // namespace velumo::harness::imagetools
