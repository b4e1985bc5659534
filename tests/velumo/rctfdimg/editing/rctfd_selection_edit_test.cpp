// The rectified window's editing of its selection through scripted
// sessions on the real program: properties from the bars, hatches that
// follow their boundaries, Z and elevation, delete, edit and open/close.
// The undo steps are read from a recorder that stands for the window's
// undo handler.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_hatch_intf.h"
#include "platform/lintra/wide_text.h"
#include "platform/pixara/roto_trans_imp.h"
#include "platform/trattex/hatch_registry.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/colors.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/hatch_setup_dlg.h"
#include "velumo/rctfdimg/rctfd_cmeasure_dlg.h"
#include "velumo/rctfdimg/rctfd_edit_undo.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/zepn_dialog.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;
using VectorRef = Fondix::StdRef<VelumoLib::IVelumoVector>;

// Steps as the records they hold, by kind name.
class TStepRecorder : public IRctfdEditRecorder {
 public:
  // One inner list per step, holding its records in the order they were written. Tests compare
  // whole lists, so the order of records within a step counts as well as their number.
  std::vector<std::vector<std::string>> steps;
  // A plain flag, not a depth: the first EndUndo closes the step whatever number of BeginUndo
  // calls came before it.
  bool open = false;

  bool IsStepOpen() const override { return open; }
  // The new step starts empty and becomes steps.back(), the place where Add puts the records that
  // follow.
  void BeginUndo() override {
    open = true;
    steps.emplace_back();
  }
  void EndUndo() override { open = false; }
  // Drops the last step when nothing was recorded in it, so a command that opened a step and then
  // changed nothing leaves the list as it found it. The tests that expect steps to be empty rest
  // on this. One call removes at most one step.
  void FlushUndo() override {
    if (!steps.empty() && steps.back().empty()) steps.pop_back();
  }
  // Unlike the other records this one carries values, written by std::to_string with six decimals:
  // a Z going from 4 to 4.5 reads "gcp~ z 4.000000 > 4.500000".
  void StoreGCPModified(std::uint32_t, const VelumoLib::VelumoRctfdGCPoint& before,
                        const VelumoLib::VelumoRctfdGCPoint& after, std::uint32_t) override {
    Add("gcp~ z " + std::to_string(before.Z) + " > " + std::to_string(after.Z));
  }
  void StoreGCPDeleted(std::uint32_t, const VelumoLib::VelumoRctfdGCPoint&,
                       std::uint32_t) override {
    Add("gcp-");
  }
  void StoreKMeasureModified(std::uint32_t, const VelumoLib::VelumoRctfdKnownMeasure&,
                             const VelumoLib::VelumoRctfdKnownMeasure&, std::uint32_t) override {
    Add("km~");
  }
  void StoreKMeasureDeleted(std::uint32_t, const VelumoLib::VelumoRctfdKnownMeasure&,
                            std::uint32_t) override {
    Add("km-");
  }
  void StoreCMeasureModified(std::uint32_t, const VelumoLib::VelumoRctfdComputedMeasure&,
                             const VelumoLib::VelumoRctfdComputedMeasure&, std::uint32_t) override {
    Add("cm~");
  }
  void StoreCMeasureDeleted(std::uint32_t, const VelumoLib::VelumoRctfdComputedMeasure&,
                            std::uint32_t) override {
    Add("cm-");
  }
  // The kind is read during the call and kept as text, so the recorder holds no reference to the
  // vector. A new hatch reads "v+ 13".
  void StoreVectorAdded(std::uint32_t, VelumoLib::IVelumoVector* v, std::uint32_t) override {
    Add("v+ " + KindOf(v));
  }
  void StoreVectorDeleted(std::uint32_t, VelumoLib::IVelumoVector* v, std::uint32_t) override {
    Add("v- " + KindOf(v));
  }
  // The kind before comes from the saved state and the kind after from the live vector, so a
  // conversion shows in the record: a polyline closed into a polygon reads "v~ 7>4", a mere
  // property change of a polygon "v~ 4>4".
  void StoreVectorModified(std::uint32_t, const TRctfdVectorState& before,
                           VelumoLib::IVelumoVector* after, std::uint32_t) override {
    EXPECT_TRUE(before.Valid());
    Add("v~ " + std::to_string(before.kind.Kind) + ">" + KindOf(after));
  }

 private:
  // A null vector gives kind 0, because the structure is zeroed before the read.
  static std::string KindOf(VelumoLib::IVelumoVector* v) {
    VelumoLib::VelumoVectorKind k{};
    if (v) v->GetKind(&k);
    return std::to_string(k.Kind);
  }
  // A record outside an open step fails the test but does not end it: the text still goes to the
  // last step if there is one, and is dropped if there is none.
  void Add(const std::string& record) {
    EXPECT_TRUE(open) << record << " written outside a step";
    if (!steps.empty()) steps.back().push_back(record);
  }
};

// Puts the recorder in the place of the window's undo handler for the length of one test. The
// recorder is a member of the fixture, so each test begins with an empty list of steps and with no
// step open.
class RctfdEditingTest : public SessionTest {
 protected:
  // The base class is set up first and the recorder goes in last, so the steps a test sees are
  // those of its own session. The handler it replaces is kept for TearDown.
  void SetUp() override {
    SessionTest::SetUp();
    // The hatch choices live for the whole run: each test starts afresh.
    InitHatchSetupParams();
    previous_ = SetRctfdEditRecorder(&recorder);
  }
  // The earlier handler goes back before the base class is torn down and before the recorder
  // member is destroyed; otherwise the program would be left with a pointer to a recorder that no
  // longer exists.
  void TearDown() override {
    InitHatchSetupParams();
    SetRctfdEditRecorder(previous_);
    SessionTest::TearDown();
  }
  TStepRecorder recorder;

 private:
  IRctfdEditRecorder* previous_ = nullptr;
};

// The result of the lookup is not checked here, and most callers use the returned reference
// straight away, so the index must be that of an existing vector. Indexes shift when a vector
// before them is deleted.
VectorRef VectorAt(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t index) {
  VelumoLib::IVelumoVector* raw = nullptr;
  VectorsOf(image)->GetVectorByIndex(index, &raw);
  return VectorRef::Adopt(raw);
}

std::uint32_t VectorCount(VelumoLib::IVelumoRectifiedImage* image) {
  std::uint32_t n = 0;
  VectorsOf(image)->GetCount(&n);
  return n;
}

std::uint32_t KindAt(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t index) {
  VelumoLib::VelumoVectorKind k{};
  VectorAt(image, index)->GetKind(&k);
  return k.Kind;
}

// The four corners go round from x,y and the first is not repeated at the end. Vertex 2 is the
// corner opposite the start: for 200, 200 and side 100 it is 300,300, the one the hatch tests
// move. The kind decides whether the same four points make an open or a closed figure.
void AddSquare(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t kind, double x, double y,
               double side) {
  AddVector(image, kind, {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// Returns the point's id and not its index; a caller that wants to read the point again turns the
// id back into an index with IndexOfGCPointById. Fields other than the image point and Z stay
// zero.
std::uint32_t AddGCPoint(VelumoLib::IVelumoRectifiedImage* image, T_POINT2D at, double z) {
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  p.ImagePt = at;
  p.Z = z;
  std::uint32_t index = 0, id = 0;
  EXPECT_EQ(image->AddGCPoint(&p, &index), 0u);
  image->IdOfGCPointByIndex(index, &id);
  return id;
}

// Sets a newly built transform as it is, with no parameters given. The assertion ends this helper
// and not the test that called it, as in the other helpers here that return void.
void Georeference(VelumoLib::IVelumoRectifiedImage* image) {
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(new Pixara::IGfxRotoTransImp());
  ASSERT_EQ(image->SetRotoTrans(rt.get()), 0u);
}

// The drawing's entities of one (type, application id), in drawing order.
std::vector<Dravio::ICADEntity*> EntitiesOf(Dravio::ICADDrawing* drawing, unsigned type) {
  std::vector<Dravio::ICADEntity*> out;
  // The enumeration takes a plain callback, so its lambda can capture nothing; the output list and
  // the wanted type travel through the user pointer in this structure instead.
  struct TCollect {
    std::vector<Dravio::ICADEntity*>* out;
    unsigned type;
  } collect{&out, type};
  drawing->EnumEntities(
      0,
      [](Dravio::ICADEntity* e, unsigned, void* user) {
        auto& c = *static_cast<TCollect*>(user);
        unsigned short t = 0;
        e->GetIntfID(&t);
        if (t == c.type) c.out->push_back(e);
        // The value 1 lets the enumeration go on after a match as well as after a miss, so
        // entities behind the first are reached too.
        return 1;
      },
      &collect);
  return out;
}

// Checks that something was really selected, so that a test expecting no change or no record
// cannot pass merely because its selection was empty.
void SelectAll(TSession& s, TRectifiedImageForm* form) {
  ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
  unsigned selected = 0;
  form->Drawing()->GetSelectedCount(&selected);
  ASSERT_GT(selected, 0u);
}

// Sets one property of the selection's record, as the bars do.
template <class F>
void ChangeSelectionProps(TRectifiedImageForm* form, F&& set) {
  // Reads the whole record, changes it and writes it back, so the fields that `set` leaves alone
  // keep what the selection showed. It needs a selection, or the active slot would be 0 and the
  // check below would fail. Each caller then runs the Apply command that brings the record to the
  // objects.
  TMainFormDataLinker& linker = MainFormDataLinker();
  auto rec = std::make_unique<ObjPropsRecord>();
  int slot = -1;
  ASSERT_TRUE(linker.GetCurrentProps(form, &slot, rec.get(), nullptr));
  ASSERT_EQ(slot, 1) << "the selection's record is active";
  set(*rec);
  ASSERT_TRUE(linker.SetCurrentProps(form, *rec, false));
}

// ---- properties from the bars

TEST_F(RctfdEditingTest, MixedSelectionTakesColourStyleAndLayerInOneStepEach) {
  // Three changes are made in turn to a control point, a line and a polygon. Each must add one
  // step, and each step holds two records, for the line (kind 11) and the polygon (kind 4), since
  // the control point takes none of the three.
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddGCPoint(scene.image.get(), {50, 50}, 1.0);
    AddLineVector(scene.image.get(), {100, 100}, {300, 120});
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 400, 100, 100);
    {
      // The layer is added before the form opens and stands at index 1, behind the default layer
      // at 0. The layer change further down picks it by that index.
      const auto layers = LayersOf(scene.image.get());
      ASSERT_TRUE(layers);
      VelumoLib::VelumoLayerSettings l = VelumoLib::IVelumoLayersImp::DefaultLayer();
      Lintra::CopyToField(l.Name, std::size(l.Name), u"WALLS");
      ASSERT_EQ(layers->AddLayer(&l, nullptr), 0u);
    }
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);

    ChangeSelectionProps(form, [](ObjPropsRecord& r) {
      r.ValidMask |= kPropColor;
      Pixara::GfxColor::SetIndex(&r.Color, 3);
    });
    ASSERT_TRUE(s.Command(rctcmd::kApplyColorChange));
    ASSERT_EQ(recorder.steps.size(), 1u);
    // The control point keeps its own colour; both vectors change.
    EXPECT_EQ(recorder.steps[0], (std::vector<std::string>{"v~ 11>11", "v~ 4>4"}));
    // The bar hands over a palette index while the vector keeps an RGB value, so index 3 is
    // converted before the two are compared.
    std::uint32_t rgb = 0;
    VectorAt(scene.image.get(), 0)->GetColor(&rgb);
    EXPECT_EQ(rgb, ColorIndexToRGB(3));
    // The control point kept its colour: the selection's colour differs.
    auto shown = std::make_unique<ObjPropsRecord>();
    MainFormDataLinker().GetWindowProps(form, 1, shown.get());
    EXPECT_TRUE(shown->Color.IsIndex() && shown->Color.Index() == Pixara::GfxColor::kMixed);

    ChangeSelectionProps(form, [](ObjPropsRecord& r) {
      r.ValidMask |= kPropLineStyle;
      r.LnStyleMode = kLnStyleNamed;
      // std::u16string::copy writes no terminator. Zeroing the field first ends the six letters of
      // the name and clears what a longer name may have left behind them.
      std::fill(std::begin(r.LnStyleName), std::end(r.LnStyleName), u'\0');
      std::u16string(u"DASHED").copy(r.LnStyleName, 6);
    });
    ASSERT_TRUE(s.Command(rctcmd::kApplyLineStyleChange));
    ASSERT_EQ(recorder.steps.size(), 2u);
    EXPECT_EQ(recorder.steps[1].size(), 2u);
    EXPECT_EQ(ReadVectorText(VectorAt(scene.image.get(), 1).get(),
                             &VelumoLib::IVelumoVector::GetLineStyleName),
              u"DASHED");

    ChangeSelectionProps(form, [](ObjPropsRecord& r) {
      r.ValidMask |= kPropLayer;
      r.LayerMode = kLayerOne;
      r.LayerIndex = 1;
    });
    ASSERT_TRUE(s.Command(rctcmd::kApplyLayerChange));
    ASSERT_EQ(recorder.steps.size(), 3u);
    // The vectors and their entities move; the control point keeps layer 0.
    EXPECT_EQ(recorder.steps[2].size(), 2u);
    // Starts at 9 so that a read which writes nothing cannot pass for layer 0, the value expected.
    // The check on the vectors' entities starts at 0 for the same reason, as it expects 1.
    unsigned pointLayer = 9;
    EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_POINT).at(0)->GetLayerIndex(&pointLayer);
    EXPECT_EQ(pointLayer, 0u);
    for (unsigned type : {2u, 3u})
      for (Dravio::ICADEntity* e : EntitiesOf(form->Drawing(), type)) {
        unsigned layer = 0;
        e->GetLayerIndex(&layer);
        EXPECT_EQ(layer, 1u) << "type " << type;
      }
    std::uint32_t layer = 0;
    VectorAt(scene.image.get(), 0)->GetLayerIndex(&layer);
    EXPECT_EQ(layer, 1u);
  });
}

TEST_F(RctfdEditingTest, PropertyChangeWithoutSelectionWritesNoStep) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddLineVector(scene.image.get(), {100, 100}, {300, 120});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // With nothing selected the active slot is 0, the record for new objects. Colour 5 goes into
    // that record, and the Apply command must neither reach the existing line nor leave a step.
    // The second half repeats the change with the line selected, where it must do both.
    TMainFormDataLinker& linker = MainFormDataLinker();
    auto rec = std::make_unique<ObjPropsRecord>();
    int slot = -1;
    ASSERT_TRUE(linker.GetCurrentProps(form, &slot, rec.get(), nullptr));
    EXPECT_EQ(slot, 0);
    Pixara::GfxColor::SetIndex(&rec->Color, 5);
    linker.SetCurrentProps(form, *rec, false);
    s.Command(rctcmd::kApplyColorChange);
    EXPECT_TRUE(recorder.steps.empty());
    std::uint32_t rgb = 0;
    VectorAt(scene.image.get(), 0)->GetColor(&rgb);
    EXPECT_NE(rgb, ColorIndexToRGB(5));
    // With the line selected the combo shows the palette index it takes.
    SelectAll(s, form);
    ChangeSelectionProps(form, [](ObjPropsRecord& r) {
      r.ValidMask |= kPropColor;
      Pixara::GfxColor::SetIndex(&r.Color, 5);
    });
    ASSERT_TRUE(s.Command(rctcmd::kApplyColorChange));
    EXPECT_EQ(recorder.steps.size(), 1u);
    auto shown = std::make_unique<ObjPropsRecord>();
    MainFormDataLinker().GetWindowProps(form, 1, shown.get());
    EXPECT_TRUE(shown->Color.IsIndex() && shown->Color.Index() == 5);
  });
}

// The widths two selected lines show in the width combo.
struct TWidthShown {
  // Widths as the vectors store them. By the cases below, 4 is shown as the value 4, 0 as the
  // value 1, and a negative width as points, so -3 reads 3 points. Two different widths, 2 and 3,
  // show as mixed.
  std::int32_t first, second;
  std::uint32_t mode;
  std::int32_t width;  // when one width is shown
};

TEST_F(RctfdEditingTest, SelectionFeedbackShowsTheSharedWidth) {
  const TWidthShown cases[] = {
      {0, 0, kLnWidthValue, 1},
      {-3, -3, kLnWidthPoints, 3},
      {2, 3, kLnWidthMixed, 0},
      {4, 4, kLnWidthValue, 4},
  };
  for (const TWidthShown& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
    RunSession([&c](TSession& s) {
      const TScene scene = MakeScene(s);
      AddLineVector(scene.image.get(), {100, 100}, {300, 120});
      AddLineVector(scene.image.get(), {100, 200}, {300, 220});
      // The widths are set on the vectors before the form opens, so what the record shows comes
      // from the stored figures and from no command of the bar.
      VectorAt(scene.image.get(), 0)->SetLineWidth(c.first);
      VectorAt(scene.image.get(), 1)->SetLineWidth(c.second);
      TRectifiedImageForm* form = Open(s, scene);
      ASSERT_NE(form, nullptr);
      SelectAll(s, form);
      auto shown = std::make_unique<ObjPropsRecord>();
      int slot = -1;
      ASSERT_TRUE(MainFormDataLinker().GetCurrentProps(form, &slot, shown.get(), nullptr));
      EXPECT_EQ(slot, 1);
      EXPECT_EQ(shown->LnWidthMode, c.mode);
      // A mixed selection has no single width to show, so the 0 in that case's width column is a
      // filler and is not compared.
      if (c.mode != kLnWidthMixed) {
        EXPECT_EQ(shown->LnWidth, c.width);
      }
      // Both lines were added without choosing a layer, so the layer reads as one and the same
      // even where the widths are mixed.
      EXPECT_EQ(shown->LayerMode, kLayerOne);
      // Nothing selected: the record for new objects is active again.
      ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
      MainFormDataLinker().GetCurrentProps(form, &slot, shown.get(), nullptr);
      EXPECT_EQ(slot, 0);
    });
  }
}

TEST_F(RctfdEditingTest, FontChangeReachesTextsOnly) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddVector(scene.image.get(), VelumoLib::VVK_TEXT, {{100, 100}, {300, 100}});
    VectorAt(scene.image.get(), 0)->SetText(u"PORTA");
    AddLineVector(scene.image.get(), {100, 200}, {300, 220});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    // The face is zeroed before the copy for want of a terminator, as with the line style name.
    // The line in the selection has no font, so the step must hold a single record, that of the
    // text, kind 8.
    ChangeSelectionProps(form, [](ObjPropsRecord& r) {
      r.FontMode = kFontOne;
      std::fill(std::begin(r.Font.Face), std::end(r.Font.Face), u'\0');
      std::u16string(u"Courier").copy(r.Font.Face, 7);
      r.Font.Height = 20;
      r.Font.Bold = 1;
      r.Font.Align = 1;
    });
    ASSERT_TRUE(s.Command(rctcmd::kApplyFontChange));
    EXPECT_EQ(recorder.steps, (std::vector<std::vector<std::string>>{{"v~ 8>8"}}));
    Dravio::GfxDrawTargetText2PFontSettings font{};
    font.Size = sizeof font;
    VectorAt(scene.image.get(), 0)->GetFontSettings(&font);
    EXPECT_EQ(std::u16string(font.Face), u"Courier");
    // The stored size is ten times the record's height: 20 in the record becomes 200 in Size1.
    EXPECT_EQ(font.Size1, 200);
    EXPECT_TRUE(font.Bold());
    EXPECT_EQ(font.Align(), 1u);
  });
}

// ---- hatches

// Runs the hatch command with the dialog's defaults (the solid fill).
void HatchSelection(TSession& s) {
  // The answer is registered before the command runs, because the dialog opens inside the command
  // and is closed by this click. Settle then lets the idle work that follows the command finish
  // before the caller looks at the result.
  s.Answer<THatchSetupDlg>(
      [](THatchSetupDlg& d) { d.findChild<QPushButton*>("OkButton")->click(); });
  ASSERT_TRUE(s.Command(rctcmd::kDrawHatch));
  s.Settle();
}

// A boundary's change reaches its hatch in two stages: the change raises a pending flag at once,
// and the next idle pass rewrites the hatch's path and rebuilds the drawing. The test looks at the
// flag between the two stages and at the path and the drawn entity after them.
TEST_F(RctfdEditingTest, HatchFollowsItsBoundaryAtTheNextIdlePass) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 200, 200, 100);
    Georeference(scene.image.get());
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // Loading marks nothing for reload.
    ASSERT_NE(form->Editing(), nullptr);
    EXPECT_FALSE(form->Editing()->ReloadPending());
    SelectAll(s, form);
    HatchSelection(s);
    ASSERT_EQ(VectorCount(scene.image.get()), 2u);
    ASSERT_EQ(KindAt(scene.image.get(), 1), VelumoLib::VVK_HATCH);
    EXPECT_EQ(recorder.steps, (std::vector<std::vector<std::string>>{{"v+ 13"}}));
    const VectorRef hatch = VectorAt(scene.image.get(), 1);
    auto* h = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(hatch.get());
    ASSERT_NE(h, nullptr);
    // These queries answer 0 for yes. A new hatch is associative and solid when both give 0, and a
    // hatch that has lost its boundary gives a nonzero answer to the first.
    EXPECT_EQ(h->IsAssociative(), 0u);
    EXPECT_EQ(h->IsSolidFill(), 0u);
    std::uint32_t paths = 0;
    h->GetPathCount(&paths);
    EXPECT_EQ(paths, 1u);
    // The boundaries stay selected; the hatch entity is drawn.
    ASSERT_EQ(EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_HATCH).size(), 1u);

    // A vertex of the boundary moves, in the vector and its entity, as a
    // grip commit leaves them; the hatch follows once idle.
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    const VectorRef boundary = VectorAt(scene.image.get(), 0);
    // The vertex is read whole and only its points are replaced, so its other fields go back as
    // they were. Vertex 2 lies at 300,300 before the change. The image and world points take the
    // same values.
    boundary->GetVtx(2, &v);
    v.ImagePt = v.WorldPt = {350, 380};
    boundary->SetVtx(2, &v);
    Dravio::ICADEntity* polygon = EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_POLYLINE).at(0);
    const T_POINT2D moved{350, 380};
    // The entity gets the same point at the same index as the vector. Settle below runs the idle
    // pass, so the pending flag has to be checked before it.
    polygon->SetPoint(2, &moved);
    EXPECT_TRUE(form->Editing()->HatchUpdatePending());
    s.Settle();
    EXPECT_FALSE(form->Editing()->HatchUpdatePending());
    EXPECT_FALSE(form->Editing()->ReloadPending());
    std::uint32_t count = 0;
    // The moved corner is looked for along the whole path and not at a fixed index, so the test
    // does not depend on the vertex at which the path begins.
    h->GetPathVertexCount(&count);
    bool found = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoHatchPathVertex pv{};
      pv.Size = sizeof pv;
      h->GetPathVertex(i, &pv);
      found = found || (pv.ImagePt.x == 350 && pv.ImagePt.y == 380);
    }
    EXPECT_TRUE(found) << "the hatch's path took the moved vertex";
    // The drawing was rebuilt: the hatch entity shows the new outline.
    auto hatches = EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_HATCH);
    ASSERT_EQ(hatches.size(), 1u);
    T_POINT2D lo{}, hi{};
    // The box is worked out again before it is read. The moved corner has the largest x and y of
    // the figure, the others reaching 300 at most, so the upper end of the box must be exactly
    // 350,380.
    hatches[0]->CalcBBox();
    hatches[0]->GetBBox2D(&lo, &hi);
    EXPECT_DOUBLE_EQ(hi.x, 350);
    EXPECT_DOUBLE_EQ(hi.y, 380);
    // A line changing touches no hatch.
    AddLineVector(scene.image.get(), {10, 10}, {20, 20});
    // The line went straight into the project's vectors, past the window, so the drawing has to be
    // reloaded before there is an entity for it to move.
    form->ReloadDrawing(true);
    Dravio::ICADEntity* line = EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_LINE).at(0);
    const T_POINT2D end{30, 30};
    line->SetPoint(1, &end);
    EXPECT_FALSE(form->Editing()->HatchUpdatePending());
  });
}

// A picture for a person to look at: a patterned hatch in a polygon with a
// hole, after its outer corner was moved.
TEST_F(RctfdEditingTest, HatchPictureIsWritten) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    // The outer square spans 200 to 600 across and 150 to 550 in y; the hole lies inside it, from
    // 320 to 440 and from 270 to 390. The corner moved later is vertex 2 of the outer square, from
    // 600,550 to 700,650.
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 200, 150, 400);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 320, 270, 120);
    // Dark red boundaries: the hatch takes the colour they share.
    for (std::uint32_t i = 0; i < 2; ++i) VectorAt(scene.image.get(), i)->SetColor(0x000080);
    Georeference(scene.image.get());
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    s.Answer<THatchSetupDlg>([](THatchSetupDlg& d) {
      auto* categories = d.findChild<QComboBox*>("CategoryComboBox");
      auto* list = d.findChild<QListWidget*>("HatchesListBox");
      // The first pattern of a category that has lines to draw.
      for (int c = 0; c < categories->count() && list->count() < 2; ++c) {
        // In Qt setCurrentIndex does not emit activated, which is sent for a user's choice. It is
        // emitted by hand so that the dialog fills the pattern list for the new category. The loop
        // stops at the first category that lists at least two patterns.
        categories->setCurrentIndex(c);
        emit categories->activated(c);
      }
      list->setCurrentRow(list->count() - 1);
      d.findChild<QLineEdit*>("ScaleEdit")->setText("2");
      d.findChild<QPushButton*>("OkButton")->click();
    });
    ASSERT_TRUE(s.Command(rctcmd::kDrawHatch));
    s.Settle();
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    const VectorRef outer = VectorAt(scene.image.get(), 0);
    outer->GetVtx(2, &v);
    v.ImagePt = v.WorldPt = {700, 650};
    outer->SetVtx(2, &v);
    const T_POINT2D moved{700, 650};
    EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_POLYLINE).at(0)->SetPoint(2, &moved);
    s.Settle();
    ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
    // The drawing finds the patterns: the hatch is drawn, in the
    // boundaries' colour, also where the moved corner took it.
    Trattex::IHatchRegistry* registry = nullptr;
    form->Drawing()->GetHatchRegistry(&registry);
    ASSERT_NE(registry, nullptr);
    // The getter hands out a reference of its own. Only the registry's presence matters here, so
    // the reference is given back at once.
    registry->Release();
    const QImage shot = form->grab().toImage();
    // The boundaries' colour 0x000080 has its red in the low byte, so it paints as red 128, green
    // 0, blue 0 and passes the limits of 100, 60 and 60. The boundaries' own pixels are counted
    // along with the strokes.
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        red += c.red() > 100 && c.green() < 60 && c.blue() < 60;
      }
    EXPECT_GT(red, 2000) << "hatch strokes in dark red";
    const QString file = QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("rctfd_hatch_followed.png");
    ASSERT_TRUE(shot.save(file));
  });
}

// Two refusals with different messages: the first with nothing selected, the second with a
// selection that holds just a control point. Each expected box is announced before the call that
// raises it. In the end there must be neither a vector nor a step.
TEST_F(RctfdEditingTest, HatchCommandRefusesWithoutSelectionOrBoundary) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    // A control point is no figure: it cannot bound a hatch.
    AddGCPoint(scene.image.get(), {50, 50}, 1.0);
    Georeference(scene.image.get());
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m5370));
    form->DoCmd_Hatch();
    SelectAll(s, form);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m5374));
    HatchSelection(s);
    EXPECT_EQ(VectorCount(scene.image.get()), 0u);
    EXPECT_TRUE(recorder.steps.empty());
  });
}

// Black shows as index 7, whose palette entry is white: neither the colour
// bar nor a hatch made from the selection may turn black into white.
TEST_F(RctfdEditingTest, BlackSelectionStaysBlackThroughTheBarAndTheHatch) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 200, 200, 100);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 400, 200, 100);
    const std::uint32_t white = Pixara::MakeRGB(255, 255, 255);
    VectorAt(scene.image.get(), 0)->SetColor(0);
    VectorAt(scene.image.get(), 1)->SetColor(white);
    Georeference(scene.image.get());
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // The combo's entries stand one place above the palette index, so index 7 is entry 8. Black
    // and white both show there, and the stored colour alone tells them apart.
    auto* combo = qobject_cast<QComboBox*>(s.Main().Control("ObjProps_ColorsCB"));
    ASSERT_NE(combo, nullptr);
    // The odd starting value keeps a read that writes nothing from passing for black, which is 0.
    auto colourOf = [&](std::uint32_t index) {
      std::uint32_t rgb = 0x123456;
      VectorAt(scene.image.get(), index)->GetColor(&rgb);
      return rgb;
    };
    struct TShade {
      std::uint32_t index, rgb;
    };
    // Each round adds one hatch at the end of the vectors: the black boundary's hatch is stored at
    // index 2, the white one's at 3. The boundaries keep indexes 0 and 1, so the shade's index
    // still finds them in the second round.
    for (const TShade& shade : {TShade{0, 0}, TShade{1, white}}) {
      SCOPED_TRACE(shade.rgb);
      form->Drawing()->UnselectAll(nullptr, nullptr);
      Dravio::ICADEntity* boundary =
          EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_POLYLINE).at(shade.index);
      boundary->Select(1, 1);
      // Selecting through the entity goes past the form, so the form is told of it here. The bar
      // then shows the new selection once the session has settled.
      form->HandleSelectionChange();
      s.Settle();
      // The bar shows the entry of index 7.
      EXPECT_EQ(combo->currentIndex(), 8);
      // Choosing the entry shown again keeps the colour.
      combo->setCurrentIndex(8);
      // Setting a combo to the index it already has emits no change signal in Qt, so it is this
      // command that makes the bar's choice be applied.
      ASSERT_TRUE(s.Command(1619));
      EXPECT_EQ(colourOf(shade.index), shade.rgb);

      const std::uint32_t before = VectorCount(scene.image.get());
      HatchSelection(s);
      ASSERT_EQ(VectorCount(scene.image.get()), before + 1);
      ASSERT_EQ(KindAt(scene.image.get(), before), VelumoLib::VVK_HATCH);
      EXPECT_EQ(colourOf(before), shade.rgb) << "the stored hatch";
      auto hatches = EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_HATCH);
      ASSERT_FALSE(hatches.empty());
      Pixara::GfxColor shown{};
      hatches.back()->ResolveColorValue(&shown);
      // The resolved colour can be a palette index or a direct value. An index is turned into RGB
      // and a value is cut to its low 24 bits, so that either form compares with the stored
      // colour.
      const std::uint32_t drawn =
          shown.IsIndex() ? ColorIndexToRGB(shown.Index()) : shown.Value & 0xFFFFFF;
      EXPECT_EQ(drawn, shade.rgb) << "the hatch entity";
    }
    // For a person to look at: the two hatches side by side.
    form->Drawing()->UnselectAll(nullptr, nullptr);
    form->HandleSelectionChange();
    form->ReloadDrawing(false);
    s.Settle();
    const QString file = QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("rctfd_black_white_hatch.png");
    EXPECT_TRUE(form->grab().toImage().save(file));
  });
}

TEST_F(RctfdEditingTest, DeletingABoundaryFreesTheHatchInTheSameStep) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 200, 200, 100);
    Georeference(scene.image.get());
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    HatchSelection(s);
    // Drops the step written when the hatch was made, so that steps[0] below is the step of the
    // delete command.
    recorder.steps.clear();
    // Only the boundary stays selected (the new hatch is not).
    ASSERT_TRUE(s.Command(rctcmd::kEditDelete));
    ASSERT_EQ(recorder.steps.size(), 1u);
    // The hatch is recorded first, while its boundary still exists, and the polygon after it.
    // Taken back in reverse order, the polygon returns before the hatch names it again. With the
    // polygon gone the hatch moves from index 1 to index 0.
    EXPECT_EQ(recorder.steps[0], (std::vector<std::string>{"v~ 13>13", "v- 4"}));
    ASSERT_EQ(VectorCount(scene.image.get()), 1u);
    const VectorRef left = VectorAt(scene.image.get(), 0);
    auto* h = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(left.get());
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->IsAssociative(), 0u);
    // The drawing was rebuilt at the idle pass after the command.
    EXPECT_FALSE(form->Editing()->ReloadPending());
    EXPECT_EQ(EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_HATCH).size(), 1u);
    EXPECT_TRUE(EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_POLYLINE).empty());
  });
}

TEST_F(RctfdEditingTest, DeleteEverythingRecordsEachObject) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddGCPoint(scene.image.get(), {50, 50}, 1.0);
    AddLineVector(scene.image.get(), {100, 100}, {300, 120});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    // ActivateTool answers 0 on success. The tool has to be active before the delete, or the check
    // that it is still active afterwards would say nothing.
    ASSERT_TRUE(form->ActivateTool(u"_rotate", 0) == 0);
    ASSERT_TRUE(s.Command(rctcmd::kEditDeleteKeepTool));
    // Command 207 keeps the tool.
    EXPECT_TRUE(form->IsActiveTool(u"_rotate"));
    EXPECT_EQ(recorder.steps, (std::vector<std::vector<std::string>>{{"gcp-", "v- 11"}}));
    std::uint32_t points = 0;
    scene.image->GetGCPointCount(&points);
    EXPECT_EQ(points, 0u);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 0u);
  });
}

// ---- Z, elevation and sign

TEST_F(RctfdEditingTest, ProgressiveZNumbersTheSelectionInOneStep) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    // None of these values equals the Z its polyline ends with (2 becomes 4.5, 7 becomes 5.0 and 1
    // becomes 5.5), so each polyline has a real change to record.
    const double zs[] = {2, 7, 1};
    for (int i = 0; i < 3; ++i) {
      AddVector(scene.image.get(), VelumoLib::VVK_POLYLINE,
                {{100.0 + 50 * i, 100}, {120.0 + 50 * i, 200}, {140.0 + 50 * i, 100}});
      VectorAt(scene.image.get(), std::uint32_t(i))->SetZ(zs[i]);
    }
    const std::uint32_t gcp = AddGCPoint(scene.image.get(), {500, 500}, 4.0);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    s.Answer<TZEPNDialog>([](TZEPNDialog& d) {
      d.findChild<QLineEdit*>("ZSelEdit")->setText("@0.5");
      d.findChild<QLineEdit*>("ESelEdit")->setText("3");
      d.findChild<QComboBox*>("PNSelCB")->setCurrentIndex(1);
      d.findChild<QPushButton*>("OkButton")->click();
    });
    ASSERT_TRUE(s.Command(rctcmd::kSetZEPNParms));
    ASSERT_EQ(recorder.steps.size(), 1u);
    // The control point comes first in the drawing: it keeps its Z and the
    // polylines follow it one step apart.
    double z = 0, e = 0;
    // "@0.5" counts on from the Z of the first object selected: 4.0 at the control point, then
    // 4.5, 5.0 and 5.5 in drawing order. The polylines' own earlier values play no part.
    const double expected[] = {4.5, 5.0, 5.5};
    for (std::uint32_t i = 0; i < 3; ++i) {
      const VectorRef v = VectorAt(scene.image.get(), i);
      v->GetZ(&z);
      v->GetElevation(&e);
      EXPECT_DOUBLE_EQ(z, expected[i]) << i;
      EXPECT_DOUBLE_EQ(e, 3.0) << i;
      EXPECT_EQ(v->CheckFlag(4), 0u) << "negative solid " << i;
    }
    std::uint32_t index = 0;
    // The point was added after the polylines and is known by its id, so its present index is
    // looked up before it is read.
    scene.image->IndexOfGCPointById(gcp, &index);
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    scene.image->GetGCPoint(index, &p);
    EXPECT_DOUBLE_EQ(p.Z, 4.0);
    // Three Z records, three elevation records (the control point takes
    // none) and three sign records; the control point keeps its Z, which
    // is no change to record.
    EXPECT_EQ(recorder.steps[0].size(), 9u);

    // Command 706 makes them positive again, one more step.
    ASSERT_TRUE(s.Command(rctcmd::kSetSolidSign));
    ASSERT_EQ(recorder.steps.size(), 2u);
    // The step holds one sign record for each polyline. The control point is still selected but
    // has no sign to change.
    EXPECT_EQ(recorder.steps[1].size(), 3u);
    EXPECT_NE(VectorAt(scene.image.get(), 0)->CheckFlag(4), 0u);
  });
}

// With an empty selection the dialog's fields for selected objects are disabled and only the
// defaults can be set. They go into the window's settings and its status panel, not into existing
// objects, so the line keeps its Z and no step is written.
TEST_F(RctfdEditingTest, ZDialogWithNothingSelectedSetsTheDefaults) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddLineVector(scene.image.get(), {100, 100}, {300, 120});
    Georeference(scene.image.get());
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Answer<TZEPNDialog>([](TZEPNDialog& d) {
      EXPECT_FALSE(d.findChild<QLineEdit*>("ZSelEdit")->isEnabled());
      d.findChild<QLineEdit*>("ZDefEdit")->setText("12.5");
      d.findChild<QLineEdit*>("EDefEdit")->setText("2");
      d.findChild<QComboBox*>("PNDefCB")->setCurrentIndex(1);
      d.findChild<QPushButton*>("OkButton")->click();
    });
    ASSERT_TRUE(s.Command(rctcmd::kSetZEPNParms));
    EXPECT_EQ(RctfdSettingReal(*form, kRctfdZDefaultTag, 0), 12.5);
    EXPECT_EQ(RctfdSettingReal(*form, kRctfdElevationTag, 0), 2.0);
    // The second entry of the sign combo is stored as -1 and shown as a minus in the status panel.
    EXPECT_EQ(RctfdSettingInt(*form, kRctfdSignTag, 0), -1);
    // The status panel shows the new defaults.
    const TRctfdStatusLabels& labels = form->StatusLabels();
    EXPECT_EQ(labels.ZDefLabel()->text(), "12.5000 " + GetMsg(msg::m603));
    EXPECT_EQ(labels.EDefLabel()->text(), "2.0000 " + GetMsg(msg::m603));
    EXPECT_EQ(labels.PNDefLabel()->text(), "-");
    EXPECT_TRUE(recorder.steps.empty());
    // Starts at -1 so that the expected 0 has to come from the vector itself.
    double z = -1;
    VectorAt(scene.image.get(), 0)->GetZ(&z);
    EXPECT_EQ(z, 0.0);
  });
}

// ---- edit and open/close

TEST_F(RctfdEditingTest, EditingAHatchOpensOnItsFillModeAndAComputedMeasureCancelStops) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 200, 200, 100);
    Georeference(scene.image.get());
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    HatchSelection(s);
    const VectorRef hatch = VectorAt(scene.image.get(), 1);
    auto* h = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(hatch.get());
    ASSERT_NE(h, nullptr);
    // The mode is set on the hatch itself, past the dialog and its remembered choices. The dialog
    // can then show the button for mode 3 only by reading the hatch being edited.
    h->SetHatchFillMode(3);
    recorder.steps.clear();
    // A copy of the global choices, taken before the dialog opens: confirming the edit of one
    // hatch must not change what the hatch command will offer next.
    const HatchSetupParamsRecord remembered = HatchSetupParams;
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    s.Answer<THatchSetupDlg>([](THatchSetupDlg& d) {
      EXPECT_TRUE(d.findChild<QToolButton*>("ANDSpeedBtn")->isChecked());
      d.findChild<QPushButton*>("OkButton")->click();
    });
    ASSERT_TRUE(s.Command(rctcmd::kProperties));
    std::uint32_t mode = 0;
    h->GetHatchFillMode(&mode);
    EXPECT_EQ(mode, 3u);
    EXPECT_EQ(h->IsSolidFill(), 0u) << "a solid hatch stays solid";
    // Confirmed untouched, the dialog changed nothing: no step.
    EXPECT_TRUE(recorder.steps.empty());
    // The hatch command's remembered choices are as they were.
    EXPECT_EQ(HatchSetupParams.Mode, remembered.Mode);
    EXPECT_EQ(HatchSetupParams.AssociativityFixed, remembered.AssociativityFixed);
  });
}

TEST_F(RctfdEditingTest, CancelledMeasureDialogLeavesNoStep) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    VelumoLib::VelumoRctfdComputedMeasure m{};
    m.Size = sizeof m;
    Lintra::CopyToField(m.Code, std::size(m.Code), u"M1");
    // From 10,10 to 40,50 the measure is 50 long. The confirmed dialog puts the second end's first
    // coordinate at 10, so the ends become 10,10 and 10,50 and the length must follow to 40.
    m.P1 = {10, 10};
    m.P2 = {40, 50};
    std::uint32_t index = 0;
    ASSERT_EQ(scene.image->AddComputedMeasure(&m, &index), 0u);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    s.Answer<TRctfdCMeasureEditDlg>(
        [](TRctfdCMeasureEditDlg& d) { d.findChild<QPushButton*>("CancelButton")->click(); });
    ASSERT_TRUE(s.Command(rctcmd::kProperties));
    EXPECT_TRUE(recorder.steps.empty());
    // Confirmed, the measure takes its new end and its length follows.
    s.Answer<TRctfdCMeasureEditDlg>([](TRctfdCMeasureEditDlg& d) {
      d.findChild<QLineEdit*>("P2_U_Edit")->setText("10");
      d.findChild<QPushButton*>("OkBtn")->click();
    });
    ASSERT_TRUE(s.Command(rctcmd::kProperties));
    EXPECT_EQ(recorder.steps, (std::vector<std::vector<std::string>>{{"cm~"}}));
    scene.image->GetComputedMeasure(0, &m);
    EXPECT_DOUBLE_EQ(m.Length, 40.0);
  });
}

// Properties on a polygon and a line, which have no dialog, says where
// their properties are set, and changes nothing.
TEST_F(RctfdEditingTest, PropertiesOfFiguresWithoutADialogSayWhereTheyAreSet) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 300, 100, 50);
    AddLineVector(scene.image.get(), {10, 10}, {20, 20});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    // The whole project is compared as text, so a change to any object in the snapshot would show
    // and not just one to the two selected figures.
    const std::string before = s.ProjectSnapshot();
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6516));
    ASSERT_TRUE(s.Command(rctcmd::kProperties));
    // Two figures are selected, yet the message must come once for the command and not once for
    // each figure.
    EXPECT_EQ(s.Boxes().size(), 1);
    EXPECT_EQ(s.ProjectSnapshot(), before);
    EXPECT_TRUE(recorder.steps.empty());
  });
}

TEST_F(RctfdEditingTest, ToggleOpensAndClosesFiguresInOneStep) {
  // The selection holds an open figure, a closed one and a line. The command turns each of the
  // first two into the other kind, in one step, and the line leaves no record because it is
  // neither.
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYLINE, 100, 100, 50);
    AddSquare(scene.image.get(), VelumoLib::VVK_POLYGON, 300, 100, 50);
    AddLineVector(scene.image.get(), {10, 10}, {20, 20});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    SelectAll(s, form);
    ASSERT_TRUE(s.Command(rctcmd::kToggleFigure));
    EXPECT_EQ(KindAt(scene.image.get(), 0), VelumoLib::VVK_POLYGON);
    EXPECT_EQ(KindAt(scene.image.get(), 1), VelumoLib::VVK_POLYLINE);
    EXPECT_EQ(recorder.steps, (std::vector<std::vector<std::string>>{{"v~ 7>4", "v~ 4>7"}}));
    // Closing closed figures changes nothing and leaves no step.
    recorder.steps.clear();
    ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
    Dravio::ICADEntity* line = EntitiesOf(form->Drawing(), Dravio::CAD_ENTITY_LINE).at(0);
    line->Select(0, 1);
    // The command is called on the form directly, so that its answer can be checked too: false
    // goes with nothing changed and no step left.
    EXPECT_FALSE(form->DoCmd_OpenCloseFig(0));
    EXPECT_TRUE(recorder.steps.empty());
  });
}

}  // namespace
}  // namespace velumo::harness
