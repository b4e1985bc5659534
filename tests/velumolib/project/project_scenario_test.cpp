// A project built in memory from start to end: source images with their
// evidence, a rectified image georeferenced from its control points and
// turned by a quarter, then a source image removed with its computed images.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "project_fixture.h"
#include "support/temp_folder.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib::testing {
namespace {

namespace fs = std::filesystem;

// Marks the project unmodified, runs the step and tells whether the step
// marked it.
template <class Step>
bool Marks(IVelumoProjectImp* project, Step step) {
  project->SetModified(0);
  step();
  return project->CheckModified() == 0;
}

// The georeferencing the control points below follow: 1 cm a pixel, rows
// growing downward while world y grows upward, origin at (100, 200) m.
T_POINT2D World(T_POINT2D image) {
  return {100 + 0.01 * image.x, 200 - 0.01 * image.y};
}

TEST(ProjectScenario, BuildGeoreferenceTurnAndRemove) {
  velumo::testing::TempFolder folder("project");
  ProjectRef project = MakeProject();
  uint32_t count = 99, length = 99;
  ASSERT_EQ(project->GetSourceImageCount(&count), 0u);
  EXPECT_EQ(count, 0u);
  ASSERT_EQ(project->GetFileName(nullptr, &length), 0u);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(project->CheckModified(), 1);

  // Three photographs: IDs 1, 2, 3, the optical axis in the middle.
  uint32_t ids[3];
  const RXL_IMGINFO photos[3] = {ImgInfo(u"north.jpg", 1001, 600), ImgInfo(u"east.jpg"),
                                 ImgInfo(u"south.jpg")};
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(
        Marks(project.get(), [&] { ASSERT_EQ(project->AddSourceImage(&photos[i], &ids[i]), 0u); }));
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[2], 3u);

  SrcRef north = Src(project.get(), ids[0]);
  ASSERT_TRUE(north);
  {
    SrcRef again = Src(project.get(), ids[0]);
    EXPECT_EQ(again.get(), north.get()) << "one wrapper per image while it lives";
    EXPECT_EQ(north->GetRefCount(), 2u);
  }
  T_POINT2D axis{};
  ASSERT_EQ(north->GetOpticalAxis(&axis), 0u);
  EXPECT_DOUBLE_EQ(axis.x, 500.5);
  EXPECT_DOUBLE_EQ(axis.y, 300.0);

  // The evidence on the photograph.
  char16_t code[kItemCodeChars];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(north->NewCadenteCode(u"L", code), 0u);
    auto line = Item<VelumoSrcCadente>(code, 7);
    line.P1 = {100.0 + i, 10};
    line.P2 = {102.0 + i, 580};
    EXPECT_TRUE(Marks(project.get(), [&] { ASSERT_EQ(north->AddCadente(&line, nullptr), 0u); }));
    EXPECT_EQ(line.ID, static_cast<uint32_t>(i + 1)) << "plumb lines are numbered by the list";
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(north->NewGCPointCode(u"P", code), 0u);
    auto point = Item<VelumoSrcGCPoint>(code);
    point.Position = {100.0 * i, 50.0 * i};
    ASSERT_EQ(north->AddGCPoint(&point, nullptr), 0u);
  }
  auto marker = Item<VelumoSrcDistortionMarker>(u"M1");
  marker.Points[2] = {5, 6};
  ASSERT_EQ(north->AddDistortionMarker(&marker, nullptr), 0u);
  uint32_t index = kNoID;
  ASSERT_EQ(north->IndexOfGCPointByCode(u"p3", &index), 0u);
  EXPECT_EQ(index, 2u);

  // A rectified image of it, written by the program, and a mosaic whose
  // file the program did not write (its name came from elsewhere).
  const fs::path rectFile = folder.Write("north-rect.tif", "pixels");
  const fs::path userFile = folder.Write("user-owned.tif", "keep me");
  const RXL_IMGINFO rectInfo = ImgInfoAt(rectFile), mosaicInfo = ImgInfoAt(userFile);
  uint32_t rectID = 0, mosaicID = 0;
  EXPECT_TRUE(Marks(project.get(), [&] {
    ASSERT_EQ(north->AddComputedImage(kCompKindRect, &rectInfo, &rectID), 0u);
  }));
  ASSERT_EQ(north->AddComputedImage(kCompKindMosa, &mosaicInfo, &mosaicID), 0u);
  EXPECT_EQ(rectID, 1u);
  EXPECT_EQ(mosaicID, 2u);
  ASSERT_EQ(project->SetCmpImageFileCreated(ids[0], rectID), 0u);

  RectRef rect = Rect(north.get(), rectID);
  ASSERT_TRUE(rect);
  {
    RectRef again = Rect(north.get(), rectID);
    EXPECT_EQ(again.get(), rect.get());
  }
  EXPECT_TRUE(Marks(project.get(), [&] { ASSERT_EQ(rect->SetOmega(0.25), 0u); }));
  ASSERT_EQ(rect->SetFocalDist(0.035), 0u);

  // Control points at the corners of a 10 m x 5 m façade, a known measure
  // and a computed one.
  const T_POINT2D corners[4] = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
  for (const T_POINT2D& c : corners) {
    ASSERT_EQ(rect->NewGCPointCode(u"G", code), 0u);
    auto gcp = Item<VelumoRctfdGCPoint>(code);
    gcp.ImagePt = c;
    gcp.X = World(c).x;
    gcp.Y = World(c).y;
    gcp.Z = 12.5;
    ASSERT_EQ(rect->AddGCPoint(&gcp, nullptr), 0u);
  }
  auto known = Item<VelumoRctfdKnownMeasure>(u"K1");
  known.P1 = {0, 0};
  known.P2 = {1000, 0};
  known.Length = 10.0;
  ASSERT_EQ(rect->AddKnownMeasure(&known, nullptr), 0u);
  auto measured = Item<VelumoRctfdComputedMeasure>(u"C1");
  measured.P1 = {10, 0};
  measured.P2 = {10, 300};
  measured.Length = 3.0;
  ASSERT_EQ(rect->AddComputedMeasure(&measured, nullptr), 0u);

  // A vector drawn on the rectified image.
  auto vector = AddPointVector(rect.get(), {10, 0}, World({10, 0}));
  IVelumoVectors* vectors = nullptr;
  ASSERT_EQ(rect->GetVectors(&vectors), 0u);
  Fondix::StdRef<IVelumoVectors> set = Fondix::StdRef<IVelumoVectors>::Adopt(vectors);

  // Georeferenced from its control points.
  RotoRef geo;
  EXPECT_TRUE(Marks(project.get(), [&] {
    Pixara::IGfxRotoTrans* out = nullptr;
    ASSERT_EQ(rect->CalcRotoTrans(0, &out), 0u);
    geo = RotoRef::Adopt(out);
  }));
  ASSERT_TRUE(geo);
  for (const T_POINT2D& c : corners) {
    T_POINT2D w{};
    ASSERT_EQ(geo->MapDrawingToSpace(&c, &w), 0);
    EXPECT_NEAR(w.x, World(c).x, 1e-9);
    EXPECT_NEAR(w.y, World(c).y, 1e-9);
  }

  // Turned by a quarter about the origin: image points turn, the world
  // stays, and the georeferencing follows the image.
  VelumoVectorGFx turn{};
  turn.Size = kVectorGFxSize;
  turn.Operation = VGFX_ROTATE;
  turn.Flags = VGFX_IMAGEPTS;
  turn.Rotate.Angle = -std::numbers::pi / 2;
  EXPECT_TRUE(Marks(project.get(), [&] { ASSERT_EQ(rect->ApplyGeometricFx(&turn), 0u); }));
  for (uint32_t i = 0; i < 4; ++i) {
    auto gcp = Item<VelumoRctfdGCPoint>();
    ASSERT_EQ(rect->GetGCPoint(i, &gcp), 0u);
    EXPECT_NEAR(gcp.ImagePt.x, corners[i].y, 1e-9);
    EXPECT_NEAR(gcp.ImagePt.y, -corners[i].x, 1e-9);
    EXPECT_DOUBLE_EQ(gcp.X, World(corners[i]).x) << "object points do not turn";
    RotoRef now;
    Pixara::IGfxRotoTrans* out = nullptr;
    ASSERT_EQ(rect->GetRotoTrans(&out), 0u);
    now = RotoRef::Adopt(out);
    T_POINT2D w{};
    ASSERT_EQ(now->MapDrawingToSpace(&gcp.ImagePt, &w), 0);
    EXPECT_NEAR(w.x, gcp.X, 1e-6);
    EXPECT_NEAR(w.y, gcp.Y, 1e-6);
  }
  auto measuredBack = Item<VelumoRctfdComputedMeasure>();
  ASSERT_EQ(rect->GetComputedMeasure(0, &measuredBack), 0u);
  EXPECT_NEAR(measuredBack.P1.x, 0, 1e-9);
  EXPECT_NEAR(measuredBack.P1.y, -10, 1e-9);
  EXPECT_DOUBLE_EQ(measuredBack.Length, 3.0);
  const T_POINT2D turned = ImagePointOf(vector.get());
  EXPECT_NEAR(turned.x, 0, 1e-9) << "the request reaches the vectors";
  EXPECT_NEAR(turned.y, -10, 1e-9);

  // Removing the photograph removes its computed images; only the file
  // the program wrote goes.
  EXPECT_TRUE(
      Marks(project.get(), [&] { ASSERT_EQ(project->RemoveSourceImageByID(ids[0], 1), 0u); }));
  EXPECT_FALSE(fs::exists(rectFile));
  EXPECT_TRUE(fs::exists(userFile));
  ASSERT_EQ(project->GetSourceImageCount(&count), 0u);
  EXPECT_EQ(count, 2u);
  uint32_t left = 0;
  ASSERT_EQ(project->GetSourceImageID(0, &left), 0u);
  EXPECT_EQ(left, 2u);
  ASSERT_EQ(project->GetCmpImageCount(ids[0], &count), 0u);
  EXPECT_EQ(count, 0u);
  uint32_t total = project->CmpImageRecCount();
  EXPECT_EQ(total, 0u);

  // The wrappers callers still hold are detached, not freed.
  double omega = 0;
  EXPECT_EQ(rect->GetOmega(&omega), 2u);
  EXPECT_EQ(north->GetCadentiCount(&count), 2u);
  uint32_t id = 0;
  EXPECT_EQ(north->GetID(&id), 2u);
  EXPECT_EQ(north->AddComputedImage(kCompKindRect, &rectInfo, &id), 2u);
  EXPECT_EQ(id, kNoID);
  // The georeferencing handed out and the vector set stay usable.
  T_POINT2D w{};
  EXPECT_EQ(geo->MapDrawingToSpace(&corners[1], &w), 0);
  uint32_t vectorCount = 0;
  EXPECT_EQ(set->GetCount(&vectorCount), 0u);
  EXPECT_EQ(vectorCount, 1u);

  // IDs go on from where they stood.
  uint32_t next = 0;
  const RXL_IMGINFO west = ImgInfo(u"west.jpg");
  ASSERT_EQ(project->AddSourceImage(&west, &next), 0u);
  EXPECT_EQ(next, 4u);
  SrcRef westImage = Src(project.get(), next);
  ASSERT_EQ(westImage->AddComputedImage(kCompKindRect, &west, &next), 0u);
  EXPECT_EQ(next, 3u);
}

}  // namespace
}  // namespace VelumoLib::testing
