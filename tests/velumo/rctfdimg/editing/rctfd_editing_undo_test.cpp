// The rectified window's editing commands through the real undo handler:
// each command is one step that Undo takes back whole and Redo repeats.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <regex>
#include <string>

#include "dravio/model/drawing.h"
#include "platform/lintra/wide_text.h"
#include "platform/pixara/roto_trans_imp.h"
#include "tests/velumo/harness/hatch_dialog.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/hatch_setup_dlg.h"
#include "velumo/rctfdimg/dialogs/rctfd_gcpoint_edit_dlg.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/zepn_dialog.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

// These tests run editing commands on a mixed selection and compare the model as text before the
// commands, after them, after undoing and after redoing. OpenMixedScene builds the contents and
// opens the window, and UndoRedoRoundTrip runs a script of commands, undoes as many steps as it
// added and redoes them. Property changes first go through the main form's data linker, then an
// apply command carries them out. The last test works without the round trip: it undoes a change,
// passes through a dialog that alters nothing and checks that Redo still works.
class RctfdEditingUndoTest : public HatchSessionTest {};

// A control point, a line, a polygon and a polyline on two layers.
TRectifiedImageForm* OpenMixedScene(TSession& s, TScene& scene) {
  scene = MakeScene(s);
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  Lintra::CopyToField(p.Code, std::size(p.Code), u"P1");
  p.ImagePt = {50, 50};
  p.Z = 1;
  std::uint32_t index = 0;
  // The function returns a value, so ASSERT macros, which return void, can't be used here; a
  // failure is reported and the setup goes on.
  EXPECT_EQ(scene.image->AddGCPoint(&p, &index), 0u);
  AddLineVector(scene.image.get(), {100, 100}, {300, 120});
  AddVector(scene.image.get(), VelumoLib::VVK_POLYGON,
            {{400, 100}, {500, 100}, {500, 200}, {400, 200}});
  AddVector(scene.image.get(), VelumoLib::VVK_POLYLINE, {{600, 100}, {650, 200}, {700, 100}});
  const auto layers = LayersOf(scene.image.get());
  // A second layer gives the layer change another one to move the selection to.
  VelumoLib::VelumoLayerSettings l = VelumoLib::IVelumoLayersImp::DefaultLayer();
  Lintra::CopyToField(l.Name, std::size(l.Name), u"WALLS");
  EXPECT_EQ(layers->AddLayer(&l, nullptr), 0u);
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(new Pixara::IGfxRotoTransImp());
  EXPECT_EQ(scene.image->SetRotoTrans(rt.get()), 0u);
  // The window opens only after the scene is filled. DeleteAndUndo relies on this setup leaving no
  // undo steps, as it expects exactly one after its delete.
  TRectifiedImageForm* form = Open(s, scene);
  s.Target(form);
  return form;
}

// Project and drawing as text. A vector brought back by Undo has a new
// run-time id, which its entity's word 0 holds: the word is left out.
std::string ModelText(TSession& s, bool withDrawing) {
  // Turns "slot0 17" into "slot0 *", so two states that differ only in these ids compare equal.
  // Being static, the expression is compiled once.
  static const std::regex word0("slot0 [0-9]+");
  if (!withDrawing) return s.ProjectSnapshot();
  return s.ProjectSnapshot() + std::regex_replace(s.DrawingSnapshot(false), word0, "slot0 *");
}

// The script's steps undone give the first state back, redone the second.
void UndoRedoRoundTrip(TSession& s, TRectifiedImageForm* form, const std::function<void()>& script,
                       bool withDrawing = true) {
  auto text = [&] { return ModelText(s, withDrawing); };
  const std::string s0 = text();
  // Only the steps added by the script are undone, so earlier history stays as it was. With 1 step
  // before and 4 after, three are undone and three redone.
  const unsigned before = AppUndoStack->StepCount(form->DocKey(), false);
  script();
  // The first state is compared with text taken after the script has settled, so pending work must
  // be done before the second state is recorded.
  s.Settle();
  const std::string s1 = text();
  const unsigned steps = AppUndoStack->StepCount(form->DocKey(), false) - before;
  EXPECT_GT(steps, 0u);
  for (unsigned i = 0; i < steps; ++i) EXPECT_TRUE(s.Command(201)) << "undo " << i;
  EXPECT_EQ(text(), s0) << "after undo";
  for (unsigned i = 0; i < steps; ++i) EXPECT_TRUE(s.Command(202)) << "redo " << i;
  // The script's result stays applied on return, so a caller can run a second round trip on top of
  // it, as the hatch test does.
  EXPECT_EQ(text(), s1) << "after redo";
}

// Reads the selection's current properties, lets the callback change a few and hands the record
// back to the linker. The callback must also set the matching ValidMask bit. Callers then issue
// the apply command for that property.
template <class F>
void SetSelectionProps(TRectifiedImageForm* form, F&& set) {
  TMainFormDataLinker& linker = MainFormDataLinker();
  auto rec = std::make_unique<ObjPropsRecord>();
  ASSERT_TRUE(linker.GetCurrentProps(form, nullptr, rec.get(), nullptr));
  set(*rec);
  linker.SetCurrentProps(form, *rec, false);
}

TEST_F(RctfdEditingUndoTest, RecolourRestyleAndLayerOfAMixedSelectionUndoAsOneStepEach) {
  RunSession([](TSession& s) {
    TScene scene;
    TRectifiedImageForm* form = OpenMixedScene(s, scene);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    const unsigned before = AppUndoStack->StepCount(form->DocKey(), false);
    UndoRedoRoundTrip(
        s, form,
        [&] {
          SetSelectionProps(form, [](ObjPropsRecord& r) {
            r.ValidMask |= kPropColor;
            Pixara::GfxColor::SetIndex(&r.Color, 1);
          });
          ASSERT_TRUE(s.Command(rctcmd::kApplyColorChange));
          SetSelectionProps(form, [](ObjPropsRecord& r) {
            r.ValidMask |= kPropLineStyle;
            r.LnStyleMode = kLnStyleNamed;
            // The copy writes six characters and no terminator; the zero fill before it ends the
            // name and clears what a longer one left.
            std::fill(std::begin(r.LnStyleName), std::end(r.LnStyleName), u'\0');
            std::u16string(u"DASHED").copy(r.LnStyleName, 6);
          });
          ASSERT_TRUE(s.Command(rctcmd::kApplyLineStyleChange));
          SetSelectionProps(form, [](ObjPropsRecord& r) {
            r.ValidMask |= kPropLayer;
            r.LayerMode = kLayerOne;
            r.LayerIndex = 1;
          });
          ASSERT_TRUE(s.Command(rctcmd::kApplyLayerChange));
        },
        /*withDrawing=*/false);
    // Three commands, three steps.
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), before + 3);
  });
}

TEST_F(RctfdEditingUndoTest, DeleteAndUndo) {
  RunSession([](TSession& s) {
    TScene scene;
    TRectifiedImageForm* form = OpenMixedScene(s, scene);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    UndoRedoRoundTrip(s, form, [&] { ASSERT_TRUE(s.Command(rctcmd::kEditDelete)); });
    // The round trip ends with a redo, so the deletion is on the undo stack again and counts as
    // one step for the whole selection.
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), 1u);
  });
}

TEST_F(RctfdEditingUndoTest, HatchAndTheFreedHatchUndo) {
  RunSession([](TSession& s) {
    TScene scene;
    TRectifiedImageForm* form = OpenMixedScene(s, scene);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    // The hatch is redone at the end of this round trip, so the deletion that follows has it to
    // free. Nothing is selected again in between: the deletion acts on the selection as the redo
    // leaves it.
    UndoRedoRoundTrip(s, form, [&] {
      s.Answer<THatchSetupDlg>(
          [](THatchSetupDlg& d) { d.findChild<QPushButton*>("OkButton")->click(); });
      ASSERT_TRUE(s.Command(rctcmd::kDrawHatch));
    });
    // Deleting the boundaries frees the hatch; Undo binds it again.
    UndoRedoRoundTrip(s, form, [&] { ASSERT_TRUE(s.Command(rctcmd::kEditDelete)); });
  });
}

TEST_F(RctfdEditingUndoTest, ElevationSignAndOpenCloseUndo) {
  RunSession([](TSession& s) {
    TScene scene;
    TRectifiedImageForm* form = OpenMixedScene(s, scene);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    // Two commands in one script: the round trip must undo them in reverse order and redo them in
    // their own, ending with both steps on the stack.
    UndoRedoRoundTrip(s, form, [&] {
      s.Answer<TZEPNDialog>([](TZEPNDialog& d) {
        d.findChild<QLineEdit*>("ESelEdit")->setText("1.5");
        d.findChild<QComboBox*>("PNSelCB")->setCurrentIndex(1);
        d.findChild<QPushButton*>("OkButton")->click();
      });
      ASSERT_TRUE(s.Command(rctcmd::kSetZEPNParms));
      ASSERT_TRUE(s.Command(rctcmd::kToggleFigure));
    });
    EXPECT_EQ(AppUndoStack->StepCount(form->DocKey(), false), 2u);
  });
}

// After an undone change, the Z dialog and the properties of the selection
// cancelled or confirmed untouched: the change can still be redone.
TEST_F(RctfdEditingUndoTest, DialogsThatChangeNothingKeepTheRedo) {
  struct Case {
    const char* name;
    std::uint16_t command;
    const char* button;
  };
  // Each dialog is tried with both ways of closing it, and each case gets a fresh session with its
  // own history.
  const Case cases[] = {
      {"Z and elevation, OK", rctcmd::kSetZEPNParms, "OkButton"},
      {"Z and elevation, Cancel", rctcmd::kSetZEPNParms, "CancelButton"},
      {"properties, OK", rctcmd::kProperties, "OkBtn"},
      {"properties, Cancel", rctcmd::kProperties, "CancelButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSession([&c](TSession& s) {
      TScene scene;
      TRectifiedImageForm* form = OpenMixedScene(s, scene);
      ASSERT_NE(form, nullptr);
      const std::int32_t key = form->DocKey();
      const std::string before = ModelText(s, true);
      ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
      s.Answer<TZEPNDialog>([](TZEPNDialog& d) {
        d.findChild<QLineEdit*>("ESelEdit")->setText("1.5");
        d.findChild<QPushButton*>("OkButton")->click();
      });
      ASSERT_TRUE(s.Command(rctcmd::kSetZEPNParms));
      const std::string after = ModelText(s, true);
      // Makes sure there is a real change to redo; otherwise the final comparison would pass
      // without showing anything.
      ASSERT_NE(after, before);
      ASSERT_TRUE(s.Command(rctcmd::kEditUndo));
      ASSERT_EQ(ModelText(s, true), before);

      // The dialogs need a selection, and it is made again here rather than relying on what the
      // Undo left.
      ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
      // Takes the base QDialog, so the same handler can answer either dialog type.
      auto press = [&c](QDialog& d) {
        d.show();
        d.findChild<QPushButton*>(c.button)->click();
      };
      // The answer must match the dialog the command opens. For the properties the point's dialog
      // is enough: the scene has one control point and no known measure.
      if (c.command == rctcmd::kSetZEPNParms)
        s.Answer<TZEPNDialog>(press);
      else
        s.Answer<TRctfdGCPointEditDlg>(press);
      ASSERT_TRUE(s.Command(c.command));
      EXPECT_EQ(ModelText(s, true), before);
      // The only change has been undone, so the count is 0; an empty step recorded by the dialog
      // would make it 1.
      EXPECT_EQ(AppUndoStack->StepCount(key, false), 0u);
      ASSERT_TRUE(s.Command(rctcmd::kEditRedo)) << "Redo is still offered";
      EXPECT_EQ(ModelText(s, true), after);
    });
  }
}

}  // namespace
}  // namespace velumo::harness
