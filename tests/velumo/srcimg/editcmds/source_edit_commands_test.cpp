// Editing and deleting the selection of a source-image window, in the real
// program: dialogs in selection order, one undo step per command, undo and
// redo back to the states before and after.
#include "velumo/srcimg/source_edit_commands.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_ref.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/harness/session.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/image_tool_parts.h"
#include "velumo/imagewin/selection_props.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/srcimg/cadente_edit_dlg.h"
#include "velumo/srcimg/gcpoint_edit_dlg.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_tool_host.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using harness::SessionTest;
using harness::TSession;

// Drives the edit, delete and property commands of a source-image window inside harness sessions,
// then checks image records, drawing entities and undo steps. OpenPopulated supplies known
// objects, except in the save-and-reopen test, which places its plumb lines with the tools. Select
// or SelectFirst picks entities, and dialog answers are registered before the command that opens
// the dialogs. Records live in the image and entities in the drawing, so helpers that write
// records directly must reload the drawing. Comparing project snapshots shows whether a command,
// its undo or its redo reached the expected state.
template <class Rec>
Rec Record(std::uint32_t id = 0xFFFFFFFF) {
  Rec r{};
  // The record is zeroed first, then carries its own byte size; reads and writes through the image
  // interface below use records with Size filled in.
  r.Size = sizeof r;
  r.ID = id;
  return r;
}

// Two plumb lines, a placed and an unplaced control point, a marker and a
// polyline vector, shown in the window's drawing.
void Populate(TSourceImageForm& w) {
  auto* image = w.SourceImage();
  std::uint32_t index = 0;
  auto c1 = Record<VelumoLib::VelumoSrcCadente>();
  // Three characters are copied for a two-character code, so the terminating zero goes with it.
  std::copy_n(u"V1", 3, c1.Code);
  c1.P1 = {100, 50};
  c1.P2 = {102, 400};
  c1.Length = 2;
  c1.Weight = 1;
  image->AddCadente(&c1, &index);
  auto c2 = c1;
  // The copy gets the new-record ID again, the same value Record gives by default, so it is added
  // as an object of its own.
  c2.ID = 0xFFFFFFFF;
  // Both ends move to x 300, which makes this line exactly vertical, while the first one leans 2
  // units over a height of 350.
  c2.P1.x = c2.P2.x = 300;
  std::copy_n(u"V2", 3, c2.Code);
  image->AddCadente(&c2, &index);
  auto p1 = Record<VelumoLib::VelumoSrcGCPoint>();
  std::copy_n(u"P1", 3, p1.Code);
  p1.Position = {200, 200};
  p1.X = 10;
  p1.Weight = 1;
  image->AddGCPoint(&p1, &index);
  auto p2 = p1;
  p2.ID = 0xFFFFFFFF;
  // Everything else is copied from P1, so this flag is what keeps the second point out of the
  // drawing. Tests that count entities rely on just one control point being shown.
  p2.Flags = kGCPointNotPlaced;
  std::copy_n(u"P2", 3, p2.Code);
  image->AddGCPoint(&p2, &index);
  auto m = Record<VelumoLib::VelumoSrcDistortionMarker>();
  m.Points[0] = {10, 10};
  m.Points[1] = {110, 10};
  m.Points[2] = {60, 30};
  image->AddDistortionMarker(&m, &index);
  VelumoLib::VelumoVectorKind kind{VelumoLib::VVK_POLYLINE, 0};
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  w.Vectors()->NewVectorEx(&kind, &raw, VelumoLib::kNoVectorUniqueID, u"PL", &runtime);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  // The vertices come out at (20, 10), (80, 40) and (150, 75), since y is half of x.
  for (double x : {20.0, 80.0, 150.0}) {
    VelumoLib::VelumoVectorVertex vtx{};
    vtx.Size = sizeof vtx;
    vtx.ImagePt = {x, x / 2};
    v->AddVtx(&vtx, nullptr);
  }
  // The objects went straight into the image, so the drawing is emptied and filled again from it
  // before the window reloads. Tests look up entities by the IDs of these records.
  w.Drawing()->Clear();
  LoadDrawingEntities(w.Drawing(), image);
  w.ReloadDrawing(false);
  if (auto* undo = SrcImgUndo()) undo->SetForm(&w);
  // The stack is reset last, after all the objects exist, so a test that expects one step or none
  // counts only its own command.
  AppUndoStack->ResetForDocument(w.DocKey());
}

// A new project with the grid picture, its window open and populated.
TSourceImageForm* OpenPopulated(TSession& s) {
  const auto id = s.NewProjectWithImage(s.WriteGridPicture());
  TSourceImageForm* w = s.OpenSourceFromTree(id);
  // A window that failed to open is passed on as null, and the tests assert on it before use.
  if (w) Populate(*w);
  return w;
}

// Selects the entities of the pairs given, in drawing order.
void Select(TSourceImageForm& w, std::initializer_list<TEntityAppID> pairs) {
  auto* drawing = w.Drawing();
  // The old selection goes first, so each call leaves only the given kinds selected.
  drawing->UnselectAll(nullptr, nullptr);
  for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
    Dravio::ICADEntity* raw = nullptr;
    drawing->GetEntityAt(i, &raw);
    const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    // Entity type and application ID must both match. The pair names a kind and not a single
    // object, so kCadenteEntity selects both plumb lines of Populate.
    TEntityAppID pair;
    e->GetIntfID(&pair.Type);
    e->GetAppID(&pair.AppId);
    for (const auto& p : pairs)
      if (p == pair) e->Select(0, 1);
  }
}

std::uint32_t Count(unsigned (VelumoLib::IVelumoSrcImage::*count)(std::uint32_t*),
                    TSourceImageForm& w) {
  // Starting from zero gives a defined result even if the getter writes nothing.
  std::uint32_t n = 0;
  (w.SourceImage()->*count)(&n);
  return n;
}

class SourceEditCommandsTest : public SessionTest {};

TEST_F(SourceEditCommandsTest, PropertiesEditsPlumbLinesAndPointsInOneStep) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenPopulated(s);
    ASSERT_NE(w, nullptr);
    // This selection covers four objects: two plumb lines, the placed control point and the
    // marker. Three of them open a dialog, hence the three answers below.
    Select(*w, {kCadenteEntity, kSrcGCPointEntity, kMarkerEntity});
    int dialogs = 0;
    s.Answer<TCadenteEditDlg>([&](TCadenteEditDlg& d) {
      ++dialogs;
      d.show();
      // Only the first plumb line is switched to horizontal; the second dialog is confirmed as it
      // stands.
      d.findChild<QRadioButton*>("KindHorzRB")->click();
      d.findChild<QPushButton*>("OkBtn")->click();
    });
    s.Answer<TCadenteEditDlg>([&](TCadenteEditDlg& d) {
      ++dialogs;
      d.show();
      d.findChild<QPushButton*>("OkBtn")->click();
    });
    s.Answer<TGCPointEditDlg>([&](TGCPointEditDlg& d) {
      ++dialogs;
      d.show();
      d.findChild<QLineEdit*>("O_X_Edit")->setText("42.5");
      d.findChild<QPushButton*>("OkBtn")->click();
    });
    s.RoundTrip([&] { EditSelectedSrcObjects(*w); });
    EXPECT_EQ(dialogs, 3) << "the marker has no dialog";
    EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 1u);

    VelumoLib::VelumoSrcCadente c{};
    c.Size = sizeof c;
    w->SourceImage()->GetCadente(0, &c);
    // The horizontal kind is stored as an angle of pi/2 radians.
    EXPECT_DOUBLE_EQ(c.Angle, 1.5707963267948966);
    // The entity is looked up again by the record's ID, so the colour is read from what the
    // drawing holds after the edit.
    const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(
        FindObjectEntity(w->Drawing(), kCadenteEntity, c.ID));
    ASSERT_TRUE(e);
    Pixara::GfxColor colour{};
    e->GetColor(&colour);
    EXPECT_EQ(colour.Value, kSrcBlue) << "a horizontal plumb line turns blue at once";
    VelumoLib::VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    w->SourceImage()->GetGCPoint(0, &p);
    // Populate gave this point an X of 10, so 42.5 can only have come from the dialog.
    EXPECT_EQ(p.X, 42.5);
  });
}

TEST_F(SourceEditCommandsTest, ACancelledDialogEndsTheWalkAndAnEmptyStepLeavesNoTrace) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenPopulated(s);
    ASSERT_NE(w, nullptr);
    Select(*w, {kCadenteEntity, kSrcGCPointEntity});
    const std::string before = s.ProjectSnapshot();
    // One answer is enough although three objects are selected: Cancel on the first plumb line
    // also skips the second one and the control point.
    s.Answer<TCadenteEditDlg>([](TCadenteEditDlg& d) {
      d.show();
      d.findChild<QPushButton*>("CancelButton")->click();
    });
    EditSelectedSrcObjects(*w);  // the control point's dialog never comes
    EXPECT_EQ(s.ProjectSnapshot(), before);
    EXPECT_FALSE(AppUndoStack->CanUndo(w->DocKey()));

    // A marker opens no dialog, so this command runs to its end with nothing changed and must not
    // leave an empty undo step.
    Select(*w, {kMarkerEntity});
    EditSelectedSrcObjects(*w);
    EXPECT_FALSE(AppUndoStack->CanUndo(w->DocKey()));
  });
}

// Values six decimals cannot show: a dialog confirmed untouched must give
// them back exactly.
void RefineFirstObjects(TSourceImageForm& w) {
  auto* image = w.SourceImage();
  auto c = Record<VelumoLib::VelumoSrcCadente>(0);
  ASSERT_EQ(image->GetCadente(0, &c), 0u);
  // Shown with six decimals this would read 100.123457, and the angle of 1e-9 below would read
  // 0.000000. A dialog that wrote its displayed text back would therefore alter the record and the
  // snapshot.
  c.P1.x = 100.1234567891;
  c.Length = 2.0000004321;
  c.Weight = 0.337;
  c.Angle = 1e-9;
  ASSERT_EQ(image->SetCadente(0, &c), 0u);
  auto p = Record<VelumoLib::VelumoSrcGCPoint>(0);
  ASSERT_EQ(image->GetGCPoint(0, &p), 0u);
  p.Position.y = 200.9876543219;
  p.X = 10.0000001234;
  p.Weight = 0.337;
  ASSERT_EQ(image->SetGCPoint(0, &p), 0u);
  // The records were changed behind the drawing's back, so its entities are rebuilt from them.
  w.Drawing()->Clear();
  LoadDrawingEntities(w.Drawing(), image);
  w.ReloadDrawing(false);
}

// Only the entity of the first object of the kind.
void SelectFirst(TSourceImageForm& w, const TEntityAppID& pair) {
  auto c = Record<VelumoLib::VelumoSrcCadente>();
  auto p = Record<VelumoLib::VelumoSrcGCPoint>();
  // The comma expression reads object 0 into the record first and then yields its ID. Any pair
  // other than kCadenteEntity is taken as a control point.
  const std::uint32_t id = pair == kCadenteEntity
                               ? (w.SourceImage()->GetCadente(0, &c), std::uint32_t{c.ID})
                               : (w.SourceImage()->GetGCPoint(0, &p), std::uint32_t{p.ID});
  w.Drawing()->UnselectAll(nullptr, nullptr);
  const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(FindObjectEntity(w.Drawing(), pair, id));
  // A failed assertion in a helper returns from the helper only; the calling test goes on.
  ASSERT_TRUE(e);
  e->Select(0, 1);
}

// Alt+Return on one object, a real change, Undo; then the dialog again,
// cancelled or confirmed untouched: Undo and Redo stay as they were and
// still move the real change.
TEST_F(SourceEditCommandsTest, ADialogThatChangesNothingKeepsUndoAndRedo) {
  struct Case {
    const char* name;
    TEntityAppID object;
    const char* field;
    const char* value;
    const char* answer;  // of the dialog that changes nothing
  };
  // Each of the two object kinds is tried with both ways of leaving a dialog unchanged. Field and
  // value belong to the real edit that comes first.
  const Case cases[] = {
      {"plumb line length, Cancel", kCadenteEntity, "LengthEdit", "3.5", "CancelButton"},
      {"plumb line length, OK", kCadenteEntity, "LengthEdit", "3.5", "OkBtn"},
      {"control point X, Cancel", kSrcGCPointEntity, "O_X_Edit", "42.5", "CancelButton"},
      {"control point X, OK", kSrcGCPointEntity, "O_X_Edit", "42.5", "OkBtn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      TSourceImageForm* w = OpenPopulated(s);
      ASSERT_NE(w, nullptr);
      RefineFirstObjects(*w);
      // The dialog the object opens.
      auto answer = [&](const char* field, const char* value, const char* button) {
        // Captured by value, because the dialog opens only when the command runs, after this
        // lambda's caller has returned and its parameters are gone. A null field leaves the
        // dialog's contents untouched.
        auto fill = [=](QDialog& d) {
          d.show();
          if (field) d.findChild<QLineEdit*>(field)->setText(value);
          d.findChild<QPushButton*>(button)->click();
        };
        if (c.object == kCadenteEntity)
          s.Answer<TCadenteEditDlg>(fill);
        else
          s.Answer<TGCPointEditDlg>(fill);
        SelectFirst(*w, c.object);
        // The selection was changed directly in the drawing, so the command states are invalidated
        // before a command is sent.
        w->InvalidateCommands(false);
      };
      const std::int32_t key = w->DocKey();
      const std::string before = s.ProjectSnapshot();
      // First pass: a real edit followed by Undo, which leaves no step to undo and one to redo.
      answer(c.field, c.value, "OkBtn");
      ASSERT_TRUE(s.Command(srccmd::kProperties));
      const std::string after = s.ProjectSnapshot();
      ASSERT_NE(after, before);
      ASSERT_TRUE(s.Command(201));
      ASSERT_EQ(s.ProjectSnapshot(), before);

      // Second pass, with the edit waiting in Redo: a step recorded now, even an empty one, would
      // show in the counts of 0 and 1 or cost the Redo.
      answer(nullptr, nullptr, c.answer);
      ASSERT_TRUE(s.Command(srccmd::kProperties));
      EXPECT_EQ(s.ProjectSnapshot(), before);
      EXPECT_EQ(AppUndoStack->StepCount(key, false), 0u);
      EXPECT_EQ(AppUndoStack->StepCount(key, true), 1u);
      ASSERT_TRUE(s.Command(202)) << "Redo is still offered";
      EXPECT_EQ(s.ProjectSnapshot(), after);

      // Third pass, after Redo: the edit is now the one step to undo, and an extra empty step
      // would make Undo take back nothing visible.
      answer(nullptr, nullptr, c.answer);
      ASSERT_TRUE(s.Command(srccmd::kProperties));
      EXPECT_EQ(AppUndoStack->StepCount(key, false), 1u);
      EXPECT_EQ(AppUndoStack->StepCount(key, true), 0u);
      ASSERT_TRUE(s.Command(201)) << "Undo takes the real change back";
      EXPECT_EQ(s.ProjectSnapshot(), before);
    });
  }
}

TEST_F(SourceEditCommandsTest, DeleteTakesObjectsAndVectorsAwayInOneStep) {
  struct Case {
    const char* name;
    std::initializer_list<TEntityAppID> selected;
  };
  // Vectors are matched by their own application ID together with the entity type, so the polyline
  // can be selected along with the image's objects.
  const TEntityAppID polyline{Dravio::CAD_ENTITY_POLYLINE, kVectorAppIdPointOrPolyline};
  const Case cases[] = {
      {"part of the drawing", {kCadenteEntity, kMarkerEntity, polyline}},
      {"everything", {kCadenteEntity, kSrcGCPointEntity, kMarkerEntity, polyline}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&](TSession& s) {
      TSourceImageForm* w = OpenPopulated(s);
      ASSERT_NE(w, nullptr);
      // Both counts are taken from the drawing before the delete, so the checks hold for either
      // case without fixed numbers.
      const unsigned entities = w->Drawing()->GetEntityCount();
      Select(*w, c.selected);
      unsigned selected = 0;
      w->Drawing()->GetSelectedCount(&selected);
      const std::string before = s.ProjectSnapshot();

      DeleteSelectedSrcObjects(*w);
      const std::string after = s.ProjectSnapshot();
      EXPECT_EQ(w->Drawing()->GetEntityCount(), entities - selected);
      // The marker is part of both selections, so none may remain in either case.
      EXPECT_EQ(Count(&VelumoLib::IVelumoSrcImage::GetDistortionMarkerCount, *w), 0u);
      EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 1u);
      EXPECT_TRUE(w->IsActiveTool(u"_select"));

      // Undo must restore the records as well as the entities, and Redo must remove both again;
      // the snapshot checks the project and the entity count checks the drawing.
      ASSERT_TRUE(s.Command(201));
      EXPECT_EQ(s.ProjectSnapshot(), before);
      EXPECT_EQ(w->Drawing()->GetEntityCount(), entities);
      ASSERT_TRUE(s.Command(202));
      EXPECT_EQ(s.ProjectSnapshot(), after);
      EXPECT_EQ(w->Drawing()->GetEntityCount(), entities - selected);
      // The unplaced control point is never shown, so never deleted here.
      EXPECT_EQ(Count(&VelumoLib::IVelumoSrcImage::GetGCPointCount, *w),
                std::string(c.name) == "everything" ? 1u : 2u);
    });
  }
}

TEST_F(SourceEditCommandsTest, TheSelectionsPropertiesReachTheLinker) {
  RunSession([](TSession& s) {
    TSourceImageForm* w = OpenPopulated(s);
    ASSERT_NE(w, nullptr);
    TMainFormDataLinker& linker = MainFormDataLinker();
    // The linker is reached through a global accessor and may already know this window, so it is
    // added only when absent; the test removes it at the end.
    if (!linker.HasWindow(w)) linker.AddWindow(w);
    linker.SetCurrentWindow(w, false);

    Select(*w, {kCadenteEntity, kSrcGCPointEntity});
    ShowSrcSelectionProps(*w);
    int active = -1;
    ObjPropsRecord rec{};
    const void* key = nullptr;
    ASSERT_TRUE(linker.GetCurrentProps(w, &active, &rec, &key));
    // The active value is 1 while something is selected and falls to 0 below once the selection is
    // empty.
    EXPECT_EQ(active, 1);
    EXPECT_EQ(rec.Summary.EntityCount, 3u) << "two plumb lines and a placed point";
    // All three objects have a weight, but only the two plumb lines have a known length, so the
    // slot counts differ. A slot is common when every selected object fills it.
    EXPECT_EQ(rec.Summary.Slots[kSlotWeight].Count, 3u);
    EXPECT_EQ(rec.Summary.Slots[kSlotKnownLength].Count, 2u);
    EXPECT_EQ(rec.Summary.CommonCount, 2u) << "code and weight";

    w->Drawing()->UnselectAll(nullptr, nullptr);
    ShowSrcSelectionProps(*w);
    ASSERT_TRUE(linker.GetCurrentProps(w, &active, &rec, &key));
    EXPECT_EQ(active, 0);
    linker.RemoveWindow(w);
  });
}

}  // namespace
}  // namespace velumo

namespace velumo {
namespace {

// Plumb lines placed with the tools on the sample photograph are in the
// work file: after save, close and open they are back, with their entities.
TEST_F(SourceEditCommandsTest, PlumbLinesOnTheSamplePhotographSurviveSaveAndReopen) {
  RunSession([](TSession& s) {
    const auto id = s.NewProjectWithImage(TSession::SamplePhoto());
    TSourceImageForm* w = s.OpenSourceFromTree(id);
    ASSERT_NE(w, nullptr);
    s.SetView(*w, 1.0, {200, 200});
    ASSERT_TRUE(s.Command(srccmd::kVCad));
    // Two clicks place one plumb line. This one runs nearly upright from (150, 100) to (152, 300),
    // the next nearly level from (100, 250) to (300, 245).
    s.Click({150, 100});
    s.Click({152, 300});
    ASSERT_TRUE(s.Command(srccmd::kHCad));
    s.Click({100, 250});
    s.Click({300, 245});
    // The records are copied out before the project closes, as the values to compare with after
    // reopening.
    std::vector<VelumoLib::VelumoSrcCadente> placed;
    for (std::uint32_t i = 0; i < Count(&VelumoLib::IVelumoSrcImage::GetCadentiCount, *w); ++i) {
      VelumoLib::VelumoSrcCadente c{};
      c.Size = sizeof c;
      w->SourceImage()->GetCadente(i, &c);
      placed.push_back(c);
    }
    ASSERT_EQ(placed.size(), 2u);

    ASSERT_TRUE(s.Project().DoCmd_Save());
    // The name is fetched while the project is still open, because the close comes before the open
    // that needs it.
    const QString file = s.Project().FileName();
    ASSERT_TRUE(s.Project().DoCmd_Close());
    s.Settle();
    ASSERT_FALSE(s.Project().ProjectOpen());
    ASSERT_TRUE(s.Project().DoCmd_Open(file, -1));
    // The earlier window belonged to the closed project, so the pointer is replaced before
    // anything uses it; the image ID still finds the picture in the tree.
    w = s.OpenSourceFromTree(id);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(Count(&VelumoLib::IVelumoSrcImage::GetCadentiCount, *w), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
      VelumoLib::VelumoSrcCadente c{};
      c.Size = sizeof c;
      w->SourceImage()->GetCadente(i, &c);
      // IDs and coordinates are compared exactly, without a tolerance, so saving may neither
      // renumber nor round them.
      EXPECT_EQ(std::uint32_t{c.ID}, std::uint32_t{placed[i].ID});
      EXPECT_EQ(double{c.P1.x}, double{placed[i].P1.x});
      EXPECT_EQ(double{c.P2.y}, double{placed[i].P2.y});
      EXPECT_EQ(double{c.Angle}, double{placed[i].Angle});
      const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(
          FindObjectEntity(w->Drawing(), kCadenteEntity, c.ID));
      EXPECT_TRUE(e) << "plumb line " << i << " is drawn";
    }
    EXPECT_NE(double{placed[0].Angle}, double{placed[1].Angle}) << "one vertical, one horizontal";
  });
}

// The Properties of the selected plumb line asked for through the popup
// menu, the pointer on one of its grips: the right button that opens the
// menu, and the dialog, OK or Cancel, leave no grip waiting for its new
// position. Clicks elsewhere on the photograph move no point.
TEST_F(SourceEditCommandsTest, PropertiesFromThePopupMenuLeaveNoGripWaiting) {
  for (const char* button : {"OkBtn", "CancelButton"}) {
    SCOPED_TRACE(button);
    RunSession([&](TSession& s) {
      TSourceImageForm* w = OpenPopulated(s);
      ASSERT_NE(w, nullptr);
      SelectFirst(*w, kCadenteEntity);
      w->InvalidateCommands(false);
      w->RepaintView();
      auto before = Record<VelumoLib::VelumoSrcCadente>(0);
      ASSERT_EQ(w->SourceImage()->GetCadente(0, &before), 0u);
      // The line's first end (the model keeps drawing points).
      const Kartex::T_POINT2D end{before.P1.x, before.P1.y};
      // Moving the pointer comes first, since the snap state checked next describes what lies
      // under it.
      s.Move(end);
      // The count is asserted before the first result is read, so an empty snap list ends the test
      // here.
      ASSERT_GE(w->SnapState().Count, 1u);
      ASSERT_EQ(w->SnapState().Results[0].Code, kGripSnapCode) << "the pointer is on the grip";
      s.Click(end, Qt::RightButton);
      s.Answer<TCadenteEditDlg>([&](TCadenteEditDlg& d) {
        d.show();
        d.findChild<QPushButton*>(button)->click();
      });
      ASSERT_TRUE(s.Command(srccmd::kProperties));
      const std::int32_t key = w->DocKey();
      // The count is taken after the dialog has closed, so the comparison at the end covers only
      // the two clicks that follow.
      const std::size_t steps = AppUndoStack->StepCount(key, false);

      // Clicks elsewhere on the photograph, on nothing.
      s.Click({end.x + 180, end.y - 120});
      s.Click({end.x + 150, end.y - 200});
      auto after = Record<VelumoLib::VelumoSrcCadente>(0);
      ASSERT_EQ(w->SourceImage()->GetCadente(0, &after), 0u);
      const double x1 = after.P1.x, y1 = after.P1.y, x2 = after.P2.x, y2 = after.P2.y;
      EXPECT_EQ(x1, before.P1.x);
      EXPECT_EQ(y1, before.P1.y);
      EXPECT_EQ(x2, before.P2.x);
      EXPECT_EQ(y2, before.P2.y);
      // A grip picked up by the right click would have left this tool active and taken the next
      // click as the point's new position. The tool, the coordinates and the step count are
      // checked separately.
      EXPECT_FALSE(w->ToolHost()->IsActive(u"_handlemover")) << "no point is waiting to move";
      EXPECT_TRUE(w->ToolHost()->IsActive(u"_select"));
      EXPECT_EQ(AppUndoStack->StepCount(key, false), steps);
    });
  }
}

}  // namespace
}  // namespace velumo
