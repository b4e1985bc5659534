// Control-point files through the window's commands: a point file imported
// with its layout dialog and exported back byte for byte, bad files refused
// with the line named and nothing imported, codes made unique, the points
// never placed deleted, axes swapped, and Undo of each.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

#include "tests/velumo/harness/typed_input.h"
#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/csv_import_dialog.h"
#include "velumo/srcimg/gcpoint_edit_dlg.h"
#include "velumo/srcimg/source_gcp_files.h"

namespace velumo::harness::imagetools {
namespace {

// Drives control-point import, export, deletion, swaps and placement through window commands, then
// compares the points read back from the image. A test queues its dialog and message-box answers
// before the command or click that raises them. The file dialogs are answered from two fixture
// strings, so these too must be set before the command. Points are flattened into plain records,
// so that whole lists compare at once, before and after a command or its Undo.
struct TPoint {
  std::string code;
  double x, y, z;
  // The values met here are 4 for an imported point not yet placed, 8 for an imported point placed
  // since, and 0 for a point added directly.
  std::uint8_t flags;
  // Coordinates compare exactly, without tolerance, so expected values must be the very doubles
  // the program stores.
  bool operator==(const TPoint&) const = default;
};

// The result keeps the image's own order, which the tests rely on when they index it: points
// present before an import come first.
std::vector<TPoint> Points(VelumoLib::IVelumoSrcImage* image) {
  std::vector<TPoint> out;
  std::uint32_t n = 0;
  image->GetGCPointCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::VelumoSrcGCPoint p{};
    // The size is input to the call, so it is set on the zeroed record before GetGCPoint.
    p.Size = sizeof p;
    image->GetGCPoint(i, &p);
    // The code becomes UTF-8, so expected codes outside ASCII are written as UTF-8 bytes, such as
    // "\xC3\xA8".
    out.push_back({QString::fromStdU16String(p.Code).toStdString(), p.X, p.Y, p.Z, p.Flags});
  }
  return out;
}

class GCPFilesTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The handler reads openName when the dialog is asked for, not here, so a test may set it at
    // any time before its command.
    previousOpen =
        TFileDialogs::InstallOpen([this](const TFileDialogRequest&) { return openName; });
    previousSave = TFileDialogs::InstallSave([this](const TFileDialogRequest&) { return saveAs; });
  }
  void TearDown() override {
    // Both handlers hold this fixture's address, so the earlier ones go back before the fixture is
    // destroyed.
    TFileDialogs::InstallOpen(previousOpen);
    TFileDialogs::InstallSave(previousSave);
    SessionTest::TearDown();
  }
  // A failure is only recorded here, since a fatal assertion cannot be used in a function that
  // returns a value. Callers must therefore check for null themselves.
  TSourceImageForm* Open(TSession& s) {
    TSourceImageForm* form =
        s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture({400, 300, 50})));
    EXPECT_NE(form, nullptr);
    return form;
  }
  // Also makes the written file the answer to the next open dialog, so the last file written is
  // the one imported.
  std::filesystem::path WriteFile(TSession& s, const std::string& name, const std::string& bytes) {
    const auto path = s.WorkFolder() / name;
    // Binary mode keeps CR LF and zero bytes as given. The unnamed stream closes at the end of
    // this statement, so the file is complete before any command reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    openName = QString::fromStdString(path.string());
    return path;
  }
  // The import dialog answered with a predefined layout (its index in the
  // list) and rows to skip.
  static void AnswerLayout(TSession& s, int layout, const QString& skip = "0", int sep = 0) {
    // The values are captured by copy because the dialog opens only after this function has
    // returned, when a default skip text would be gone.
    s.Answer<TCSVImportDialog>([layout, skip, sep](TCSVImportDialog& d) {
      d.SepCB()->setCurrentIndex(sep);
      d.PredefCB()->setCurrentIndex(layout);
      d.NoRowsToSkipEdit()->setText(skip);
      d.OkBtn()->click();
    });
  }
  // Columns X, Y, Z, code. Both constants are positions in the dialog's list, so reordering that
  // list breaks them.
  static constexpr int kLayoutXYZC = 7;
  // Columns code, X, Y; the file gives no Z and the points get 0.
  static constexpr int kLayoutCXY = 1;
  QString openName, saveAs;
  TFileDialogs::THandler previousOpen, previousSave;
};

TEST_F(GCPFilesTest, AnImportedListExportsBackByteForByteAndUndoes) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    // The text is already in the form the export writes, four decimals and CR LF, or the byte
    // comparison below could not hold. It also covers a negative number, a code with a space and a
    // code outside ASCII.
    const std::string text =
        "1.0000,2.0000,3.0000,A\r\n"
        "-10.2500,20.5000,0.0000,B 2\r\n"
        "1234567.1234,7654321.4321,-5.5000,\xC3\xA8\r\n";
    WriteFile(s, "points.csv", text);
    AnswerLayout(s, kLayoutXYZC);
    const std::string drawing = s.DrawingSnapshot();
    EXPECT_TRUE(s.Command(kCmdImportXYZPts));
    const auto imported = Points(form->SourceImage());
    ASSERT_EQ(imported.size(), 3u);
    EXPECT_EQ(imported[0], (TPoint{"A", 1, 2, 3, 4}));
    EXPECT_EQ(imported[2].code, "\xC3\xA8");
    // Not placed: nothing in the drawing.
    EXPECT_EQ(s.DrawingSnapshot(), drawing);
    saveAs = QString::fromStdString((s.WorkFolder() / "out.csv").string());
    EXPECT_TRUE(s.Command(kCmdExportPoints));
    EXPECT_EQ(FileBytes(s.WorkFolder() / "out.csv").toStdString(), text);

    // One Undo takes out all three points, so the import is a single step.
    EXPECT_TRUE(s.Command(srccmd::kEditUndo));
    EXPECT_TRUE(Points(form->SourceImage()).empty());
    EXPECT_TRUE(s.Command(srccmd::kEditRedo));
    EXPECT_EQ(Points(form->SourceImage()), imported);
  });
}

TEST_F(GCPFilesTest, CodesOfImportedPointsAreMadeUnique) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    // This point takes index 0, so the four imported rows are found at 1 to 4.
    AddControlPoint(form->SourceImage(), u"A", {10, 10}, 0, 0, 0);
    // The rows are a code already in the image, an empty code, one that differs from it only in
    // case, and one of 80 characters.
    WriteFile(s, "codes.csv", "A,1,2\n,3,4\na,5,6\n" + std::string(80, 'L') + ",7,8\n");
    AnswerLayout(s, kLayoutCXY);
    EXPECT_TRUE(s.Command(kCmdImportXYZPts));
    const auto points = Points(form->SourceImage());
    ASSERT_EQ(points.size(), 5u);
    // rfind with position 0 tests for a prefix; what follows the slash is left open.
    EXPECT_EQ(points[1].code.rfind("A/", 0), 0u) << points[1].code;
    EXPECT_EQ(points[2].code.rfind(GetMsg(msg::m6305).toStdString(), 0), 0u) << points[2].code;
    // "a" is taken to clash with "A", so case does not make a code unique, yet the new code keeps
    // its own case.
    EXPECT_EQ(points[3].code.rfind("a/", 0), 0u) << points[3].code;
    EXPECT_NE(points[3].code, points[1].code);
    EXPECT_EQ(points[4].code, std::string(63, 'L'));  // cut to the field
    EXPECT_EQ(points[1].x, 1);
    EXPECT_EQ(points[2].flags, 4);
  });
}

// An empty coordinate field is 0 like an empty Z; a file with ";" between
// its fields takes a comma in a number for the decimal mark, as Italian
// spreadsheets write it.
TEST_F(GCPFilesTest, EmptyCoordinatesAreZeroAndSemicolonFilesHaveDecimalCommas) {
  // In "B,3," the closing separator makes an empty third field, which reads as 0. Without it, as
  // in "B,1" in the test of bad files, the column is missing and the file is refused.
  const struct {
    const char* name;
    std::string bytes;
    QString skip;
    int sep;
    std::vector<TPoint> points;
  } cases[] = {
      {"empty X and Y", "A,,2\nB,3,\n", "0", 0, {{"A", 0, 2, 0, 4}, {"B", 3, 0, 0, 4}}},
      {"a spreadsheet's semicolons",
       "Codice;X;Y\r\nA;1,5;-2,25\r\nB;10;20,125\r\n",
       "1",
       1,
       {{"A", 1.5, -2.25, 0, 4}, {"B", 10, 20.125, 0, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = Open(s);
      ASSERT_NE(form, nullptr);
      WriteFile(s, "points.csv", c.bytes);
      AnswerLayout(s, kLayoutCXY, c.skip, c.sep);
      EXPECT_TRUE(s.Command(kCmdImportXYZPts));
      EXPECT_EQ(Points(form->SourceImage()), c.points);
    });
  }
}

TEST_F(GCPFilesTest, BadFilesAreRefusedNamingTheLineAndImportNothing) {
  // The line in the message counts from 1: "C,x,3" is the third row, so 3 is expected.
  const struct {
    const char* name;
    // The UTF-16 case gives its length, 12, because a plain literal would end at the first zero
    // byte. Its pieces are split so that "\0" before a digit is not read as a longer octal escape.
    std::string bytes;
    int layout;
    int sep;
    QString expected;  // a part of the message
  } cases[] = {
      {"not a number", "A,1,2\nB,1,2\nC,x,3\n", kLayoutCXY, 0,
       FormatMsg(msg::m6314, 3, Text(GetMsg(msg::m6317)))},
      {"missing column", "A,1,2\nB,1\n", kLayoutCXY, 0,
       FormatMsg(msg::m6314, 2, Text(GetMsg(msg::m6316)))},
      {"another separator", "A;1;2\n", kLayoutCXY, 0,
       FormatMsg(msg::m6314, 1, Text(GetMsg(msg::m6315)))},
      {"UTF-16 without its mark",
       std::string("A\0,\0"
                   "1\0,\0"
                   "2\0\n\0",
                   12),
       kLayoutCXY, 0, FormatMsg(msg::m6314, 1, Text(GetMsg(msg::m6321)))},
      {"a header taken for a row", "Code,X,Y\nA,1,2\n", kLayoutCXY, 0,
       FormatMsg(msg::m6314, 1, Text(GetMsg(msg::m6317)))},
      {"empty file", "", kLayoutCXY, 0, GetMsg(msg::m6322)},
      {"a line without end", "A,1,2\n" + std::string(100 * 1024, '9'), kLayoutCXY, 0,
       FormatMsg(msg::m6314, 2, Text(GetMsg(msg::m6318)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = Open(s);
      ASSERT_NE(form, nullptr);
      AddControlPoint(form->SourceImage(), u"KEEP", {10, 10}, 7, 8, 9);
      const auto before = Points(form->SourceImage());
      WriteFile(s, "bad.csv", c.bytes);
      AnswerLayout(s, c.layout, "0", c.sep);
      s.ExpectBox(TMsgAnswer::kOk, c.expected);
      // The command returns true for a refused file too, so only the message and the points tell
      // the outcome.
      EXPECT_TRUE(s.Command(kCmdImportXYZPts));
      // Some cases have good rows before the bad one, so this also shows that no part of a file is
      // kept.
      EXPECT_EQ(Points(form->SourceImage()), before);
      EXPECT_FALSE(AppUndoStack->CanUndo(form->DocKey()));
    });
  }
}

TEST_F(GCPFilesTest, ALargeFileIsStreamedAndTheHeaderSkipped) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    std::string text = "Code;X;Y\n";
    for (int i = 0; i < 3000; ++i) {
      const std::string n = std::to_string(i);
      text.append("P").append(n).append(";").append(n).append(";1\n");
    }
    WriteFile(s, "many.csv", text);
    // The skip count is read out of text with a leading space and a word after it, and counts as
    // 1.
    AnswerLayout(s, kLayoutCXY, " 1 rows", 1);
    EXPECT_TRUE(s.Command(kCmdImportXYZPts));
    const auto points = Points(form->SourceImage());
    ASSERT_EQ(points.size(), 3000u);
    EXPECT_EQ(points[2999], (TPoint{"P2999", 2999, 1, 0, 4}));
  });
}

TEST_F(GCPFilesTest, TheLayoutDialogRefusesWhatCannotBeRead) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    WriteFile(s, "p.csv", "1,2\n");
    // Each correction lets the next OK reach a later check, and each expected message is queued
    // just before the click that raises it. The order of these steps therefore matters.
    s.Answer<TCSVImportDialog>([&s](TCSVImportDialog& d) {
      d.NoRowsToSkipEdit()->setText("-1");
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m22236));
      d.OkBtn()->click();
      d.NoRowsToSkipEdit()->setText("0");
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m22239));
      d.OkBtn()->click();
      // Both columns now name the same field, which is refused as a duplicate choice.
      d.FieldCB(0)->setCurrentIndex(2);
      d.FieldCB(1)->setCurrentIndex(2);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m22241));
      d.OkBtn()->click();
      d.FieldCB(1)->setCurrentIndex(4);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m22243));
      d.OkBtn()->click();
      // Four refusals have left the dialog open, so it still has to be cancelled for the command
      // to end.
      EXPECT_TRUE(d.isVisible());
      d.CancelBtn()->click();
    });
    EXPECT_TRUE(s.Command(kCmdImportXYZPts));
    EXPECT_TRUE(Points(form->SourceImage()).empty());
  });
}

TEST_F(GCPFilesTest, PointsNeverPlacedAreDeletedInOneStep) {
  RunSession([](TSession& s) {
    TSourceImageForm* form =
        s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture({400, 300, 50})));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m6312, 0));
    EXPECT_TRUE(s.Command(kCmdGCPDelUnused));
    EXPECT_FALSE(AppUndoStack->CanUndo(form->DocKey()));
    // Points 1, 4 and 7 get flag 4, so three are deleted and seven of the ten remain.
    for (int i = 0; i < 10; ++i) {
      const std::u16string code = u"P" + QString::number(i).toStdU16String();
      AddControlPoint(form->SourceImage(), code.c_str(), {10.0 * i, 10}, i, i, i,
                      i % 3 == 1 ? 4 : 0);
    }
    // The points were added straight to the image, so the window must rebuild its drawing before
    // the round trip.
    form->ReloadDrawing(true);
    s.Target(form);
    s.RoundTrip([&] {
      s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m6312, 3));
      EXPECT_TRUE(s.Command(kCmdGCPDelUnused));
      EXPECT_EQ(Points(form->SourceImage()).size(), 7u);
    });
  });
}

TEST_F(GCPFilesTest, SwapsExchangeTwoCoordinatesOfEveryPoint) {
  RunSession([](TSession& s) {
    TSourceImageForm* form =
        s.OpenSourceFromTree(s.NewProjectWithImage(s.WriteGridPicture({400, 300, 50})));
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m6313, 0));
    EXPECT_TRUE(s.Command(kCmdGCPSwapXY));
    EXPECT_FALSE(AppUndoStack->CanUndo(form->DocKey()));
    AddControlPoint(form->SourceImage(), u"A", {10, 10}, 1, 2, 3);
    // This point carries flag 4, and the expected count of 2 shows that unplaced points are
    // swapped as well.
    AddControlPoint(form->SourceImage(), u"B", {0, 0}, 4, 5, 6, 4);
    const struct {
      std::uint16_t command;
      TPoint a;
    } cases[] = {{kCmdGCPSwapXY, {"A", 2, 1, 3, 0}},
                 {kCmdGCPSwapYZ, {"A", 1, 3, 2, 0}},
                 {kCmdGCPSwapXZ, {"A", 3, 2, 1, 0}}};
    s.Target(form);
    for (const auto& c : cases) {
      const auto before = Points(form->SourceImage());
      s.RoundTrip([&] {
        s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m6313, 2));
        EXPECT_TRUE(s.Command(c.command));
        EXPECT_EQ(Points(form->SourceImage())[0], c.a);
      });
      // Twice gives the first coordinates back.
      s.ExpectBox(TMsgAnswer::kOk);
      // The second swap undoes the first, so every case starts from A at (1, 2, 3): for X and Y,
      // (1, 2, 3) becomes (2, 1, 3) and then (1, 2, 3) again.
      s.Command(c.command);
      EXPECT_EQ(Points(form->SourceImage()), before);
    }
  });
}

// Points T1 to T12 imported, none placed; a point placed on the photograph
// takes the one whose code is typed in its dialog, also when other codes
// begin with it: the list opens on the typed code and Return, there or in
// the code box, takes that point and no other. A code no point has keeps
// the new point.
TEST_F(GCPFilesTest, APlacedPointTakesTheImportedPointWhoseCodeIsTyped) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = Open(s);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {200, 150});
    WriteFile(s, "twelve.csv", TwelvePointList());
    AnswerLayout(s, kLayoutCXY);
    ASSERT_TRUE(s.Command(kCmdImportXYZPts));
    const auto imported = Points(form->SourceImage());
    ASSERT_EQ(imported.size(), 12u);
    for (const TTypedCode& c : TypedCodes()) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(s.Command(srccmd::kGCPoint));
      // Queued before the click, because the click on the photograph is what opens the dialog.
      s.Answer<TGCPointEditDlg>([&c](TGCPointEditDlg& d) { PressInCodeBoxThenOk(d, c.keys); });
      s.Click({123, 45});
      auto expected = imported;
      // When a point is taken the list stays at twelve and only its flags change, from 4 to 8. A
      // negative index means no code matched, and a thirteenth point is expected at the end.
      if (c.taken >= 0)
        expected[c.taken].flags = 8;  // placed after it was listed
      else
        expected.push_back({"X9", 0, 0, 0, 0});
      EXPECT_EQ(Points(form->SourceImage()), expected);
      // One Undo must restore the imported list whole, so that the next typed code starts from the
      // same twelve points.
      ASSERT_TRUE(s.Command(srccmd::kEditUndo));
      ASSERT_EQ(Points(form->SourceImage()), imported);
    }
  });
}

}  // namespace
}  // namespace velumo::harness::imagetools
