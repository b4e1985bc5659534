// A photograph another program changed since its window read it is never
// written over by a turn or a crop: the change is found before anything is
// written, at the start, after the questions, as the file is kept aside
// and before the new file takes its place; the user sees the file as it is
// now, or keeps a copy of it and turns it. A turn that fails in any way
// leaves the window, its objects and the file as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "support/colour_picture.h"
#include "tests/velumo/srcimg/imagetools/killed_turn_fixture.h"
#include "velumo/imagewin/image_geometry_change.h"

namespace velumo::harness::imagetools {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Another program writes its picture over the file in place, or puts it
// in the file's place under a name of its own.
void OtherProgramWrites(const fs::path& file, const Bytes& bytes, bool byRename) {
  const fs::path to = byRename ? file.parent_path() / "other.tmp" : file;
  std::ofstream(to, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (byRename) fs::rename(to, file);
}

// The same point, but for the rounding of a turn there and back.
bool Same(const T_POINT2D& a, const T_POINT2D& b) {
  return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6;
}

QSize Shown(TSourceImageForm& form) {
  std::uint32_t w = 0, h = 0;
  form.Image()->GetSize(&w, &h);
  return QSize(int(w), int(h));
}

// When the other program writes.
enum class TMoment {
  kBeforeTheCommand,  // between the window's read and the turn
  kAtTheQuestion,     // while the turned picture is shown and asked about
  kAsKeptAside,       // as the old file is kept aside
  kBeforeItsPlace,    // as the new file is written beside it
};

struct TChangeCase {
  const char* name;
  int format;
  TMoment moment;
  bool byRename;
};

void PrintTo(const TChangeCase& c, std::ostream* os) {
  *os << c.name;
}

class ChangedOnDiskTest : public KilledTurnTest, public ::testing::WithParamInterface<TChangeCase> {
 protected:
  // The picture of the format with a plumb line, saved; its window.
  TSourceImageForm* Photograph(TSession& s, int format, const std::string& name) {
    picture = s.WorkFolder() / name;
    const Bytes bytes = velumo::testing::ColourPicture(format, 64, 48);
    OtherProgramWrites(picture, bytes, false);
    return s.OpenSourceFromTree(SavedWithPlumbLine(s, picture, {10, 20}, {10, 40}));
  }
  static std::string Extension(int format) {
    return format == Imarex::kImgFormatJpeg   ? ".jpg"
           : format == Imarex::kImgFormatTiff ? ".tif"
                                              : ".png";
  }
};

// The other program's picture stays as it wrote it, nothing is kept aside
// or left, and the window and its plumb line are as they were; the user is
// told, naming the photograph, and cancels.
TEST_P(ChangedOnDiskTest, TheOtherProgramsFileIsNeverWrittenOver) {
  const TChangeCase& c = GetParam();
  RunSession([&](TSession& s) {
    TSourceImageForm* form = Photograph(s, c.format, "facade" + Extension(c.format));
    ASSERT_NE(form, nullptr);
    const Bytes other = velumo::testing::ColourPicture(c.format, 60, 40);
    const auto write = [&] { OtherProgramWrites(picture, other, c.byRename); };
    if (c.moment == TMoment::kBeforeTheCommand) write();
    const TKeepStop previous = InstallKeepStop([&](TKeepStep at) {
      if ((at == TKeepStep::kAside && c.moment == TMoment::kAsKeptAside) ||
          (at == TKeepStep::kRecorded && c.moment == TMoment::kBeforeItsPlace))
        write();
      return false;
    });
    const auto boxes = TMsgBox::Install(nullptr);
    TMsgBox::Install([&](const QString& text, TMsgIcon icon, TMsgButtons buttons) {
      if (c.moment == TMoment::kAtTheQuestion && text.contains(GetMsg(msg::m6211))) write();
      return boxes(text, icon, buttons);
    });
    if (c.moment != TMoment::kBeforeTheCommand) s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
    s.ExpectBox(TMsgAnswer::kCancel,
                FormatMsg(msg::m6340, Text(QString::fromStdString(picture.string()))));
    s.Command(kCmdRotate90CW);
    TMsgBox::Install(boxes);
    InstallKeepStop(previous);
    EXPECT_TRUE(ReadAll(picture) == other);
    EXPECT_EQ(Shown(*form), QSize(64, 48));
    EXPECT_TRUE(Same(ReadObjects(form->SourceImage()).linePoints.at(0), {10, 20}));
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
    EXPECT_FALSE(fs::exists(s.WorkFolder() / ("facade-kept" + Extension(c.format))));
    // Nothing of the turn was saved either.
    EXPECT_TRUE(Same(StoredLineStart(WorkFile()), {10, 20}));
  });
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ChangedOnDiskTest,
    ::testing::Values(
        TChangeCase{"PngDrawnOnBeforeTheTurn", Imarex::kImgFormatPng, TMoment::kBeforeTheCommand,
                    false},
        TChangeCase{"JpegReplacedBeforeTheTurn", Imarex::kImgFormatJpeg, TMoment::kBeforeTheCommand,
                    true},
        TChangeCase{"JpegWrittenAtTheQuestion", Imarex::kImgFormatJpeg, TMoment::kAtTheQuestion,
                    false},
        TChangeCase{"TiffWrittenAtTheQuestion", Imarex::kImgFormatTiff, TMoment::kAtTheQuestion,
                    false},
        TChangeCase{"PngReplacedAsKeptAside", Imarex::kImgFormatPng, TMoment::kAsKeptAside, true},
        TChangeCase{"JpegWrittenAsKeptAside", Imarex::kImgFormatJpeg, TMoment::kAsKeptAside, false},
        TChangeCase{"TiffReplacedBeforeItsPlace", Imarex::kImgFormatTiff, TMoment::kBeforeItsPlace,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// Yes shows the file as it is now and turns nothing; No keeps a copy of it
// beside and turns it, made from its own bytes.
TEST_F(ChangedOnDiskTest, TheUserSeesTheOtherFileOrKeepsACopyAndTurnsIt) {
  for (const bool turnIt : {false, true}) {
    SCOPED_TRACE(turnIt ? "kept and turned" : "shown");
    RunSession([&](TSession& s) {
      TSourceImageForm* form = Photograph(s, Imarex::kImgFormatPng, "facade.png");
      ASSERT_NE(form, nullptr);
      const Bytes other = velumo::testing::ColourPicture(Imarex::kImgFormatPng, 60, 40);
      OtherProgramWrites(picture, other, false);
      s.ExpectBox(turnIt ? TMsgAnswer::kNo : TMsgAnswer::kYes,
                  FormatMsg(msg::m6340, Text(QString::fromStdString(picture.string()))));
      if (turnIt) {
        s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m6349, Text(QString("facade-kept.png"))));
        s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      }
      s.Command(kCmdRotate90CW);
      EXPECT_EQ(Shown(*form), turnIt ? QSize(40, 60) : QSize(60, 40));
      if (turnIt) {
        EXPECT_TRUE(ReadAll(s.WorkFolder() / "facade-kept.png") == other);
        QImage turned;
        ASSERT_TRUE(turned.load(QString::fromStdString(picture.string())));
        EXPECT_EQ(turned.size(), QSize(40, 60));
        QImage before;
        before.loadFromData(other.data(), int(other.size()));
        EXPECT_EQ(
            turned.convertToFormat(QImage::Format_RGB888),
            before.transformed(QTransform().rotate(90)).convertToFormat(QImage::Format_RGB888));
      } else {
        EXPECT_TRUE(ReadAll(picture) == other);
        EXPECT_FALSE(fs::exists(s.WorkFolder() / "facade-kept.png"));
      }
    });
  }
}

// Another copy of the program saved the project since this window read it:
// the turn is refused before anything is written, naming the photograph.
TEST_F(ChangedOnDiskTest, AProjectAnotherCopySavedStopsTheTurnBeforeAnyWrite) {
  RunSession([&](TSession& s) {
    TSourceImageForm* form = Photograph(s, Imarex::kImgFormatJpeg, "facade.jpg");
    ASSERT_NE(form, nullptr);
    const Bytes before = ReadAll(picture);
    const Bytes work = ReadAll(WorkFile());
    OtherProgramWrites(WorkFile(), Bytes(work.begin(), work.end() - 1), false);
    OtherProgramWrites(WorkFile(), work, false);
    fs::last_write_time(WorkFile(), fs::last_write_time(WorkFile()) + std::chrono::hours(1));
    s.ExpectBox(TMsgAnswer::kOk,
                FormatMsg(msg::m6346, Text(QString::fromStdString(WorkFile().filename().string())),
                          Text(QString::fromStdString(picture.string()))));
    s.Command(kCmdRotate90CW);
    EXPECT_TRUE(ReadAll(picture) == before);
    EXPECT_EQ(Shown(*form), QSize(64, 48));
    EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
  });
}

// A failure thrown while the turn is kept (memory that runs out) puts the
// window and its plumb line back and leaves the file; a save then writes
// the line where it was.
TEST_F(ChangedOnDiskTest, AThrownFailureLeavesWindowMarksAndFileAsTheyWere) {
  const struct {
    const char* name;
    std::function<void()> fail;
  } rows[] = {{"no memory", [] { throw std::bad_alloc(); }},
              {"another failure", [] { throw std::runtime_error("disk on fire"); }}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = Photograph(s, Imarex::kImgFormatPng, "facade.png");
      ASSERT_NE(form, nullptr);
      const Bytes before = ReadAll(picture);
      const auto boxes = TMsgBox::Install(nullptr);
      TMsgBox::Install([&](const QString& text, TMsgIcon icon, TMsgButtons buttons) {
        const TMsgAnswer answer = boxes(text, icon, buttons);
        if (text.contains(GetMsg(msg::m6211))) r.fail();
        return answer;
      });
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6211));
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4492));
      s.Command(kCmdRotate90CW);
      TMsgBox::Install(boxes);
      EXPECT_EQ(Shown(*form), QSize(64, 48));
      EXPECT_TRUE(Same(ReadObjects(form->SourceImage()).linePoints.at(0), {10, 20}));
      EXPECT_TRUE(ReadAll(picture) == before);
      EXPECT_TRUE(KeptLeftovers(s.WorkFolder()).empty());
      s.Project().GetProject()->SetModified(1);
      EXPECT_TRUE(s.Project().DoCmd_Save());
      EXPECT_TRUE(Same(StoredLineStart(WorkFile()), {10, 20}));
    });
  }
}

}  // namespace
}  // namespace velumo::harness::imagetools
