// The transform tools on a mixed selection (a control point, a known and a
// computed measure, a line vector), run with the mouse in the window, plain
// and georeferenced: the new coordinates against a table, one Undo taking
// the whole transform back and Redo bringing it again, the entities in step
// with the model, and copies and offsets making new objects.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QString>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "dravio/model/entity_data.h"
#include "platform/ferrux/edit_tools.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/vector_entity.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_transform_geometry.h"
#include "velumo/rctfdimg/rctfd_transforms.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// ---- the scene ----------------------------------------------------------------

struct TState {
  T_POINT2D gcp{}, gcpGround{};
  T_POINT2D km1{}, km2{}, cm1{}, cm2{};
  double kmLength = 0, cmLength = 0;
  std::vector<T_POINT2D> line, lineSpace;
};

constexpr T_POINT2D kGCP{400, 300}, kGround{1234.5, 678.25};
constexpr T_POINT2D kKm1{350, 400}, kKm2{450, 400}, kCm1{350, 250}, kCm2{450, 250};
constexpr T_POINT2D kLine1{500, 300}, kLine2{600, 350};

std::uint32_t Count(VelumoLib::IVelumoRectifiedImage* image, char list) {
  std::uint32_t n = 0;
  if (list == 'g') image->GetGCPointCount(&n);
  if (list == 'k') image->GetKnownMeasureCount(&n);
  if (list == 'c') image->GetComputedMeasureCount(&n);
  if (list == 'v') VectorsOf(image)->GetCount(&n);
  return n;
}

// A line vector with its drawing and its space points.
void AddLine(VelumoLib::IVelumoRectifiedImage* image, std::array<T_POINT2D, 2> drawing,
             std::array<T_POINT2D, 2> space) {
  AddVector(image, VelumoLib::VVK_LINE, {space[0], space[1]});
  auto vectors = VectorsOf(image);
  std::uint32_t count = 0;
  vectors->GetCount(&count);
  VelumoLib::IVelumoVector* raw = nullptr;
  ASSERT_EQ(vectors->GetVectorByIndex(count - 1, &raw), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  for (std::uint32_t i = 0; i < 2; ++i) {
    VelumoLib::VelumoVectorVertex vx{};
    vx.Size = sizeof vx;
    v->GetVtx(i, &vx);
    vx.ImagePt = drawing[i];
    v->SetVtx(i, &vx);
  }
}

// The drawing and space points of the vector at index i.
void ReadLine(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t i, TState& s) {
  VelumoLib::IVelumoVector* raw = nullptr;
  EXPECT_EQ(VectorsOf(image)->GetVectorByIndex(i, &raw), 0u);
  const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  for (const VelumoLib::VelumoVectorVertex& vx : VerticesOf(v.get())) {
    s.line.push_back(vx.ImagePt);
    s.lineSpace.push_back(vx.WorldPt);
  }
}

TState ReadState(VelumoLib::IVelumoRectifiedImage* image, std::uint32_t i = 0) {
  TState s;
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  EXPECT_EQ(image->GetGCPoint(i, &p), 0u);
  s.gcp = p.ImagePt;
  s.gcpGround = {p.X, p.Y};
  VelumoLib::VelumoRctfdKnownMeasure k{};
  k.Size = sizeof k;
  EXPECT_EQ(image->GetKnownMeasure(i, &k), 0u);
  s.km1 = k.P1, s.km2 = k.P2, s.kmLength = k.Length;
  VelumoLib::VelumoRctfdComputedMeasure c{};
  c.Size = sizeof c;
  EXPECT_EQ(image->GetComputedMeasure(i, &c), 0u);
  s.cm1 = c.P1, s.cm2 = c.P2, s.cmLength = c.Length;
  ReadLine(image, i, s);
  return s;
}

void Near(T_POINT2D a, T_POINT2D b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-6) << what;
  EXPECT_NEAR(a.y, b.y, 1e-6) << what;
}

// The drawing's entities show the model's objects where they now are.
void ExpectEntitiesFollowModel(TRectifiedImageForm& form) {
  Dravio::ICADDrawing* d = form.Drawing();
  VelumoLib::IVelumoRectifiedImage* image = form.RectifiedImage();
  for (unsigned i = 0; i < d->GetEntityCount(); ++i) {
    Dravio::ICADEntity* raw = nullptr;
    ASSERT_EQ(d->GetEntityAt(i, &raw), 0);
    const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
    const TEntityLink link = EntityLinkOf(e.get());
    T_POINT2D p0{}, p1{};
    e->GetPoint(0, &p0);
    e->GetPoint(1, &p1);
    std::uint32_t index = 0;
    if (link.pair == kRctfdGCPointEntity) {
      VelumoLib::VelumoRctfdGCPoint p{};
      p.Size = sizeof p;
      ASSERT_EQ(image->IndexOfGCPointById(std::uint32_t(link.slot0), &index), 0u);
      image->GetGCPoint(index, &p);
      Near(p0, p.ImagePt, "control point entity");
    } else if (link.pair == kKnownMeasureEntity || link.pair == kComputedMeasureEntity) {
      VelumoLib::VelumoRctfdMeasure m{};
      m.Size = sizeof m;
      if (link.pair == kKnownMeasureEntity) {
        ASSERT_EQ(image->IndexOfKnownMeasureById(std::uint32_t(link.slot0), &index), 0u);
        image->GetKnownMeasure(index, static_cast<VelumoLib::VelumoRctfdKnownMeasure*>(&m));
      } else {
        ASSERT_EQ(image->IndexOfComputedMeasureById(std::uint32_t(link.slot0), &index), 0u);
        image->GetComputedMeasure(index, static_cast<VelumoLib::VelumoRctfdComputedMeasure*>(&m));
      }
      Near(p0, m.P1, "measure entity end 1");
      Near(p1, m.P2, "measure entity end 2");
    } else {
      VelumoLib::IVelumoVector* rawV = nullptr;
      ASSERT_EQ(form.Vectors()->GetVectorByRuntimeID(link.slot0, &rawV), 0u);
      const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(rawV);
      VelumoLib::VelumoVectorVertex a{}, b{};
      a.Size = b.Size = sizeof a;
      v->GetVtx(0, &a);
      v->GetVtx(1, &b);
      Near(p0, a.ImagePt, "vector entity end 1");
      Near(p1, b.ImagePt, "vector entity end 2");
    }
  }
}

// ---- the table ---------------------------------------------------------------

using TMap = std::function<T_POINT2D(T_POINT2D)>;

struct TRow {
  const char* name;
  const char16_t* tool;
  std::vector<T_POINT2D> clicks;
  // Where each end goes; a stretch moves only what lies in its window.
  TMap gcp, km1, km2, cm1, cm2, line;
};

T_POINT2D Same(T_POINT2D p) {
  return p;
}

std::vector<TRow> Rows() {
  const TMap move = [](T_POINT2D p) { return T_POINT2D{p.x + 20, p.y + 30}; };
  const TMap mirror = [](T_POINT2D p) { return T_POINT2D{1040 - p.x, p.y}; };
  const TMap rotate = [](T_POINT2D p) { return T_POINT2D{500 - (p.y - 350), 350 + (p.x - 500)}; };
  const TMap scale = [](T_POINT2D p) { return T_POINT2D{2 * p.x - 400, 2 * p.y - 350}; };
  const TMap stretch = [](T_POINT2D p) { return T_POINT2D{p.x + 10, p.y + 20}; };
  // Moved by (100, 0), then turned by -90 degrees about (450, 180).
  const TMap align = [](T_POINT2D p) {
    return T_POINT2D{450 + (p.y - 180), 180 - (p.x + 100 - 450)};
  };
  return {
      {"move", u"_dragmove", {{320, 180}, {340, 210}}, move, move, move, move, move, move},
      {"mirror",
       u"_mirror",
       {{520, 170}, {520, 530}},
       mirror,
       mirror,
       mirror,
       mirror,
       mirror,
       mirror},
      {"rotate",
       u"_rotate",
       {{500, 350}, {650, 350}, {500, 500}},
       rotate,
       rotate,
       rotate,
       rotate,
       rotate,
       rotate},
      {"scale",
       u"_scale",
       {{400, 350}, {450, 350}, {500, 350}},
       scale,
       scale,
       scale,
       scale,
       scale,
       scale},
      // The window holds the known measure's first end only.
      {"stretch",
       u"_stretch",
       {{330, 380}, {420, 420}, {300, 200}, {310, 220}},
       Same,
       stretch,
       Same,
       Same,
       Same,
       Same},
      {"align",
       u"_align",
       {{350, 180}, {450, 180}, {350, 280}, {550, 180}},
       align,
       align,
       align,
       align,
       align,
       align},
  };
}

class RctfdTransformsTest : public SessionTest {
 protected:
  // The scene, with a georeference of 5 units a pixel turned by 30 degrees
  // when asked; everything selected.
  TRectifiedImageForm* OpenScene(TSession& s, bool georeferenced) {
    scene = MakeScene(s);
    geo = {};
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    AddPlacedGroundPoint(image, kGCP, kGround, 3);
    std::uint32_t index = 0;
    VelumoLib::VelumoRctfdKnownMeasure k{};
    k.Size = sizeof k;
    k.P1 = kKm1, k.P2 = kKm2, k.Length = 4;
    EXPECT_EQ(image->AddKnownMeasure(&k, &index), 0u);
    VelumoLib::VelumoRctfdComputedMeasure c{};
    c.Size = sizeof c;
    c.P1 = kCm1, c.P2 = kCm2;
    // A space length on a georeferenced image, pixels on a plain one.
    c.Flags = georeferenced ? 1 : 0;
    c.Length = georeferenced ? 500 : 100;
    EXPECT_EQ(image->AddComputedMeasure(&c, &index), 0u);
    if (georeferenced) {
      geo = TurnedFiveUnitGeoref();
      EXPECT_EQ(image->SetRotoTrans(geo.get()), 0u);
    }
    AddLine(image, {kLine1, kLine2}, {Space(kLine1), Space(kLine2)});
    TRectifiedImageForm* form = Open(s, scene);
    if (!form) return nullptr;
    s.SetView(*form, 1.0, {500, 350});
    form->DoCmd_SelectAll();
    return form;
  }
  T_POINT2D Space(T_POINT2D p) const {
    if (!geo) return p;
    T_POINT2D out{};
    geo->MapDrawingToSpace(&p, &out);
    return out;
  }
  void Run(TSession& s, TRectifiedImageForm& form, const TRow& row) {
    ASSERT_EQ(form.ActivateTool(row.tool, 0), 0u);
    for (const T_POINT2D& p : row.clicks) s.Click(p);
  }
  unsigned Steps(TRectifiedImageForm& form, bool redo = false) const {
    return AppUndoStack->StepCount(form.DocKey(), redo);
  }
  // The state of the scene as it was made.
  void ExpectAsMade(TRectifiedImageForm& form, bool georeferenced) {
    const TState now = ReadState(scene.image.get());
    Near(now.gcp, kGCP, "control point back");
    Near(now.km1, kKm1, "known measure back");
    Near(now.km2, kKm2, "known measure back");
    Near(now.cm1, kCm1, "computed measure back");
    EXPECT_NEAR(now.cmLength, georeferenced ? 500 : 100, 1e-9);
    ASSERT_EQ(now.line.size(), 2u);
    Near(now.line[0], kLine1, "line back");
    Near(now.line[1], kLine2, "line back");
    Near(now.lineSpace[1], Space(kLine2), "line back in space");
    ExpectEntitiesFollowModel(form);
  }
  TScene scene;
  Fondix::StdRef<Pixara::IGfxRotoTrans> geo;
};

TEST_F(RctfdTransformsTest, EachTransformMovesTheMixedSelectionInOneStep) {
  for (const bool georeferenced : {false, true}) {
    for (const TRow& row : Rows()) {
      SCOPED_TRACE(std::string(row.name) + (georeferenced ? ", georeferenced" : ", plain"));
      RunSession([&](TSession& s) {
        TRectifiedImageForm* form = OpenScene(s, georeferenced);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(Steps(*form), 0u);
        Run(s, *form, row);
        EXPECT_EQ(Steps(*form), 1u);
        const TState after = ReadState(scene.image.get());
        Near(after.gcp, row.gcp(kGCP), "control point");
        Near(after.gcpGround, kGround, "ground X, Y stay");
        Near(after.km1, row.km1(kKm1), "known measure end 1");
        Near(after.km2, row.km2(kKm2), "known measure end 2");
        Near(after.cm1, row.cm1(kCm1), "computed measure end 1");
        Near(after.cm2, row.cm2(kCm2), "computed measure end 2");
        EXPECT_EQ(after.kmLength, 4.0) << "a known length is the user's";
        // A computed measure is measured again: in space (5 units a pixel)
        // on the georeferenced image.
        const double pixels = std::hypot(after.cm2.x - after.cm1.x, after.cm2.y - after.cm1.y);
        EXPECT_NEAR(after.cmLength, pixels * (georeferenced ? 5 : 1), 1e-9);
        ASSERT_EQ(after.line.size(), 2u);
        Near(after.line[0], row.line(kLine1), "line end 1");
        Near(after.line[1], row.line(kLine2), "line end 2");
        Near(after.lineSpace[0], Space(after.line[0]), "line end 1 in space");
        Near(after.lineSpace[1], Space(after.line[1]), "line end 2 in space");
        ExpectEntitiesFollowModel(*form);
        if (!georeferenced) {
          EXPECT_TRUE(form->grab().toImage().save(
              QDir(VELUMO_RCTFDIMG_PICTURE_DIR)
                  .filePath(QString("rctfd_transform_%1.png").arg(row.name))));
        }
        EXPECT_TRUE(form->IsActiveTool(u"_select"));
        unsigned selected = 0;
        form->Drawing()->GetSelectedCount(&selected);
        EXPECT_EQ(selected, 4u) << "the selection stays";
        // One Undo takes the whole transform back; Redo brings it again.
        EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
        EXPECT_EQ(Steps(*form), 0u);
        ExpectAsMade(*form, georeferenced);
        EXPECT_TRUE(s.Command(rctcmd::kEditRedo));
        const TState again = ReadState(scene.image.get());
        Near(again.gcp, after.gcp, "control point redone");
        Near(again.km1, after.km1, "known measure redone");
        Near(again.cm2, after.cm2, "computed measure redone");
        EXPECT_EQ(again.cmLength, after.cmLength);
        Near(again.line[1], after.line[1], "line redone");
        Near(again.lineSpace[1], after.lineSpace[1], "line redone in space");
        ExpectEntitiesFollowModel(*form);
      });
    }
  }
}

TEST_F(RctfdTransformsTest, CopyMakesDisplacedObjectsWithNewCodesAndLeavesTheOriginals) {
  for (const bool georeferenced : {false, true}) {
    SCOPED_TRACE(georeferenced ? "georeferenced" : "plain");
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s, georeferenced);
      ASSERT_NE(form, nullptr);
      const unsigned entities = form->Drawing()->GetEntityCount();
      Run(s, *form, {"copy", u"_dragcopy", {{320, 180}, {340, 210}}, {}, {}, {}, {}, {}, {}});
      EXPECT_EQ(Steps(*form), 1u);
      VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
      for (char list : {'g', 'k', 'c', 'v'}) EXPECT_EQ(Count(image, list), 2u) << list;
      const TState original = ReadState(image, 0), copy = ReadState(image, 1);
      Near(original.gcp, kGCP, "original control point");
      Near(original.line[0], kLine1, "original line");
      const T_POINT2D d{20, 30};
      Near(copy.gcp, {kGCP.x + d.x, kGCP.y + d.y}, "copied control point");
      Near(copy.gcpGround, kGround, "copied ground X, Y");
      Near(copy.km2, {kKm2.x + d.x, kKm2.y + d.y}, "copied known measure");
      Near(copy.cm1, {kCm1.x + d.x, kCm1.y + d.y}, "copied computed measure");
      EXPECT_EQ(copy.cmLength, original.cmLength);
      Near(copy.line[1], {kLine2.x + d.x, kLine2.y + d.y}, "copied line");
      Near(copy.lineSpace[1], Space(copy.line[1]), "copied line in space");
      // New codes from the prefixes, new entities in the usual colours,
      // not selected.
      VelumoLib::VelumoRctfdGCPoint p{};
      p.Size = sizeof p;
      image->GetGCPoint(1, &p);
      EXPECT_TRUE(QString::fromStdU16String(p.Code).startsWith(GetMsg(msg::m5501)));
      VelumoLib::VelumoRctfdComputedMeasure c{};
      c.Size = sizeof c;
      image->GetComputedMeasure(1, &c);
      EXPECT_TRUE(QString::fromStdU16String(c.Code).startsWith(GetMsg(msg::m5503)));
      EXPECT_EQ(form->Drawing()->GetEntityCount(), entities + 4);
      unsigned selected = 0;
      form->Drawing()->GetSelectedCount(&selected);
      EXPECT_EQ(selected, 4u);
      ExpectEntitiesFollowModel(*form);
      // One Undo removes the four copies.
      EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
      for (char list : {'g', 'k', 'c', 'v'}) EXPECT_EQ(Count(image, list), 1u) << list;
      EXPECT_EQ(form->Drawing()->GetEntityCount(), entities);
      ExpectAsMade(*form, georeferenced);
    });
  }
}

TEST_F(RctfdTransformsTest, OffsetMakesAParallelOfTheVectorsOnlyAndStaysActive) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s, true);
    ASSERT_NE(form, nullptr);
    // By a distance of 20 pixels, towards the side below the line.
    Run(s, *form,
        {"offset", u"_offset", {{320, 500}, {320, 520}, {550, 200}}, {}, {}, {}, {}, {}, {}});
    EXPECT_EQ(Steps(*form), 1u);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    EXPECT_EQ(Count(image, 'g'), 1u);
    EXPECT_EQ(Count(image, 'k'), 1u);
    ASSERT_EQ(Count(image, 'v'), 2u);
    const TState parallel = ReadState(image, 0);  // the original vector at 0
    VelumoLib::IVelumoVector* raw = nullptr;
    VectorsOf(image)->GetVectorByIndex(1, &raw);
    const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    VelumoLib::VelumoVectorVertex a{};
    a.Size = sizeof a;
    v->GetVtx(0, &a);
    // The normal towards the side: (50, -100) / |(50, -100)|, times 20.
    const double n = 20 / std::hypot(50.0, 100.0);
    Near(a.ImagePt, {kLine1.x + 50 * n, kLine1.y - 100 * n}, "parallel");
    Near(a.WorldPt, Space(a.ImagePt), "parallel in space");
    Near(parallel.line[0], kLine1, "the original stays");
    // The space distance is kept for the next offset.
    EXPECT_NEAR(form->DocumentSetting(kRctfdFactorTag), 100.0, 1e-9);
    // Through a point: the commit leaves the tool active for the next one
    // and the kept distance alone.
    ASSERT_EQ(form->ActivateTool(u"_offset", 0), 0u);
    Utensa::ToolNotification through{};
    through.SetSize(12);
    through.SetCode(Utensa::kNotifyFinished);
    Utensa::ToolPoint p{};
    p.DrawingX = 550, p.DrawingY = 400;
    const T_POINT2D space = Space({550, 400});
    p.SpaceX = space.x, p.SpaceY = space.y;
    through.SetPointAt(12, p);
    through.Write<std::uint32_t>(Ferrux::ICADToolOffsetImp::kModeAt,
                                 Ferrux::ICADToolOffsetImp::kModeThrough);
    EXPECT_EQ(OnRctfdOffsetToolDone(*form, through), 0);
    EXPECT_EQ(Steps(*form), 2u);
    EXPECT_EQ(Count(image, 'v'), 3u);
    EXPECT_TRUE(form->IsActiveTool(u"_offset"));
    EXPECT_NEAR(form->DocumentSetting(kRctfdFactorTag), 100.0, 1e-9);
  });
}

// A move whose two points coincide and a mirror in a line of one point
// leave everything where it was, yet each is one step with a record of a
// change in place for every selected object.
TEST_F(RctfdTransformsTest, TransformsByNothingStillRecordEveryObject) {
  const TRow rows[] = {
      {"move by nothing", u"_dragmove", {{320, 180}, {320, 180}}, {}, {}, {}, {}, {}, {}},
      {"mirror in a point", u"_mirror", {{520, 170}, {520, 170}}, {}, {}, {}, {}, {}, {}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      TRectifiedImageForm* form = OpenScene(s, true);
      ASSERT_NE(form, nullptr);
      Run(s, *form, row);
      EXPECT_TRUE(form->IsActiveTool(u"_select")) << "the tool finished";
      EXPECT_EQ(Steps(*form), 1u);
      for (const std::int32_t kind : {kRctfdUndoGCPModified, kRctfdUndoKMeasureModified,
                                      kRctfdUndoCMeasureModified, kRctfdUndoVectorModified}) {
        const Rewinda::UndoRedoMark mark{form->DocKey(), RctfdImgUndoHandler, kind};
        EXPECT_EQ(AppUndoStack->CheckAnyUndoRecordPresent(mark), 0) << "kind " << kind;
      }
      ExpectAsMade(*form, true);
      EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
      EXPECT_EQ(Steps(*form), 0u);
      ExpectAsMade(*form, true);
    });
  }
}

// On a georeferenced image a circle offset by a distance keeps its centre
// and puts its defining point on the positive x side of the centre in
// space at the new radius; in the drawing it is where the georeference
// (turned by 30 degrees) puts that point back, at the new radius there.
TEST_F(RctfdTransformsTest, OffsetCirclePutsItsDefiningPointOnThePositiveXSideInSpace) {
  RunSession([&](TSession& s) {
    scene = MakeScene(s);
    geo = TurnedFiveUnitGeoref();
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    ASSERT_EQ(image->SetRotoTrans(geo.get()), 0u);
    constexpr T_POINT2D kCentre{500, 350}, kRim{550, 350};
    AddVector(image, VelumoLib::VVK_CIRCLE, {kCentre, kRim});
    {
      VelumoLib::IVelumoVector* raw = nullptr;
      ASSERT_EQ(VectorsOf(image)->GetVectorByIndex(0, &raw), 0u);
      const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      for (std::uint32_t i = 0; i < 2; ++i) {
        VelumoLib::VelumoVectorVertex vx{};
        vx.Size = sizeof vx;
        v->GetVtx(i, &vx);
        vx.WorldPt = Space(vx.ImagePt);
        v->SetVtx(i, &vx);
      }
    }
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {500, 350});
    form->DoCmd_SelectAll();
    // 20 pixels (100 units in space), towards a side point outside.
    Run(s, *form,
        {"offset", u"_offset", {{320, 500}, {320, 520}, {700, 350}}, {}, {}, {}, {}, {}, {}});
    ASSERT_EQ(Count(image, 'v'), 2u);
    VelumoLib::IVelumoVector* raw = nullptr;
    ASSERT_EQ(VectorsOf(image)->GetVectorByIndex(1, &raw), 0u);
    const auto copy = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
    VelumoLib::VelumoVectorVertex centre{}, rim{};
    centre.Size = rim.Size = sizeof centre;
    ASSERT_EQ(copy->GetVtx(0, &centre), 0u);
    ASSERT_EQ(copy->GetVtx(1, &rim), 0u);
    const T_POINT2D worldCentre = Space(kCentre);
    const double rw = 5 * (kRim.x - kCentre.x);
    Near(centre.ImagePt, kCentre, "centre");
    Near(centre.WorldPt, worldCentre, "centre in space");
    Near(rim.WorldPt, {worldCentre.x + rw + 100, worldCentre.y}, "defining point in space");
    const double turn = -0.5235987755982988, r = kRim.x - kCentre.x + 20;
    Near(rim.ImagePt, {kCentre.x + r * std::cos(turn), kCentre.y + r * std::sin(turn)},
         "defining point");
  });
}

// A georeference whose pixels are not square (0.0500 x 0.0498 units), in
// y up or mirrored: a line of 8 units turned, mirrored or aligned keeps its
// 8 units in space, its space points transformed with the tool's points in
// space, and its drawing points are where the georeference puts those back,
// so that a recalculation leaves them where they are. A control point on
// the line's end and a known and a computed measure along the line stay on
// it, the computed one 8 units long, the control point with its ground
// coordinates.
TEST_F(RctfdTransformsTest, OblongPixelsKeepSpaceLengthsThroughRotateMirrorAndAlign) {
  constexpr double kSx = 0.05, kSy = 0.0498;
  constexpr T_POINT2D kStart{400, 100}, kEnd{560, 100};
  struct TOblongRow {
    const char* name;
    const char16_t* tool;
    bool mirrored;
    std::vector<T_POINT2D> clicks;
    // Where the line's ends go in space, from the clicks put in space.
    std::function<std::pair<T_POINT2D, T_POINT2D>(const std::vector<T_POINT2D>&)> space;
  };
  const auto turned = [](T_POINT2D c, T_POINT2D p, double a) {
    const double dx = p.x - c.x, dy = p.y - c.y;
    return T_POINT2D{c.x + dx * std::cos(a) - dy * std::sin(a),
                     c.y + dx * std::sin(a) + dy * std::cos(a)};
  };
  // The line's ends in space: (120, 206) and (128, 206) either way.
  const T_POINT2D start{120, 206}, end{128, 206};
  const TOblongRow rows[] = {
      {"rotate",
       u"_rotate",
       false,
       {kStart, kEnd, {400, 260}},
       [&](const std::vector<T_POINT2D>&) {
         return std::pair{start, turned(start, end, M_PI / 2)};
       }},
      // The picture is mirrored in space: a left turn there is a right one.
      {"rotate, mirrored",
       u"_rotate",
       true,
       {kStart, kEnd, {400, 260}},
       [&](const std::vector<T_POINT2D>&) {
         return std::pair{start, turned(start, end, -M_PI / 2)};
       }},
      {"mirror",
       u"_mirror",
       false,
       {kStart, {480, 180}},
       [&](const std::vector<T_POINT2D>& w) {
         // The reflection of the end in the axis through the clicks.
         const double dx = w[1].x - w[0].x, dy = w[1].y - w[0].y;
         const double t = ((end.x - w[0].x) * dx + (end.y - w[0].y) * dy) / (dx * dx + dy * dy);
         return std::pair{start,
                          T_POINT2D{2 * (w[0].x + t * dx) - end.x, 2 * (w[0].y + t * dy) - end.y}};
       }},
      // Onto the destination pair (400, 300) -> (400, 460): 8 units up from
      // the first destination point.
      {"align",
       u"_align",
       false,
       {kStart, {400, 300}, kEnd, {400, 460}},
       [&](const std::vector<T_POINT2D>& w) {
         return std::pair{w[1], T_POINT2D{w[1].x, w[1].y + 8}};
       }},
  };
  for (const TOblongRow& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      scene = MakeScene(s);
      auto coeffs = Pixara::IdentityRotoTransCoeffs();
      coeffs.ScaleX = kSx;
      coeffs.ScaleY = row.mirrored ? -kSy : kSy;
      coeffs.SpaceOrigin = {start.x - kSx * kStart.x, start.y - coeffs.ScaleY * kStart.y};
      geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
          static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
      ASSERT_EQ(geo->SetCoeffs(&coeffs), 0);
      ASSERT_EQ(scene.image->SetRotoTrans(geo.get()), 0u);
      AddLine(scene.image.get(), {kStart, kEnd}, {start, end});
      AddPlacedGroundPoint(scene.image.get(), kEnd, kGround, 3);
      VelumoLib::VelumoRctfdComputedMeasure measure{};
      measure.Size = sizeof measure;
      measure.P1 = kStart, measure.P2 = kEnd, measure.Flags = 1, measure.Length = 8;
      std::uint32_t index = 0;
      ASSERT_EQ(scene.image->AddComputedMeasure(&measure, &index), 0u);
      VelumoLib::VelumoRctfdKnownMeasure known{};
      known.Size = sizeof known;
      known.P1 = kStart, known.P2 = kEnd, known.Length = 8;
      ASSERT_EQ(scene.image->AddKnownMeasure(&known, &index), 0u);
      TRectifiedImageForm* form = Open(s, scene);
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(form->IsGeoreferenced());
      TState before;
      ReadLine(scene.image.get(), 0, before);
      ASSERT_EQ(before.lineSpace.size(), 2u);
      Near(before.lineSpace[0], start, "start in space");
      Near(before.lineSpace[1], end, "end in space");
      s.SetView(*form, 1.0, {480, 280});
      form->DoCmd_SelectAll();
      Run(s, *form, {row.name, row.tool, row.clicks, {}, {}, {}, {}, {}, {}});
      EXPECT_EQ(Steps(*form), 1u);
      std::vector<T_POINT2D> clicks;
      for (const T_POINT2D& p : row.clicks) clicks.push_back(Space(p));
      const auto [wantStart, wantEnd] = row.space(clicks);
      const auto expectInStep = [&](const std::string& when) {
        const TState now = ReadState(scene.image.get());
        ASSERT_EQ(now.line.size(), 2u);
        Near(now.lineSpace[0], wantStart, "start in space " + when);
        Near(now.lineSpace[1], wantEnd, "end in space " + when);
        EXPECT_NEAR(std::hypot(now.lineSpace[1].x - now.lineSpace[0].x,
                               now.lineSpace[1].y - now.lineSpace[0].y),
                    8.0, 1e-9)
            << when;
        // The drawing points are the space points put back.
        for (std::size_t i = 0; i < 2; ++i) {
          T_POINT2D drawing{};
          ASSERT_EQ(geo->MapSpaceToDrawing(&now.lineSpace[i], &drawing), 0);
          Near(now.line[i], drawing, "the drawing point " + when);
        }
        Near(now.gcp, now.line[1], "the control point on the line's end " + when);
        Near(now.gcpGround, kGround, "the control point's ground " + when);
        Near(now.cm1, now.line[0], "the measure's first end " + when);
        Near(now.cm2, now.line[1], "the measure's second end " + when);
        Near(now.km1, now.line[0], "the known measure's first end " + when);
        Near(now.km2, now.line[1], "the known measure's second end " + when);
        EXPECT_EQ(now.kmLength, 8.0) << when;
        EXPECT_NEAR(now.cmLength, 8.0, 1e-9) << when;
      };
      expectInStep("after the transform");
      ExpectEntitiesFollowModel(*form);
      form->DoCmd_RecalcAll();
      expectInStep("after Recalculate all");
      EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
      TState back;
      ReadLine(scene.image.get(), 0, back);
      ASSERT_EQ(back.line.size(), 2u);
      Near(back.lineSpace[1], end, "end in space after Undo");
      Near(back.line[1], kEnd, "end in the drawing after Undo");
      EXPECT_TRUE(s.Command(rctcmd::kEditRedo));
      expectInStep("after Redo");
    });
  }
}

// On pixels that are not square (0.0500 x 0.0498 units) a line offset at a
// distance picked across the pixels' long side stays at that distance in
// space through a recalculation: the parallel is made in space and its
// drawing points are where the georeference puts it back.
TEST_F(RctfdTransformsTest, OblongPixelsKeepAnOffsetsDistanceThroughRecalculation) {
  RunSession([&](TSession& s) {
    scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    auto coeffs = Pixara::IdentityRotoTransCoeffs();
    coeffs.ScaleX = 0.05;
    coeffs.ScaleY = 0.0498;
    coeffs.SpaceOrigin = {120 - 0.05 * 400, 206 - 0.0498 * 100};
    geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
        static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
    ASSERT_EQ(geo->SetCoeffs(&coeffs), 0);
    ASSERT_EQ(image->SetRotoTrans(geo.get()), 0u);
    AddLine(image, {T_POINT2D{400, 100}, T_POINT2D{560, 100}},
            {T_POINT2D{120, 206}, T_POINT2D{128, 206}});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {480, 280});
    form->DoCmd_SelectAll();
    // 20 pixels along x (1 unit in space), towards a side point above.
    Run(s, *form,
        {"offset", u"_offset", {{300, 300}, {320, 300}, {480, 200}}, {}, {}, {}, {}, {}, {}});
    ASSERT_EQ(Count(image, 'v'), 2u);
    for (const char* when : {"after the offset", "after Recalculate all"}) {
      SCOPED_TRACE(when);
      TState copy;
      ReadLine(image, 1, copy);
      ASSERT_EQ(copy.lineSpace.size(), 2u);
      Near(copy.lineSpace[0], {120, 207}, "start in space");
      Near(copy.lineSpace[1], {128, 207}, "end in space");
      form->DoCmd_RecalcAll();
    }
  });
}

// An empty step costs the user no Undo press.
TEST_F(RctfdTransformsTest, NothingSelectedLeavesNoStep) {
  RunSession([&](TSession& s) {
    TRectifiedImageForm* form = OpenScene(s, false);
    ASSERT_NE(form, nullptr);
    form->DoCmd_UnselectAll();
    ASSERT_EQ(form->ActivateTool(u"_dragmove", 0), 0u);
    s.Click({320, 180});
    s.Click({340, 210});
    EXPECT_EQ(Steps(*form), 0u);
    Near(ReadState(scene.image.get()).gcp, kGCP, "nothing moved");
    EXPECT_TRUE(form->IsActiveTool(u"_select"));
  });
}

TEST(RctfdTransformGeometry, ReflectionRotationScaleAndAlignAngle) {
  // A line whose two points coincide leaves the point.
  Near(ReflectPointInLine({3, 4}, {1, 1}, {1, 1}), {3, 4}, "degenerate line");
  Near(ReflectPointInLine({3, 4}, {0, 0}, {1, 1}), {4, 3}, "diagonal");
  Near(ReflectPointInLine({2, 2}, {0, 0}, {1, 1}), {2, 2}, "on the line");
  Near(TRctfdTransform::Rotate({0, 0}, M_PI / 2).Apply({1, 0}), {0, 1}, "quarter turn");
  Near(TRctfdTransform::Scale({1, 1}, 2).Apply({2, 3}), {3, 5}, "scale by 2 about (1, 1)");
  const TRctfdTransform stretch = TRctfdTransform::Stretch({10, 10}, {0, 0}, {5, 5});
  Near(stretch.Apply({10, 0}), {15, 5}, "on the window's border");
  Near(stretch.Apply({11, 0}), {11, 0}, "outside");
  // Destination pointing the way the source does: no turn.
  EXPECT_DOUBLE_EQ(AlignAngle({0, 0}, {10, 10}, {5, 0}, {15, 10}), 0.0);
  EXPECT_DOUBLE_EQ(DirectionOf({0, 0}), 0.0);
  EXPECT_DOUBLE_EQ(DirectionOf({0, 2}), M_PI / 2);
  EXPECT_DOUBLE_EQ(DirectionOf({0, -2}), -M_PI / 2);
}

}  // namespace
}  // namespace velumo::harness

namespace velumo::harness {
namespace {

class RctfdMainPolygonCopyTest : public SessionTest {};

// A drawing keeps one main polygon: its copies and parallels are ordinary
// polygons.
TEST_F(RctfdMainPolygonCopyTest, CopiesAndOffsetsOfTheMainPolygonAreOrdinaryPolygons) {
  RunSession([&](TSession& s) {
    TScene scene = MakeScene(s);
    VelumoLib::IVelumoRectifiedImage* image = scene.image.get();
    {
      const VelumoLib::VelumoVectorKind main{VelumoLib::VVK_POLYGON, VelumoLib::VVS_MAINPOLYGON};
      VelumoLib::IVelumoVector* raw = nullptr;
      VelumoLib::VelumoVectorUniqueID unique = 0;
      VelumoLib::VelumoVectorRuntimeID runtime = 0;
      ASSERT_EQ(VectorsOf(image)->NewVector(&main, &raw, &unique, &runtime), 0u);
      const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      for (const T_POINT2D p : {T_POINT2D{350, 250}, {450, 250}, {450, 350}, {350, 350}}) {
        VelumoLib::VelumoVectorVertex vertex{};
        vertex.Size = sizeof vertex;
        vertex.ImagePt = vertex.WorldPt = p;
        ASSERT_EQ(v->AddVtx(&vertex, nullptr), 0u);
      }
    }
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.SetView(*form, 1.0, {500, 350});
    form->DoCmd_SelectAll();
    ASSERT_EQ(form->ActivateTool(u"_dragcopy", 0), 0u);
    s.Click({320, 180});
    s.Click({340, 210});
    // Both polygons, offset by 10 pixels outwards.
    form->DoCmd_SelectAll();
    ASSERT_EQ(form->ActivateTool(u"_offset", 0), 0u);
    s.Click({600, 500});
    s.Click({600, 510});
    s.Click({700, 600});
    const auto vectors = VectorsOf(image);
    std::uint32_t count = 0;
    vectors->GetCount(&count);
    ASSERT_EQ(count, 4u);
    int mains = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::IVelumoVector* raw = nullptr;
      vectors->GetVectorByIndex(i, &raw);
      const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      VelumoLib::VelumoVectorKind kind{};
      v->GetKind(&kind);
      EXPECT_EQ(kind.Kind, VelumoLib::VVK_POLYGON);
      if (kind.SubType == VelumoLib::VVS_MAINPOLYGON) ++mains;
    }
    EXPECT_EQ(mains, 1);
    unsigned mainEntities = 0;
    form->Drawing()->GetEntityCountByType(Dravio::CAD_ENTITY_POLYLINE, kVectorAppIdMainPolygon,
                                          &mainEntities);
    EXPECT_EQ(mainEntities, 1u);
  });
}

}  // namespace
}  // namespace velumo::harness
