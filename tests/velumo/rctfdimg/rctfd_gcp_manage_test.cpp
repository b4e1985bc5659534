// Control points of a rectified image through the window's commands: a CSV
// point list imported as unplaced points with unique codes, exported with
// every other point, the unplaced points placed through the georeference or
// deleted, coordinates swapped, each command one undo step.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/roto_trans_imp.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/harness/typed_input.h"
#include "tests/velumo/rctfdimg/rctfd_file_session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/csv_import_dialog.h"
#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumolib/project/images.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// Plain numbers handed to TSession::Command, unlike the rctcmd:: names used for undo, redo and the
// point tool, so a renumbering in the program has to be repeated here.
constexpr std::uint16_t kCmdImport = 131, kCmdExport = 154;
constexpr std::uint16_t kCmdDeleteUnplaced = 531, kCmdPlaceUnplaced = 532;
constexpr std::uint16_t kCmdSwapXY = 533, kCmdSwapYZ = 534;
constexpr std::uint16_t kCmdGeoRefTfw = 906;
// Position of the code, X, Y layout in the import dialog's list of predefined layouts. It is an
// index, so a change in the order of that list makes the imports here read their columns
// differently.
constexpr int kLayoutCXY = 1;

// A copy of one point with its code in UTF-8. Rows taken before a command stay as they were and
// can be compared with those taken after it.
struct TGcpRow {
  std::string code;
  double x, y, z;
  T_POINT2D at;
  // A set of bits: 4 marks a point not yet placed on the image, 8 one that was listed first and
  // placed afterwards, 0 one placed from the start. Placing through the georeference sets 0x10
  // beside the 8.
  std::uint32_t flags;
};

// Reads the points in index order, which is also the order in which imported lines are added and
// exported lines are written.
std::vector<TGcpRow> GcpRows(VelumoLib::IVelumoRectifiedImage* image) {
  std::vector<TGcpRow> out;
  std::uint32_t n = 0;
  image->GetGCPointCount(&n);
  for (std::uint32_t i = 0; i < n; ++i) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed read is reported
    // and the loop goes on with the zeroed record.
    EXPECT_EQ(image->GetGCPoint(i, &p), 0u);
    out.push_back(
        {QString::fromStdU16String(p.Code).toStdString(), p.X, p.Y, p.Z, p.ImagePt, p.Flags});
  }
  return out;
}

// Puts a point straight into the image without going through a command. The ASSERT_EQ at the end
// leaves this helper, not the test that called it.
void AddGcp(VelumoLib::IVelumoRectifiedImage* image, const char16_t* code, T_POINT2D at, double x,
            double y, double z, std::uint32_t flags) {
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  p.ID = 0xFFFFFFFF;
  // The copy brings no terminator. The zeroed record supplies it, so a code has to be shorter than
  // the Code array.
  const std::u16string text(code);
  std::copy(text.begin(), text.end(), p.Code);
  p.ImagePt = at;
  p.X = x;
  p.Y = y;
  p.Z = z;
  p.Flags = flags;
  std::uint32_t index = 0;
  ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
}

// Counts the control points that are drawn, which can be fewer than the image holds because
// unplaced ones have no entity.
unsigned GcpEntities(Dravio::ICADDrawing* drawing) {
  unsigned count = 0;
  for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
    Dravio::ICADEntity* raw = nullptr;
    if (drawing->GetEntityAt(i, &raw) != 0 || !raw) continue;
    const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    unsigned short type = 0;
    unsigned app = 0;
    e->GetIntfID(&type);
    e->GetAppID(&app);
    // An entity counts as a control point when both numbers match, the type and the id of the
    // application that owns it.
    if (type == kRctfdGCPointEntity.Type && app == kRctfdGCPointEntity.AppId) ++count;
  }
  return count;
}

// Gives 0 when there is no undo stack. The tests compare the count before and after a command, so
// steps already on the stack do not matter.
unsigned UndoSteps(TRectifiedImageForm* form) {
  return AppUndoStack ? AppUndoStack->StepCount(form->DocKey(), false) : 0;
}

// Opens the scene's window and makes it the session's target in one go, so the tests of this suite
// start from the same state.
class RctfdGcpManageTest : public RctfdFileSessionTest {
 protected:
  TRectifiedImageForm* OpenWindow(TSession& s, const TScene& scene) {
    TRectifiedImageForm* form = Open(s, scene);
    s.Target(form);
    return form;
  }
};

// Two points exist before the import, so the four lines of the file become rows 2 to 5: the
// clashing code, two without a code, and a free one.
TEST_F(RctfdGcpManageTest, ImportedPointsAreUnplacedUniqueExportedAndOneUndoStep) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddGcp(scene.image.get(), u"A", {100, 100}, 10, 20, 30, 0);
    // The code an unnamed point would get from the photograph's own
    // generator: the rectified image already uses it.
    const std::u16string prefix = GetMsg(msg::m5435).toStdU16String();
    AddGcp(scene.image.get(), (prefix + u"1").c_str(), {200, 100}, 11, 21, 31, 0);
    TRectifiedImageForm* form = OpenWindow(s, scene);
    ASSERT_NE(form, nullptr);
    // Taken after the window has opened and before the import, so a difference later on could come
    // from the imported points alone.
    const std::string drawing = s.DrawingSnapshot();
    openName = WriteFile("points.csv", "a,1.5,2.5\n,3,4\n,5,6\nB,7,8\n");
    // The answer has to be in place before the command runs, because the command opens the dialog.
    s.Answer<TCSVImportDialog>([](TCSVImportDialog& d) {
      d.PredefCB()->setCurrentIndex(kLayoutCXY);
      d.OkBtn()->click();
    });
    const unsigned steps = UndoSteps(form);
    EXPECT_TRUE(s.Command(kCmdImport));
    // Four points come in, but the stack grows by one step.
    EXPECT_EQ(UndoSteps(form), steps + 1);
    const auto rows = GcpRows(scene.image.get());
    ASSERT_EQ(rows.size(), 6u);
    // A search from position 0 that returns 0 is a test for the beginning. What follows the slash
    // is left open.
    EXPECT_EQ(rows[2].code.rfind("a/", 0), 0u) << rows[2].code;  // "A" is taken, whatever the case
    EXPECT_EQ(rows[2].x, 1.5);
    EXPECT_EQ(rows[2].y, 2.5);
    EXPECT_EQ(rows[2].flags, 4u);
    EXPECT_EQ(rows[5].code, "B");
    // Unnamed points get codes the rectified image has not used.
    for (std::size_t i = 0; i < rows.size(); ++i)
      for (std::size_t j = i + 1; j < rows.size(); ++j)
        EXPECT_NE(QString::fromStdString(rows[i].code).toCaseFolded(),
                  QString::fromStdString(rows[j].code).toCaseFolded());
    // The prefix followed by 1 belongs to row 1 already, so this row keeps the prefix but, by the
    // loop above, must end differently.
    EXPECT_EQ(QString::fromStdString(rows[3].code).startsWith(GetMsg(msg::m5435)), true);
    // Unplaced points are not drawn.
    EXPECT_EQ(s.DrawingSnapshot(), drawing);

    // The export lists every point, unplaced ones too, in index order.
    saveAs = QString::fromStdString((work.Path() / "out.csv").string());
    EXPECT_TRUE(s.Command(kCmdExport));
    // Opened in binary mode so that the carriage returns reach the comparison on each platform.
    std::ifstream in((work.Path() / "out.csv").string(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::string expected;
    // The exported order is X, Y, Z, code, not the code-first order of the imported file. Row 0
    // becomes "10.0000,20.0000,30.0000,A" and a line end.
    for (const TGcpRow& r : rows)
      expected +=
          QString::asprintf("%0.4f,%0.4f,%0.4f,", r.x, r.y, r.z).toStdString() + r.code + "\r\n";
    EXPECT_EQ(text, expected);

    // One undo goes from 6 points to the 2 that were added without a command, and one redo brings
    // the 4 back.
    EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
    EXPECT_EQ(GcpRows(scene.image.get()).size(), 2u);
    EXPECT_TRUE(s.Command(rctcmd::kEditRedo));
    EXPECT_EQ(GcpRows(scene.image.get()).size(), 6u);
  });
}

// The file dialogs start in the project's folder; a kind of file whose
// folder the user chose starts there afterwards, the others do not.
TEST_F(RctfdGcpManageTest, FileDialogsStartInTheProjectFolderThenWhereThatKindWentLast) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NE(OpenWindow(s, scene), nullptr);
    const QString projectFolder = QString::fromStdString(work.Path().string());
    ASSERT_EQ(QFileInfo(s.Project().FileName()).absolutePath(), projectFolder);
    // If the current directory were the project's folder, a dialog that merely started in the
    // current directory would pass the checks below.
    ASSERT_NE(QDir::currentPath(), projectFolder);
    // Looks at the latest request, since the list keeps growing through the test. The emptiness
    // check must come first because back() on an empty vector is undefined.
    const auto lastAsked = [this](TFileKind kind, const QString& folder, const char* what) {
      ASSERT_FALSE(requests.empty()) << what;
      EXPECT_EQ(requests.back().kind, kind) << what;
      EXPECT_EQ(requests.back().folder, folder) << what;
    };
    // Cancelled dialogs choose nothing.
    EXPECT_TRUE(s.Command(kCmdImport));
    lastAsked(TFileKind::kControlPoints, projectFolder, "import");
    EXPECT_TRUE(s.Command(kCmdGeoRefTfw));
    lastAsked(TFileKind::kWorldFile, projectFolder, "world file");

    // A folder other than the project's, so a remembered folder can be told from the starting one.
    const QString lists = QString::fromStdString((work.Path() / "liste").string());
    ASSERT_TRUE(QDir().mkpath(lists));
    // The stream on the next line is a temporary and closes at its semicolon, so the file is
    // complete before the import reads it.
    openName = lists + "/points.csv";
    { std::ofstream(openName.toStdString()) << "A,1,2\n"; }
    s.Answer<TCSVImportDialog>([](TCSVImportDialog& d) {
      d.PredefCB()->setCurrentIndex(kLayoutCXY);
      d.OkBtn()->click();
    });
    EXPECT_TRUE(s.Command(kCmdImport));
    // One point proves that the import went through and its dialog was not cancelled.
    ASSERT_EQ(GcpRows(scene.image.get()).size(), 1u);
    // With both names empty the next two dialogs are cancelled. They still record the folder they
    // were asked to start in, which is what the checks read.
    openName.clear();
    // The export of control points goes where their import came from.
    EXPECT_TRUE(s.Command(kCmdExport));
    lastAsked(TFileKind::kControlPoints, lists, "export");
    EXPECT_TRUE(s.Command(kCmdGeoRefTfw));
    lastAsked(TFileKind::kWorldFile, projectFolder, "world file after the import");
  });
}

// The first line of the file is good and the second has a letter for X. The good line must not be
// added either, so the import is all or nothing.
TEST_F(RctfdGcpManageTest, AnUnreadablePointListAddsNothing) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenWindow(s, scene);
    ASSERT_NE(form, nullptr);
    openName = WriteFile("bad.csv", "A,1,2\nB,x,3\n");
    s.Answer<TCSVImportDialog>([](TCSVImportDialog& d) {
      d.PredefCB()->setCurrentIndex(kLayoutCXY);
      d.OkBtn()->click();
    });
    // The box has to carry both texts: m5433 is expected here and m5434 is looked for after the
    // command.
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m5433));
    const unsigned steps = UndoSteps(form);
    s.Command(kCmdImport);
    EXPECT_TRUE(s.Boxes().back().contains(GetMsg(msg::m5434)));
    EXPECT_TRUE(GcpRows(scene.image.get()).empty());
    EXPECT_EQ(UndoSteps(form), steps);
  });
}

// Without a georeference the command offers the wizard; with one every
// unplaced point gets its image position from its X and Y and is drawn,
// and one Undo takes the whole placement back.
TEST_F(RctfdGcpManageTest, UnplacedPointsArePlacedThroughTheGeoreferenceInOneStep) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddGcp(scene.image.get(), u"A", {100, 100}, 150, 500, 1, 0);
    AddGcp(scene.image.get(), u"N1", {0, 0}, 300, 400, 7.5, 4);
    AddGcp(scene.image.get(), u"N2", {0, 0}, 420, 260, 8.5, 4);
    TRectifiedImageForm* form = OpenWindow(s, scene);
    ASSERT_NE(form, nullptr);
    const unsigned drawnBefore = GcpEntities(form->Drawing());
    // Point A is drawn; N1 and N2 carry flag 4 and are not.
    EXPECT_EQ(drawnBefore, 1u);

    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m5445));
    s.Command(kCmdPlaceUnplaced);
    // The offer was cancelled, so the point must still be unplaced.
    EXPECT_EQ(GcpRows(scene.image.get())[1].flags, 4u);

    // Pixels of 0.5 with the upper-left pixel's centre at (100, 700). N1 at (300, 400) therefore
    // belongs 200 / 0.5 = 400 pixels to the right of that centre and 300 / 0.5 = 600 pixels below
    // it.
    openName = WriteFile("map.tfw", "0.5\n0\n0\n-0.5\n100\n700\n");
    s.Command(kCmdGeoRefTfw);
    ASSERT_TRUE(form->IsGeoreferenced());
    s.RoundTrip([&] {
      const unsigned steps = UndoSteps(form);
      EXPECT_TRUE(s.Command(kCmdPlaceUnplaced));
      EXPECT_EQ(UndoSteps(form), steps + 1);
      Pixara::IGfxRotoTrans* rt = form->RotoTrans();
      const auto rows = GcpRows(scene.image.get());
      // The expected position comes from the window's own georeference, so this checks that the
      // command uses that map, not that the map itself is right.
      for (std::size_t i : {1u, 2u}) {
        T_POINT2D want{};
        const T_POINT2D world{rows[i].x, rows[i].y};
        ASSERT_EQ(rt->MapSpaceToDrawing(&world, &want), 0);
        EXPECT_NEAR(rows[i].at.x, want.x, 1e-9) << rows[i].code;
        EXPECT_NEAR(rows[i].at.y, want.y, 1e-9) << rows[i].code;
        // Bit 4 is gone, and 0x18 is 0x10 and 8 together. A point placed by hand ends with 8
        // alone, as the last test here shows.
        EXPECT_EQ(rows[i].flags, 0x18u) << rows[i].code;
      }
      EXPECT_EQ(GcpEntities(form->Drawing()), 3u);
    });
    // Nothing left to place.
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m5444));
    s.Command(kCmdPlaceUnplaced);
  });
}

TEST_F(RctfdGcpManageTest, DeletingUnplacedPointsReportsTheCountAndUndoes) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddGcp(scene.image.get(), u"N1", {0, 0}, 1, 2, 3, 4);
    AddGcp(scene.image.get(), u"A", {100, 100}, 4, 5, 6, 0);
    // Flags 5, so the command has to test the bit and not compare the whole value with 4. The
    // unplaced points lie on both sides of A, and removing N1 moves the later indexes down by one.
    AddGcp(scene.image.get(), u"N2", {0, 0}, 7, 8, 9, 4 | 1);
    TRectifiedImageForm* form = OpenWindow(s, scene);
    ASSERT_NE(form, nullptr);
    s.RoundTrip([&] {
      s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m5442, 2));
      s.Command(kCmdDeleteUnplaced);
      const auto rows = GcpRows(scene.image.get());
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].code, "A");
    });
    // With none left: the count 0 and no undo step.
    const unsigned steps = UndoSteps(form);
    s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m5442, 0));
    s.Command(kCmdDeleteUnplaced);
    EXPECT_EQ(UndoSteps(form), steps);
  });
}

TEST_F(RctfdGcpManageTest, SwappingTwiceRestoresThePointsAndEachSwapIsOneStep) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenWindow(s, scene);
    ASSERT_NE(form, nullptr);
    // No points: only the message with 0.
    s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m5449, 0));
    const unsigned none = UndoSteps(form);
    s.Command(kCmdSwapXY);
    EXPECT_EQ(UndoSteps(form), none);

    // One placed and one unplaced point: the swap counts both, hence the 2 in its message.
    AddGcp(scene.image.get(), u"A", {100, 100}, 1, 2, 3, 0);
    AddGcp(scene.image.get(), u"N", {0, 0}, 4, 5, 6, 4);
    const auto original = GcpRows(scene.image.get());
    // A goes from (1, 2, 3) to (2, 1, 3) with the first swap and to (2, 3, 1) with the second; N
    // goes from (4, 5, 6) to (5, 4, 6) and then to (5, 6, 4).
    s.RoundTrip([&] {
      s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m5449, 2));
      s.Command(kCmdSwapXY);
      const auto swapped = GcpRows(scene.image.get());
      EXPECT_EQ(swapped[0].x, 2);
      EXPECT_EQ(swapped[0].y, 1);
      EXPECT_EQ(swapped[1].x, 5);
      EXPECT_EQ(swapped[0].at.x, 100) << "image positions stay";
      s.ExpectBox(TMsgAnswer::kOk, FormatMsg(msg::m5449, 2));
      s.Command(kCmdSwapYZ);
      const auto second = GcpRows(scene.image.get());
      EXPECT_EQ(second[0].y, 3);
      EXPECT_EQ(second[0].z, 1);
    });
    // The swaps are repeated in reverse order because they do not commute: A returns from (2, 3,
    // 1) over (2, 1, 3) to (1, 2, 3). Starting with X and Y would end at (3, 1, 2).
    s.ExpectBox(TMsgAnswer::kOk);
    s.Command(kCmdSwapYZ);
    s.ExpectBox(TMsgAnswer::kOk);
    s.Command(kCmdSwapXY);
    const auto back = GcpRows(scene.image.get());
    for (std::size_t i = 0; i < back.size(); ++i) {
      EXPECT_EQ(back[i].x, original[i].x);
      EXPECT_EQ(back[i].y, original[i].y);
      EXPECT_EQ(back[i].z, original[i].z);
    }
  });
}

// Points T1 to T12 imported, none placed; a point placed on the image takes
// the one whose code is typed in its dialog, also when other codes begin
// with it: the list opens on the typed code and Return, there or in the code
// box, takes that point and no other. A code no point has keeps the new
// point.
TEST_F(RctfdGcpManageTest, APlacedPointTakesTheImportedPointWhoseCodeIsTyped) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(new Pixara::IGfxRotoTransImp());
    ASSERT_EQ(scene.image->SetRotoTrans(rt.get()), 0u);
    TRectifiedImageForm* form = OpenWindow(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {kRectW / 2.0, kRectH / 2.0});
    openName = WriteFile("twelve.csv", TwelvePointList());
    s.Answer<TCSVImportDialog>([](TCSVImportDialog& d) {
      d.PredefCB()->setCurrentIndex(kLayoutCXY);
      d.OkBtn()->click();
    });
    ASSERT_TRUE(s.Command(kCmdImport));
    const auto imported = GcpRows(scene.image.get());
    ASSERT_EQ(imported.size(), 12u);
    const T_POINT2D at{300, 250};
    // Each round begins with the same twelve unplaced points, because the undo at its end takes
    // the placement back.
    for (const TTypedCode& c : TypedCodes()) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(s.Command(rctcmd::kGCPointTool));
      s.Answer<TRctfdGCPointEditDlg>(
          [&c](TRctfdGCPointEditDlg& d) { PressInCodeBoxThenOk(d, c.keys); });
      s.Click(at);
      const auto rows = GcpRows(scene.image.get());
      // Taking a listed point fills an existing row, so the count stays 12. A negative index in
      // the case means that no listed point matches and a thirteenth is added.
      ASSERT_EQ(rows.size(), c.taken >= 0 ? 12u : 13u);
      // Looks at all twelve rows, since a wrong match would show in another row, such as T10 taken
      // for a typed T1.
      for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(imported[i].code);
        EXPECT_EQ(rows[i].code, imported[i].code);
        EXPECT_EQ(rows[i].x, imported[i].x);
        EXPECT_EQ(rows[i].y, imported[i].y);
        // Placed after it was listed, or still not placed.
        EXPECT_EQ(rows[i].flags, i == c.taken ? 8u : 4u);
        if (i == c.taken) {
          EXPECT_NEAR(rows[i].at.x, at.x, 1.0);
        }
      }
      if (c.taken < 0) {
        EXPECT_EQ(rows.back().code, "X9");
        EXPECT_EQ(rows.back().flags, 0u);
      }
      ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
      ASSERT_EQ(GcpRows(scene.image.get()).size(), 12u);
      // The last of the twelve is unplaced again, so the undo restored flags as well as the count.
      EXPECT_EQ(GcpRows(scene.image.get())[11].flags, 4u);
    }
  });
}

}  // namespace
}  // namespace velumo::harness
