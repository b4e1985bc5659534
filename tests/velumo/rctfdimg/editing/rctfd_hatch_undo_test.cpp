// Undo and Redo of hatches and computed measures typed into the rectified
// window's command line: Undo gives back the state before a command and
// Redo the state after it, field for field, the boundaries a hatch names
// and the length a measure keeps included.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/pixara/roto_trans_imp.h"
#include "tests/velumo/harness/hatch_dialog.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/hatch_setup.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/tools/rctfd_command_ids.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;
using VectorRef = Fondix::StdRef<VelumoLib::IVelumoVector>;

class RctfdHatchUndoTest : public HatchSessionTest {
 protected:
  // The scene's window, georeferenced with space = drawing, zoomed in on
  // the figures.
  TRectifiedImageForm* OpenScene(TSession& s) {
    scene = MakeScene(s);
    return OpenWithPlainGeoreference(s, scene, 30.0, {13, 10});
  }
  // A rectangle from 5,5 to 12,9, its edge clicked and hatched with DASH
  // at 30 degrees, scale 2.
  void HatchedRectangle(TSession& s) {
    harness::HatchedRectangle(s, "5,5", "12,9", {5, 7}, QStringLiteral("DASH"),
                              QStringLiteral("30"), QStringLiteral("2"));
  }
  void Hatch(TSession& s) {
    AnswerHatchDialog(s, QStringLiteral("DASH"), QStringLiteral("30"), QStringLiteral("2"));
    ASSERT_TRUE(s.Command(rctcmd::kDrawHatch));
    s.Settle();
  }
  // Project and drawing as text, without which entities are selected.
  std::string Model(TSession& s) const { return s.ProjectSnapshot() + s.DrawingSnapshot(false); }
  void Undo(TSession& s) { EXPECT_TRUE(s.Command(rctcmd::kEditUndo)); }
  void Redo(TSession& s) { EXPECT_TRUE(s.Command(rctcmd::kEditRedo)); }
  unsigned UndoSteps(TRectifiedImageForm* form) const {
    return AppUndoStack->StepCount(form->DocKey(), false);
  }
  // The script's steps undone give the state before it back, redone the
  // state after it.
  void StepByStep(TSession& s, TRectifiedImageForm* form, const std::function<void()>& script) {
    const std::string before = Model(s);
    const unsigned first = UndoSteps(form);
    script();
    s.Settle();
    const std::string after = Model(s);
    ASSERT_GT(UndoSteps(form), first);
    const unsigned steps = UndoSteps(form) - first;
    for (unsigned i = 0; i < steps; ++i) Undo(s);
    EXPECT_EQ(Model(s), before) << LineDiff(before, Model(s));
    for (unsigned i = 0; i < steps; ++i) Redo(s);
    EXPECT_EQ(Model(s), after) << LineDiff(after, Model(s));
  }

  VectorRef VectorAt(TRectifiedImageForm* form, std::uint32_t index) const {
    VelumoLib::IVelumoVector* raw = nullptr;
    if (form->Vectors()->GetVectorByIndex(index, &raw) != 0) return {};
    return VectorRef::Adopt(raw);
  }
  static VelumoLib::IVelumoVectorHatch* AsHatch(const VectorRef& v) {
    return dynamic_cast<VelumoLib::IVelumoVectorHatch*>(v.get());
  }
  static std::vector<VelumoLib::VelumoVectorUniqueID> Boundaries(
      VelumoLib::IVelumoVectorHatch* hatch) {
    std::vector<VelumoLib::VelumoVectorUniqueID> ids;
    VelumoLib::VelumoVectorUniqueID id = 0;
    while (hatch && hatch->GetPathVectorID(std::uint32_t(ids.size()), &id) == 0) ids.push_back(id);
    return ids;
  }
  static VelumoLib::VelumoVectorUniqueID UniqueOf(const VectorRef& v) {
    VelumoLib::VelumoVectorUniqueID id = VelumoLib::kNoVectorUniqueID;
    if (v) v->GetUniqueID(&id);
    return id;
  }
  // The image points of a vector's vertices, a hatch's path vertices too.
  static std::vector<T_POINT2D> Points(const VectorRef& v) {
    std::vector<T_POINT2D> out;
    std::uint32_t n = 0;
    v->GetVtxCount(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
      VelumoLib::VelumoVectorVertex vtx{};
      vtx.Size = sizeof vtx;
      v->GetVtx(i, &vtx);
      out.push_back(vtx.ImagePt);
    }
    return out;
  }
  // The hatch lies on the rectangle (same corners, in any order of start).
  static bool OnRectangle(const VectorRef& hatch, const VectorRef& rectangle) {
    const std::vector<T_POINT2D> h = Points(hatch), r = Points(rectangle);
    if (h.size() != r.size()) return false;
    for (const T_POINT2D& p : h) {
      bool found = false;
      for (const T_POINT2D& q : r) found = found || (p.x == q.x && p.y == q.y);
      if (!found) return false;
    }
    return true;
  }

  // The hatch alone moved by 10,10, off its rectangle.
  void MoveTheHatchAlone(TSession& s) {
    ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
    s.Click({8.5, 7});  // inside the hatch, away from the rectangle's edges
    s.Type("SPOSTA");
    s.Type("0,0");
    s.Type("10,10");
    s.Settle();
  }
  // The property bar's record for the window, changed by `set`.
  static void SetBarProps(TRectifiedImageForm* form,
                          const std::function<void(ObjPropsRecord&)>& set) {
    TMainFormDataLinker& linker = MainFormDataLinker();
    auto rec = std::make_unique<ObjPropsRecord>();
    ASSERT_TRUE(linker.GetCurrentProps(form, nullptr, rec.get(), nullptr));
    set(*rec);
    linker.SetCurrentProps(form, *rec, false);
  }
  static void ExpectPoints(const VectorRef& v, const std::vector<T_POINT2D>& want,
                           const char* when) {
    SCOPED_TRACE(when);
    const std::vector<T_POINT2D> got = Points(v);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].x, want[i].x) << "vertex " << i;
      EXPECT_EQ(got[i].y, want[i].y) << "vertex " << i;
    }
  }

  // The hatch's path lies at `moved` after the last step, its undo and
  // its redo.
  void ExpectHatchStaysThroughUndoAndRedo(TSession& s, TRectifiedImageForm* form,
                                          const std::vector<T_POINT2D>& moved) {
    ExpectPoints(VectorAt(form, 1), moved, "after the change");
    Undo(s);
    ExpectPoints(VectorAt(form, 1), moved, "after its undo");
    Redo(s);
    ExpectPoints(VectorAt(form, 1), moved, "after its redo");
  }

  TScene scene;
};

TEST_F(RctfdHatchUndoTest, AHatchNamesItsBoundaryAfterUndoAndRedoAndMovesWithIt) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    StepByStep(s, form, [&] { HatchedRectangle(s); });
    const VectorRef rectangle = VectorAt(form, 0), hatch = VectorAt(form, 1);
    ASSERT_TRUE(AsHatch(hatch));
    const std::vector<VelumoLib::VelumoVectorUniqueID> named{UniqueOf(rectangle)};
    EXPECT_EQ(Boundaries(AsHatch(hatch)), named);
    // Rectangle and hatch moved together, then undone and redone: the
    // hatch stays on its rectangle.
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    StepByStep(s, form, [&] {
      s.Type("SPOSTA");
      s.Type("0,0");
      s.Type("10,10");
    });
    const VectorRef movedRectangle = VectorAt(form, 0), movedHatch = VectorAt(form, 1);
    EXPECT_EQ(Points(movedRectangle)[0].x, 15);
    EXPECT_TRUE(OnRectangle(movedHatch, movedRectangle));
    EXPECT_EQ(Boundaries(AsHatch(movedHatch)), named);
    Undo(s);
    Redo(s);
    EXPECT_TRUE(OnRectangle(VectorAt(form, 1), VectorAt(form, 0)));
  });
}

TEST_F(RctfdHatchUndoTest, ZOfTheBoundaryIsTheSameAfterTheCommandAndAfterUndoAndRedo) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    HatchedRectangle(s);
    const std::string hatched = Model(s);
    s.Type("IMPOSTAZ");
    s.Type("20.3");
    s.Settle();
    const std::string set = Model(s);
    ASSERT_NE(set, hatched);
    Undo(s);
    EXPECT_EQ(Model(s), hatched) << LineDiff(hatched, Model(s));
    Redo(s);
    EXPECT_EQ(Model(s), set) << LineDiff(set, Model(s));
    // All the way back and forward again.
    const unsigned steps = UndoSteps(form);
    for (unsigned i = 0; i < steps; ++i) Undo(s);
    for (unsigned i = 0; i < steps; ++i) Redo(s);
    EXPECT_EQ(Model(s), set) << LineDiff(set, Model(s));
  });
}

TEST_F(RctfdHatchUndoTest, AWidthChangeAndItsUndoLeaveAMovedHatchWhereItWas) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    HatchedRectangle(s);
    MoveTheHatchAlone(s);
    const std::vector<T_POINT2D> moved = Points(VectorAt(form, 1));
    ASSERT_FALSE(OnRectangle(VectorAt(form, 1), VectorAt(form, 0)));
    ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
    StepByStep(s, form, [&] {
      SetBarProps(form, [](ObjPropsRecord& r) {
        r.ValidMask |= kPropLineWidth;
        r.LnWidthMode = kLnWidthValue;
        r.LnWidth = 80;
      });
      ASSERT_TRUE(s.Command(rctcmd::kApplyLineWidthChange));
    });
    std::int32_t width = 0;
    VectorAt(form, 0)->GetLineWidth(&width);
    EXPECT_EQ(width, 80);
    ExpectHatchStaysThroughUndoAndRedo(s, form, moved);
  });
}

// Colour, line type, layer and Z of the boundary leave its outline as it
// was: the moved hatch stays where it was moved.
TEST_F(RctfdHatchUndoTest, NoPropertyOfTheBoundaryBringsAMovedHatchBack) {
  struct TCase {
    const char* what;
    std::function<void(TSession&, TRectifiedImageForm*)> change;
  };
  const auto bar = [this](std::uint16_t command, std::function<void(ObjPropsRecord&)> set) {
    return [this, command, set](TSession& s, TRectifiedImageForm* form) {
      SetBarProps(form, set);
      ASSERT_TRUE(s.Command(command));
    };
  };
  const std::vector<TCase> cases = {
      {"colour", bar(rctcmd::kApplyColorChange,
                     [](ObjPropsRecord& r) {
                       r.ValidMask |= kPropColor;
                       Pixara::GfxColor::SetIndex(&r.Color, 1);
                     })},
      {"line type", bar(rctcmd::kApplyLineStyleChange,
                        [](ObjPropsRecord& r) {
                          r.ValidMask |= kPropLineStyle;
                          r.LnStyleMode = kLnStyleNamed;
                          std::fill(std::begin(r.LnStyleName), std::end(r.LnStyleName), u'\0');
                          std::u16string(u"DASHED").copy(r.LnStyleName, 6);
                        })},
      {"layer", bar(rctcmd::kApplyLayerChange,
                    [](ObjPropsRecord& r) {
                      r.ValidMask |= kPropLayer;
                      r.LayerMode = kLayerOne;
                      r.LayerIndex = 1;
                    })},
      {"Z", [](TSession& s, TRectifiedImageForm*) {
         s.Type("IMPOSTAZ");
         s.Type("20.3");
       }}};
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    HatchedRectangle(s);
    MoveTheHatchAlone(s);
    const std::vector<T_POINT2D> moved = Points(VectorAt(form, 1));
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(s.Command(rctcmd::kEditSelectAll));
      c.change(s, form);
      s.Settle();
      ExpectHatchStaysThroughUndoAndRedo(s, form, moved);
    }
  });
}

// A hatch moved alone stays associative: the next change of its
// boundary's outline brings it back onto the boundary.
TEST_F(RctfdHatchUndoTest, AMovedHatchFollowsItsBoundaryWhenTheBoundaryMoves) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    HatchedRectangle(s);
    MoveTheHatchAlone(s);
    ASSERT_FALSE(OnRectangle(VectorAt(form, 1), VectorAt(form, 0)));
    ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
    s.Click({5, 7});  // the edge: the rectangle alone, the hatch is gone from there
    StepByStep(s, form, [&] {
      s.Type("SPOSTA");
      s.Type("0,0");
      s.Type("1,0");
    });
    EXPECT_EQ(Points(VectorAt(form, 0))[0].x, 6);
    EXPECT_TRUE(OnRectangle(VectorAt(form, 1), VectorAt(form, 0)));
  });
}

TEST_F(RctfdHatchUndoTest, AMeasuresGripDragMeasuresItAgainAndUndoKeepsEachLength) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    s.Type("INTERROGAMISURA");
    s.Type("20.5,5.5");
    s.Type("22.5,16");
    s.Key(Qt::Key_Escape);
    auto measure = [&] {
      VelumoLib::VelumoRctfdComputedMeasure m{};
      m.Size = sizeof m;
      EXPECT_EQ(scene.image->GetComputedMeasure(0, &m), 0u);
      return m;
    };
    EXPECT_NEAR(measure().Length, std::hypot(2.0, 10.5), 1e-9);
    const std::string drawn = Model(s);
    // Clicked, then its end grip dragged.
    s.Click({21.5, 10.75});
    StepByStep(s, form, [&] {
      s.Move({22.5, 16});
      s.Press({22.5, 16});
      for (int i = 1; i <= 4; ++i) s.Move({22.5 - 0.25 * i, 16 - 1.5 * i});
      s.Release({21.5, 10});
    });
    const auto dragged = measure();
    EXPECT_NEAR(dragged.P2.x, 21.5, 0.05);
    EXPECT_NEAR(dragged.P2.y, 10, 0.05);
    const double length = std::hypot(dragged.P2.x - 20.5, dragged.P2.y - 5.5);
    EXPECT_NEAR(dragged.Length, length, 1e-9) << "measured between its new ends";
    // An unrelated step and its Undo leave the length alone.
    const std::string after = Model(s);
    s.Type("LINEA");
    s.Type("1,1");
    s.Type("3,1");
    s.Type("");
    Undo(s);
    EXPECT_EQ(Model(s), after) << LineDiff(after, Model(s));
    Undo(s);
    EXPECT_EQ(Model(s), drawn) << LineDiff(drawn, Model(s));
  });
}

TEST_F(RctfdHatchUndoTest, AHatchWhoseBoundaryIsDeletedNamesItNoMoreAsTheFileKeepsIt) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    s.Type("PLINEA");
    for (const char* p : {"5,5", "12,5", "12,9", "5,9"}) s.Type(p);
    s.Type("CHIUDIFIG");
    s.Key(Qt::Key_Escape);
    s.Click({5, 7});
    Hatch(s);
    ASSERT_EQ(Boundaries(AsHatch(VectorAt(form, 1))).size(), 1u);
    // A click on the edge takes the hatch too: the polyline alone.
    ASSERT_TRUE(s.Command(rctcmd::kEditUnselectAll));
    form->Drawing()->SelectAll(
        [](Dravio::ICADEntity* e, void*) {
          unsigned short type = 0;
          return e->GetIntfID(&type) == 0 && type == Dravio::CAD_ENTITY_POLYLINE ? 1 : 0;
        },
        nullptr);
    form->HandleSelectionChange();
    StepByStep(s, form, [&] { form->DoCmd_DeleteSelected(true); });
    const VectorRef hatch = VectorAt(form, 0);
    ASSERT_TRUE(AsHatch(hatch));
    EXPECT_NE(AsHatch(hatch)->IsAssociative(), 0u);
    EXPECT_TRUE(Boundaries(AsHatch(hatch)).empty());
    // Saved and opened again, the project holds the same.
    const std::string memory = s.ProjectSnapshot();
    ASSERT_NO_FATAL_FAILURE(SaveCloseAndReopen(s, scene));
    EXPECT_EQ(s.ProjectSnapshot(), memory) << LineDiff(memory, s.ProjectSnapshot());
  });
}

// A hatch losing its boundary keeps its place among the objects shown: a
// red line drawn after it still crosses it, and the hatch is still there.
TEST_F(RctfdHatchUndoTest, AHatchWhoseBoundaryIsDeletedStaysUnderWhatWasDrawnAfterIt) {
  RunSession([this](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s);
    ASSERT_NE(form, nullptr);
    harness::HatchedRectangle(s, "5,5", "12,9", {5, 7}, QStringLiteral("SOLID"),
                              QStringLiteral("0"), QStringLiteral("1"));
    s.Key(Qt::Key_Escape);
    s.Type("LINEA");
    s.Type("4,7");
    s.Type("13,7");
    s.Type("");
    s.Key(Qt::Key_Escape);
    SelectOnlyEntitiesOfType(s, form, Dravio::CAD_ENTITY_LINE);
    SetBarProps(form, [](ObjPropsRecord& r) {
      r.ValidMask |= kPropColor;
      Pixara::GfxColor::SetIndex(&r.Color, 1);
    });
    ASSERT_TRUE(s.Command(rctcmd::kApplyColorChange));
    s.Command(rctcmd::kEditUnselectAll);
    s.Settle();
    // The red pixels of a column across the line, inside the hatch; the
    // colour a little below the line, inside the hatch, and outside it.
    struct TShown {
      int red = 0;
      QRgb hatch = 0, outside = 0;
    };
    const auto shown = [&](const char* name) {
      const QImage picture =
          form->PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
      picture.save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath(name));
      TShown out;
      const QPoint top = s.ClientOf({8.5, 7.5}), bottom = s.ClientOf({8.5, 6.5});
      for (int y = std::min(top.y(), bottom.y()); y <= std::max(top.y(), bottom.y()); ++y) {
        const QColor c = picture.pixelColor(top.x(), y);
        out.red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
      }
      out.hatch = picture.pixel(s.ClientOf({8.5, 8.3}));
      out.outside = picture.pixel(s.ClientOf({8.5, 10}));
      return out;
    };
    const TShown before = shown("rctfd_hatch_boundary_kept.png");
    ASSERT_GT(before.red, 0) << "the line crosses the hatch";
    ASSERT_NE(before.hatch, before.outside) << "the hatch is filled";
    SelectOnlyEntitiesOfType(s, form, Dravio::CAD_ENTITY_POLYLINE);
    form->DoCmd_DeleteSelected(true);
    s.Settle();
    ASSERT_EQ(Boundaries(AsHatch(VectorAt(form, 0))).size(), 0u);
    const TShown after = shown("rctfd_hatch_boundary_deleted.png");
    EXPECT_EQ(after.red, before.red) << "the line is still shown over the hatch";
    EXPECT_EQ(after.hatch, before.hatch) << "the hatch is still shown";
    EXPECT_EQ(after.outside, before.outside);
  });
}

}  // namespace
}  // namespace velumo::harness
