// A large mix of lines, polylines, texts and hatches in the real rectified
// window: hatches follow many changed boundaries at one idle pass and come
// back with the Undo of a delete of everything, a drawing without hatches
// notes no boundary, and closing the project gives back the memory kept
// for reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/tabrex/recycler.h"
#include "tests/velumo/harness/screen_grab.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vector_kinds.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

constexpr std::uint16_t kUndo = 201, kRedo = 202, kSelectAll = 208, kUnselectAll = 209,
                        kInvert = 210, kFileClose = 115;

using VectorRef = Fondix::StdRef<VelumoLib::IVelumoVector>;

VectorRef VectorAt(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t index) {
  VelumoLib::IVelumoVector* raw = nullptr;
  VectorsOf(image)->GetVectorByIndex(index, &raw);
  return VectorRef::Adopt(raw);
}

// Moves a corner of the vector at `index`, in the vector and in its entity,
// as a grip commit leaves them.
void MoveCorner(TRectifiedImageForm& form, std::uint32_t index, std::uint32_t corner,
                Kartex::T_POINT2D to) {
  const VectorRef v = VectorAt(form.RectifiedImage(), index);
  ASSERT_TRUE(v);
  VelumoLib::VelumoVectorVertex vx{};
  vx.Size = sizeof vx;
  ASSERT_EQ(v->GetVtx(corner, &vx), 0u);
  vx.ImagePt = vx.WorldPt = to;
  ASSERT_EQ(v->SetVtx(corner, &vx), 0u);
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  v->GetRuntimeID(&runtime);
  Dravio::ICADDrawing* drawing = form.Drawing();
  for (unsigned i = 0; i < drawing->GetEntityCount(); ++i) {
    Dravio::ICADEntity* raw = nullptr;
    drawing->GetEntityAt(i, &raw);
    const auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    if (RctfdEntityWord0(raw) != runtime) continue;
    ASSERT_EQ(entity->SetPoint(corner, &to), 0);
    return;
  }
  ADD_FAILURE() << "no entity shows the vector " << index;
}

// The hatch at `index` is associative and bounded by the vector at
// `boundary` alone.
void ExpectHatchOf(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t index,
                   std::uint32_t boundary) {
  SCOPED_TRACE(index);
  const VectorRef v = VectorAt(image, index);
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(v.get());
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->IsAssociative(), 0u);
  std::uint32_t paths = 0;
  hatch->GetPathVectorCount(&paths);
  ASSERT_EQ(paths, 1u);
  VelumoLib::VelumoVectorUniqueID path = 0, expected = 0;
  hatch->GetPathVectorID(0, &path);
  VectorAt(image, boundary)->GetUniqueID(&expected);
  EXPECT_EQ(path, expected);
}

// The path of the hatch at `index` passes through the point.
bool HatchPassesThrough(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t index,
                        Kartex::T_POINT2D point) {
  const VectorRef v = VectorAt(image, index);
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(v.get());
  if (!hatch) return false;
  std::uint32_t count = 0;
  hatch->GetPathVertexCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoHatchPathVertex pv{};
    pv.Size = sizeof pv;
    hatch->GetPathVertex(i, &pv);
    if (pv.ImagePt.x == point.x && pv.ImagePt.y == point.y) return true;
  }
  return false;
}

std::uint32_t VectorCount(VelumoLib::IVelumoRectifiedImage* image) {
  std::uint32_t n = 0;
  VectorsOf(image)->GetCount(&n);
  return n;
}

class LargeMixTest : public SessionTest {};

// The scene's window over the mix of 3000 vectors: squares at 0, 100, ...
// with their hatches after them.
TRectifiedImageForm* OpenMix(TSession& s, const TScene& scene) {
  AddVectorMix(scene.image.get(), 3000);
  TRectifiedImageForm* form = Open(s, scene);
  if (form) s.Target(form);
  return form;
}

// The corner 2 of the square at `index`, at (5 + index % 950, 5 + index /
// 950), side 20.
Kartex::T_POINT2D SquareCorner(std::uint32_t index) {
  return {5.0 + index % 950 + 20, 5.0 + index / 950 + 20};
}

TEST_F(LargeMixTest, HatchesFollowManyBoundariesAtOneIdlePassAndComeBackWithTheirUndo) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenMix(s, scene);
    ASSERT_NE(form, nullptr);
    for (std::uint32_t i = 0; i < 3000; i += 100) {
      ExpectHatchOf(scene.image.get(), i + 1, i);
      EXPECT_TRUE(HatchPassesThrough(scene.image.get(), i + 1, SquareCorner(i)));
    }
    // Every square's corner moves before the window is idle again: each
    // hatch follows its own square at the next idle pass.
    auto moved = [](std::uint32_t i) {
      const Kartex::T_POINT2D c = SquareCorner(i);
      return Kartex::T_POINT2D{c.x + 7, c.y + 3};
    };
    for (std::uint32_t i = 0; i < 3000; i += 100) MoveCorner(*form, i, 2, moved(i));
    EXPECT_TRUE(form->Editing()->HatchUpdatePending());
    s.Settle();
    EXPECT_FALSE(form->Editing()->HatchUpdatePending());
    for (std::uint32_t i = 0; i < 3000; i += 100)
      EXPECT_TRUE(HatchPassesThrough(scene.image.get(), i + 1, moved(i))) << i;
    const std::vector<TFigure> before = Figures(scene.image.get());

    // Everything deleted and brought back: the hatches come back with
    // their paths, the whole drawing with them.
    s.Command(kSelectAll);
    ASSERT_TRUE(s.Command(rctcmd::kEditDelete));
    ASSERT_EQ(VectorCount(scene.image.get()), 0u);
    ASSERT_TRUE(s.Command(kUndo));
    EXPECT_FALSE(form->Editing()->HatchUpdatePending());
    const std::vector<TFigure> back = Figures(scene.image.get());
    ASSERT_EQ(back.size(), before.size());
    for (std::uint32_t i = 0; i < 3000; i += 100) {
      EXPECT_TRUE(HatchPassesThrough(scene.image.get(), i + 1, moved(i))) << i;
      EXPECT_EQ(back[i + 1].area, before[i + 1].area) << i;
    }
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
    ASSERT_TRUE(s.Command(kRedo));
    EXPECT_EQ(VectorCount(scene.image.get()), 0u);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 0u);
  });
}

// The window as the user sees it after a selection change, and after the
// whole drawing recorded again with that selection.
void ExpectShownAsRecordedAgain(TRectifiedImageForm& form, const char* step) {
  SCOPED_TRACE(step);
  QWidget* view = form.PaintBox()->viewport();
  const QImage shown = FreshPaint(view);
  form.ReloadDrawing(false);
  EXPECT_EQ(Differing(shown, FreshPaint(view)), 0);
}

TEST_F(LargeMixTest, SelectionChangesShowAsTheDrawingRecordedAgain) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddVectorMix(scene.image.get(), 600, false, 5, true);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Target(form);
    s.SetView(*form, 4, {60, 10});
    QWidget* view = form->PaintBox()->viewport();
    const QImage none = FreshPaint(view);
    unsigned selected = 0;
    ASSERT_TRUE(s.Command(kSelectAll));
    form->Drawing()->GetSelectedCount(&selected);
    EXPECT_EQ(selected, 600u);
    EXPECT_GT(Differing(none, FreshPaint(view)), 0);
    ExpectShownAsRecordedAgain(*form, "select all");
    ASSERT_TRUE(s.Command(kUnselectAll));
    EXPECT_EQ(Differing(none, FreshPaint(view)), 0);
    ExpectShownAsRecordedAgain(*form, "unselect all");
    // A click on a square's edge picks it and its hatch.
    s.Click({50, 12});
    form->Drawing()->GetSelectedCount(&selected);
    EXPECT_GT(selected, 0u);
    ExpectShownAsRecordedAgain(*form, "pick");
    ASSERT_TRUE(s.Command(kInvert));
    ExpectShownAsRecordedAgain(*form, "invert");
  });
}

TEST_F(LargeMixTest, APolylineChangedWhereNoHatchIsNotesNoBoundary) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    AddVector(scene.image.get(), VelumoLib::VVK_POLYGON,
              {{100, 100}, {200, 100}, {200, 200}, {100, 200}});
    AddLineVector(scene.image.get(), {10, 10}, {20, 20});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    MoveCorner(*form, 0, 2, {250, 230});
    EXPECT_FALSE(form->Editing()->HatchUpdatePending());
    s.Settle();
    EXPECT_EQ(Figures(scene.image.get()).at(0).points.at(2).x, 250);
  });
}

// The unique ids of the vectors, in the set's order.
std::vector<VelumoLib::VelumoVectorUniqueID> UniqueIds(VelumoLib::IVelumoRectifiedImage* image) {
  std::vector<VelumoLib::VelumoVectorUniqueID> ids(VectorCount(image));
  for (std::uint32_t i = 0; i < ids.size(); ++i) VectorsOf(image)->UniqueIDByIndex(i, &ids[i]);
  return ids;
}

// The path-vector ids of the hatch with the unique id, and whether it is
// associative; empty and false for no hatch.
std::pair<std::vector<VelumoLib::VelumoVectorUniqueID>, bool> HatchLinks(
    VelumoLib::IVelumoRectifiedImage* image, VelumoLib::VelumoVectorUniqueID id) {
  std::uint32_t index = 0;
  if (VectorsOf(image)->IndexByUniqueID(id, &index) != 0) return {};
  const VectorRef v = VectorAt(image, index);
  auto* hatch = dynamic_cast<VelumoLib::IVelumoVectorHatch*>(v.get());
  if (!hatch) return {};
  std::uint32_t count = 0;
  hatch->GetPathVectorCount(&count);
  std::vector<VelumoLib::VelumoVectorUniqueID> paths(count);
  for (std::uint32_t i = 0; i < count; ++i) hatch->GetPathVectorID(i, &paths[i]);
  return {paths, hatch->IsAssociative() == 0};
}

bool SamePoints(const std::vector<Kartex::T_POINT2D>& a, const std::vector<Kartex::T_POINT2D>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Kartex::T_POINT2D& p, const Kartex::T_POINT2D& q) {
                      return p.x == q.x && p.y == q.y;
                    });
}

struct TSelectByRuntime {
  std::set<std::uintptr_t> runtimes;
  static int Filter(Dravio::ICADEntity* entity, void* user) {
    return static_cast<TSelectByRuntime*>(user)->runtimes.count(RctfdEntityWord0(entity)) ? 1 : 0;
  }
};

// Part of the mix deleted: every third line, polyline or text, squares
// alone (their hatches stay, cut off them) and squares with their hatches.
// The rest stays as it was, each hatch of a deleted square keeps its area
// and follows nothing; the Undo brings back every object in its place with
// its links, the Redo takes the same ones again.
TEST_F(LargeMixTest, APartialDeleteKeepsTheRestAndItsHatchLinksAndUndoesExactly) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenMix(s, scene);
    ASSERT_NE(form, nullptr);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    const std::vector<TFigure> before = Figures(image);
    const std::vector<VelumoLib::VelumoVectorUniqueID> ids = UniqueIds(image);
    std::set<std::uint32_t> gone, cutOff;
    for (std::uint32_t i = 0; i < 3000; ++i) {
      const bool square = i % 100 == 0, hatch = i % 100 == 1;
      if (square && i % 200 == 0) {
        gone.insert(i);  // the square alone
        cutOff.insert(i + 1);
      } else if ((square || hatch) && i / 100 % 6 == 1) {
        gone.insert(i);  // the square with its hatch
      } else if (!square && !hatch && i % 3 == 0) {
        gone.insert(i);
      }
    }
    TSelectByRuntime select;
    for (std::uint32_t i : gone) {
      VelumoLib::VelumoVectorRuntimeID runtime = 0;
      VectorAt(image, i)->GetRuntimeID(&runtime);
      select.runtimes.insert(runtime);
    }
    form->Drawing()->SelectAll(&TSelectByRuntime::Filter, &select);
    form->HandleSelectionChange();
    form->InvalidateCommands(false);
    s.Settle();
    unsigned selected = 0;
    form->Drawing()->GetSelectedCount(&selected);
    ASSERT_EQ(selected, gone.size());
    ASSERT_TRUE(s.Command(rctcmd::kEditDelete));

    const auto expectDeleted = [&](const char* step) {
      SCOPED_TRACE(step);
      const std::vector<TFigure> after = Figures(image);
      const std::vector<VelumoLib::VelumoVectorUniqueID> left = UniqueIds(image);
      ASSERT_EQ(left.size(), 3000u - gone.size());
      EXPECT_EQ(form->Drawing()->GetEntityCount(), left.size());
      std::uint32_t k = 0;
      for (std::uint32_t i = 0; i < 3000; ++i) {
        if (gone.count(i)) continue;
        SCOPED_TRACE(i);
        ASSERT_EQ(left[k], ids[i]);
        EXPECT_TRUE(SamePoints(after[k].points, before[i].points));
        EXPECT_EQ(after[k].area, before[i].area);
        if (i % 100 == 1) {
          const auto [paths, associative] = HatchLinks(image, ids[i]);
          if (cutOff.count(i)) {
            EXPECT_FALSE(associative);
            EXPECT_TRUE(std::all_of(paths.begin(), paths.end(),
                                    [](auto id) { return id == VelumoLib::kNoVectorUniqueID; }));
          } else {
            EXPECT_TRUE(associative);
            EXPECT_EQ(paths, std::vector<VelumoLib::VelumoVectorUniqueID>{ids[i - 1]});
          }
        }
        ++k;
      }
    };
    expectDeleted("delete");
    s.Settle();
    // The hatches cut off their squares show as the drawing recorded again.
    s.SetView(*form, 2, {200, 20});
    ExpectShownAsRecordedAgain(*form, "delete");
    ASSERT_TRUE(s.Command(kUndo));
    const std::vector<TFigure> back = Figures(image);
    ASSERT_EQ(back.size(), before.size());
    EXPECT_EQ(UniqueIds(image), ids);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
    for (std::uint32_t i = 0; i < 3000; ++i) {
      SCOPED_TRACE(i);
      EXPECT_TRUE(SamePoints(back[i].points, before[i].points));
      EXPECT_EQ(back[i].area, before[i].area);
    }
    for (std::uint32_t i = 1; i < 3000; i += 100) ExpectHatchOf(image, i, i - 1);
    // The replay shows what it brings back in the drawing's order.
    ExpectShownAsRecordedAgain(*form, "undo");
    ASSERT_TRUE(s.Command(kRedo));
    expectDeleted("redo");
    ExpectShownAsRecordedAgain(*form, "redo");
  });
}

// A delete of a small part, undone and redone: the replay follows it entity
// by entity, in the drawing's order.
TEST_F(LargeMixTest, UndoAndRedoOfASmallDeleteShowAsTheDrawingRecordedAgain) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* form = OpenMix(s, scene);
    ASSERT_NE(form, nullptr);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    // Squares alone, squares with their hatch, lines and texts.
    TSelectByRuntime select;
    for (std::uint32_t i : {0u, 200u, 600u, 601u, 1200u, 1201u, 7u, 8u, 1503u, 2999u}) {
      VelumoLib::VelumoVectorRuntimeID runtime = 0;
      VectorAt(image, i)->GetRuntimeID(&runtime);
      select.runtimes.insert(runtime);
    }
    s.SetView(*form, 2, {200, 20});
    QWidget* view = form->PaintBox()->viewport();
    const QImage before = FreshPaint(view);
    form->Drawing()->SelectAll(&TSelectByRuntime::Filter, &select);
    form->HandleSelectionChange();
    form->InvalidateCommands(false);
    s.Settle();
    const std::vector<VelumoLib::VelumoVectorUniqueID> ids = UniqueIds(image);
    ASSERT_TRUE(s.Command(rctcmd::kEditDelete));
    ASSERT_EQ(VectorCount(image), 2990u);
    ASSERT_TRUE(s.Command(kUndo));
    EXPECT_EQ(UniqueIds(image), ids);
    EXPECT_EQ(form->Drawing()->GetEntityCount(), 3000u);
    // The objects brought back are not selected: the window shows what it
    // showed before the selection.
    EXPECT_EQ(Differing(before, FreshPaint(view)), 0);
    ExpectShownAsRecordedAgain(*form, "undo");
    ASSERT_TRUE(s.Command(kRedo));
    EXPECT_EQ(VectorCount(image), 2990u);
    ExpectShownAsRecordedAgain(*form, "redo");
  });
}

TEST_F(LargeMixTest, ClosingTheProjectGivesBackTheMemoryKeptForReuse) {
  RunSession([&](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_NE(OpenMix(s, scene), nullptr);
    s.Command(kSelectAll);
    ASSERT_TRUE(s.Command(rctcmd::kEditDelete));
    // The freed records wait for reuse, where the build keeps any.
    if (Tabrex::CRecycler::KeptLimit() > 0) {
      EXPECT_GT(Tabrex::CRecycler::KeptBytes(), 0u);
    }
    ASSERT_TRUE(s.Command(kFileClose));
    ASSERT_FALSE(s.Project().ProjectOpen());
    EXPECT_EQ(Tabrex::CRecycler::KeptBytes(), 0u);
  });
}

}  // namespace
}  // namespace velumo::harness
