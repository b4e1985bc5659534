// The source window's drawing from the model: order, pairs, identifiers,
// colours, what has no entity, the layers, and finding an object's entity.
#include "velumo/imagewin/source_entities.h"

#include <gtest/gtest.h>

#include <numbers>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "dravio/model/layers.h"
#include "platform/fondix/std_ref.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

using Dravio::ICADEntity;
using VelumoLib::VelumoSrcCadente;
using VelumoLib::VelumoSrcDistortionMarker;
using VelumoLib::VelumoSrcGCPoint;

template <class Rec>
Rec Item() {
  // Value-initialised, so fields a test leaves alone are zero. The ID starts as kNoID and the
  // image's Add call writes the assigned one back into the record, which is why tests can compare
  // against c1.ID afterwards.
  Rec r{};
  r.Size = sizeof r;
  r.ID = VelumoLib::kNoID;
  return r;
}

// The angle is independent of the end points: every record runs from (x, 10) to (x, 90), and only
// the stored angle and the flags decide the colour.
VelumoSrcCadente Cadente(double angle, std::uint8_t flags, double x) {
  auto c = Item<VelumoSrcCadente>();
  c.P1 = {x, 10};
  c.P2 = {x, 90};
  c.Angle = angle;
  c.Flags = flags;
  return c;
}

class SourceEntitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RXL_IMGINFO info{};
    // The record carries its own size, as the items above do.
    info.Size = sizeof info;
    info.Width = 400;
    info.Height = 300;
    std::uint32_t id = 0;
    ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(project->GetSourceImageByID(id, &raw), 0u);
    // The getter hands over a reference, which Adopt takes without adding another. The vectors
    // below are held the same way.
    image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    VelumoLib::IVelumoVectors* v = nullptr;
    ASSERT_EQ(image->GetVectors(&v), 0u);
    vectors = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(v);
  }
  // Type, application id and word 0 of entity i.
  struct Shown {
    TEntityAppID pair;
    std::uintptr_t word0;
    std::uint32_t color;
    bool operator==(const Shown&) const = default;
  };
  // Reads one entity back into a plain value that can be compared whole. GetEntityAt gives a
  // reference, so it is released before returning.
  Shown At(unsigned i) {
    ICADEntity* e = nullptr;
    EXPECT_EQ(drawing->GetEntityAt(i, &e), 0);
    Shown s{};
    e->GetIntfID(&s.pair.Type);
    e->GetAppID(&s.pair.AppId);
    void* w = nullptr;
    e->GetAppData(0, &w);
    // Word 0 is a pointer-sized slot holding the number of the object behind the entity, hence the
    // cast back to an integer.
    s.word0 = reinterpret_cast<std::uintptr_t>(w);
    Pixara::GfxColor c{};
    e->GetColor(&c);
    s.color = c.Value;
    e->Release();
    return s;
  }

  // Members are destroyed in reverse order, so the image and its vectors are let go before the
  // project they came from.
  Fondix::StdRef<VelumoLib::IVelumoProjectImp> project =
      Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
          new VelumoLib::IVelumoProjectImp(nullptr));
  Fondix::StdRef<VelumoLib::IVelumoSrcImage> image;
  Fondix::StdRef<VelumoLib::IVelumoVectors> vectors;
  Fondix::StdRef<Dravio::ICADDrawingImp> drawing =
      Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
};

TEST_F(SourceEntitiesTest, PlumbLineColours) {
  const double half = std::numbers::pi / 2;
  struct Case {
    double angle;
    std::uint8_t flags;
    std::uint32_t color;
  };
  // The tolerance around 0 and pi/2 lies between 0.00009 and 0.00011: the first is still red, the
  // second already dark green. Flag 1 wins over the angle, giving yellow even for exact values.
  const Case cases[] = {{0.0, 0, kSrcRed},
                        {0.00009, 0, kSrcRed},
                        {-0.00009, 0, kSrcRed},
                        {half + 0.00009, 0, kSrcBlue},
                        {half - 0.00009, 0, kSrcBlue},
                        {0.5, 0, kSrcDarkGreen},
                        {0.00011, 0, kSrcDarkGreen},
                        {0.0, 1, kSrcYellow},
                        {half, 1, kSrcYellow}};
  for (const Case& c : cases) {
    const Pixara::GfxColor got = CadenteColor(Cadente(c.angle, c.flags, 0));
    EXPECT_FALSE(got.IsIndex());
    EXPECT_EQ(got.Value, c.color) << c.angle << " flags " << int(c.flags);
  }
}

TEST_F(SourceEntitiesTest, LoadBuildsEveryListInOrder) {
  // One vector, two plumb lines, three control points (one not placed),
  // two markers (one of another kind).
  const VelumoLib::VelumoVectorKind line{VelumoLib::VVK_LINE, 0};
  VelumoLib::IVelumoVector* v = nullptr;
  // Vector entities are tied to this runtime identifier, while the other kinds use the ID in their
  // record.
  VelumoLib::VelumoVectorRuntimeID rid = 0;
  ASSERT_EQ(vectors->NewVector(&line, &v, nullptr, &rid), 0u);
  // The vectors keep the new vector; only the reference handed out here is given back.
  v->Release();
  auto c1 = Cadente(0.0, 0, 5), c2 = Cadente(0.5, 0, 50);
  image->AddCadente(&c1, nullptr);
  image->AddCadente(&c2, nullptr);
  auto p1 = Item<VelumoSrcGCPoint>(), p2 = Item<VelumoSrcGCPoint>(), p3 = Item<VelumoSrcGCPoint>();
  p1.Position = {20, 30};
  p1.Z = 4.5;
  p2.Flags = kGCPointNotPlaced;  // imported, not yet on the photograph
  p3.Position = {60, 70};
  for (auto* p : {&p1, &p2, &p3}) image->AddGCPoint(p, nullptr);
  auto m1 = Item<VelumoSrcDistortionMarker>(), m2 = Item<VelumoSrcDistortionMarker>();
  m1.Points[0] = {0, 0};
  m1.Points[1] = {100, 0};
  m1.Points[2] = {50, 10};
  // The other marker keeps kind 0 from its initialisation and is the one that gets an entity.
  m2.Kind = 1;
  image->AddDistortionMarker(&m1, nullptr);
  image->AddDistortionMarker(&m2, nullptr);

  LoadDrawingEntities(drawing.get(), image.get());
  // One vector, two plumb lines, two placed points and one marker: 1 + 2 + 2 + 1 = 6. The unplaced
  // point and the marker of kind 1 add nothing and leave no gap in the numbering.
  ASSERT_EQ(drawing->GetEntityCount(), 6u);
  EXPECT_EQ(At(0).pair, (TEntityAppID{2, 5003})) << "vectors first";
  // The vector's colour is not checked, unlike that of the entities after it.
  EXPECT_EQ(At(0).word0, rid);
  EXPECT_EQ(At(1), (Shown{kCadenteEntity, c1.ID, kSrcRed}));
  EXPECT_EQ(At(2), (Shown{kCadenteEntity, c2.ID, kSrcDarkGreen}));
  EXPECT_EQ(At(3), (Shown{kSrcGCPointEntity, p1.ID, kSrcRed}));
  EXPECT_EQ(At(4), (Shown{kSrcGCPointEntity, p3.ID, kSrcRed}));
  EXPECT_EQ(At(5), (Shown{kMarkerEntity, m1.ID, kSrcRed}));

  auto point =
      Fondix::StdRef<ICADEntity>::Adopt(FindObjectEntity(drawing.get(), kSrcGCPointEntity, p1.ID));
  // Stops here on a failed search, because the pointer is used right below.
  ASSERT_TRUE(point);
  Kartex::T_POINT2D at{};
  point->GetPoint(0, &at);
  double z = 0;
  // The height travels apart from the two-dimensional point, so it needs its own check.
  point->GetZ(&z);
  EXPECT_EQ(at.x, 20);
  EXPECT_EQ(at.y, 30);
  EXPECT_EQ(z, 4.5);
  // A missing entity gives null, so there is no reference to release.
  EXPECT_EQ(FindObjectEntity(drawing.get(), kSrcGCPointEntity, p2.ID), nullptr);
  auto arc =
      Fondix::StdRef<ICADEntity>::Adopt(FindObjectEntity(drawing.get(), kMarkerEntity, m1.ID));
  ASSERT_TRUE(arc);
  // Index 2 is the marker's third point, the one off the straight line between the first two.
  arc->GetPoint(2, &at);
  EXPECT_EQ(at.y, 10);

  // Building again without clearing doubles everything.
  LoadDrawingEntities(drawing.get(), image.get());
  EXPECT_EQ(drawing->GetEntityCount(), 12u);
}

TEST_F(SourceEntitiesTest, TheDrawingAlwaysHasALayer) {
  VelumoLib::IVelumoLayers* layers = nullptr;
  ASSERT_EQ(vectors->GetLayers(&layers), 0u);
  // Takes away every layer of the vectors, so the drawing cannot simply copy one.
  layers->Clear();
  layers->Release();
  auto c = Cadente(0.0, 0, 5);
  image->AddCadente(&c, nullptr);
  LoadDrawingEntities(drawing.get(), image.get());
  auto dl = Fondix::StdRef<Dravio::ICADLayers>::Adopt(drawing->GetLayers());
  ASSERT_EQ(dl->GetCount(), 1u) << "a default layer for entities to stand on";
  auto e = Fondix::StdRef<ICADEntity>::Adopt(FindObjectEntity(drawing.get(), kCadenteEntity, c.ID));
  ASSERT_TRUE(e);
  // Starts at an impossible index, so a call that writes nothing would fail the check for 0.
  unsigned layer = 99;
  e->GetLayerIndex(&layer);
  EXPECT_EQ(layer, 0u);
}

TEST_F(SourceEntitiesTest, UpdateFollowsAnEditedPlumbLine) {
  auto c = Cadente(0.0, 0, 5);
  // Set by hand, since this record never passes through the image that would assign one.
  c.ID = 7;
  ICADEntity* raw = nullptr;
  ASSERT_EQ(NewCadenteEntity(drawing.get(), c, &raw), 0u);
  auto e = Fondix::StdRef<ICADEntity>::Adopt(raw);
  // Angle and end point change separately; the update has to carry over both, as the colour
  // follows the angle and the geometry follows the points.
  c.Angle = std::numbers::pi / 2;
  c.P2 = {300, 10};
  // The same entity is changed in place, so the reference taken before the edit stays good.
  ASSERT_EQ(UpdateCadenteEntity(e.get(), c), 0u);
  Pixara::GfxColor color{};
  e->GetColor(&color);
  EXPECT_EQ(color.Value, kSrcBlue);
  Kartex::T_POINT2D p{};
  e->GetPoint(1, &p);
  EXPECT_EQ(p.x, 300);
  EXPECT_EQ(UpdateCadenteEntity(nullptr, c), 10u);
  EXPECT_EQ(NewCadenteEntity(nullptr, c, nullptr), 10u);
  auto m = Item<VelumoSrcDistortionMarker>();
  m.Kind = 2;
  // Starts as a non-null pointer to show that a refusal resets the output. The entity itself still
  // belongs to e, so overwriting this copy loses no reference.
  ICADEntity* none = raw;
  // Returns 1 for a kind that has no entity, distinct from the 10 for null arguments.
  EXPECT_EQ(NewMarkerEntity(drawing.get(), m, &none), 1u);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace velumo
