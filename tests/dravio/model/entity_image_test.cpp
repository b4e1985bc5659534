/*
 * Checks the image entity, whose corners, grips and box are derived from a pixel size and a
 * geo-reference that maps pixels into the drawing. Placement supplies the coefficients, and Mapped
 * runs them through a separate roto-translation object to get the expected points. Further tests
 * cover the attached picture, the file path and edits that must be refused.
 */
#include "dravio/model/entity_image.h"

#include <numbers>

#include "drawing_fixture.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/pixara/pixara_factory.h"

namespace Dravio::testing {
namespace {

using ImageRef = Fondix::StdRef<ICADEntityImage>;
using Coeffs = Pixara::GfxRotoTransStreamableCoeffs;

// A quarter turn, scale 2, pixel (0, 0) at (100, 200).
Coeffs Placement() {
  // Starting from the identity gives the fields not set below, Size among them, values that
  // SetGeoRef accepts.
  Coeffs c = Pixara::IdentityRotoTransCoeffs();
  c.Kind = Pixara::kRtKindSetByHand;
  c.SpaceOrigin = {100, 200};
  c.Rotation = std::numbers::pi / 2;
  c.ScaleX = c.ScaleY = 2;
  return c;
}

// Where the roto-translation of the coefficients takes a pixel.
T_POINT2D Mapped(const Coeffs& c, T_POINT2D px) {
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
      static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
  EXPECT_EQ(rt->LoadCoeffs(&c, 0), 0);
  T_POINT2D out{};
  EXPECT_EQ(rt->MapDrawingToSpace(&px, &out), 0);
  return out;
}

class ImageTest : public DrawingTest {
 protected:
  ImageRef NewImage() {
    EntityRef e = New(CAD_ENTITY_IMAGE);
    auto* i = dynamic_cast<ICADEntityImage*>(e.get());
    EXPECT_NE(i, nullptr);
    i->AddRef();
    return ImageRef::Adopt(i);
  }
};

TEST_F(ImageTest, DefaultsAreAHundredPixelsSquareAtTheIdentity) {
  ImageRef img = NewImage();
  Coeffs c{};
  c.Size = sizeof c;
  ASSERT_EQ(img->GetGeoRef(&c), 0);
  // The cast to a const reference makes it possible to take the address of the returned
  // coefficients, which stay alive until the whole expression is done.
  EXPECT_EQ(
      std::memcmp(&c, &static_cast<const Coeffs&>(Pixara::IdentityRotoTransCoeffs()), sizeof c), 0);
  EXPECT_EQ(img->GetPtCount(), 4u);
  T_POINT2D p{};
  // Corners are pixel indices counted from 0, so a side of 100 pixels ends at 99.
  ASSERT_EQ(img->GetPoint(2, &p), 0);
  EXPECT_THAT(p, NearPoint(99, 99));
}

TEST_F(ImageTest, CornersGripsAndBoxMapThroughTheGeoReference) {
  ImageRef img = NewImage();
  const Coeffs c = Placement();
  ASSERT_EQ(img->SetGeoRef(&c), 0);
  const T_POINT2D corners[] = {{0, 0}, {99, 0}, {99, 99}, {0, 99}};
  for (unsigned i = 0; i < 4; ++i) {
    T_POINT2D p{};
    ASSERT_EQ(img->GetPoint(i, &p), 0);
    const T_POINT2D want = Mapped(c, corners[i]);
    EXPECT_THAT(p, NearPoint(want.x, want.y)) << i;
  }
  CADEntityHandleInfo info{};
  info.Size = sizeof info;
  ASSERT_EQ(img->GetHandleInfo(0, &info), 0);
  // Grip 0 sits at half the pixel size, (50, 50), not at 49.5 midway between the corner pixels.
  const T_POINT2D middle = Mapped(c, {50, 50});
  EXPECT_THAT(info.Pos, NearPoint(middle.x, middle.y));
  EXPECT_EQ(info.Kind, CAD_HANDLE_CENTRE);
  // The centre takes number 0, so corner grips run one ahead of the points: grip 3 is point 2, and
  // the last valid grip is 4.
  ASSERT_EQ(img->GetHandleInfo(3, &info), 0);
  const T_POINT2D far = Mapped(c, {99, 99});
  EXPECT_THAT(info.Pos, NearPoint(far.x, far.y));
  EXPECT_EQ(img->GetHandleInfo(5, &info), 10);
  // A dragged grip leaves the picture where it is.
  info.Pos = {0, 0};
  EXPECT_EQ(img->HandleMoved(&info), 0);
  T_POINT2D p{};
  img->GetPoint(2, &p);
  EXPECT_THAT(p, NearPoint(far.x, far.y));

  ASSERT_EQ(img->CalcBBox(), 0);
  T_POINT2D lo{}, hi{};
  ASSERT_EQ(img->GetBBox2D(&lo, &hi), 0);
  // Two opposite corners are enough for the box because a quarter turn keeps the sides parallel to
  // the axes.
  const T_POINT2D a = Mapped(c, {0, 0}), b = Mapped(c, {99, 99});
  EXPECT_THAT(lo, NearPoint(std::min(a.x, b.x), std::min(a.y, b.y)));
  EXPECT_THAT(hi, NearPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
}

TEST_F(ImageTest, MappingsBothWaysTellOffPicturePixels) {
  ImageRef img = NewImage();
  const Coeffs c = Placement();
  ASSERT_EQ(img->SetGeoRef(&c), 0);
  // With 100 pixels a side, a coordinate is on the picture from 0 up to but not including 100:
  // 99.5 is still on it, 100 and -0.5 are off.
  const struct {
    T_POINT2D px;
    bool off;
  } cases[] = {{{0, 0}, false}, {{99.5, 99.5}, false}, {{100, 0}, true}, {{-0.5, 3}, true}};
  for (const auto& k : cases) {
    T_POINT2D drawn{}, back{};
    // Preset to the wrong answer, so a call that leaves the flag alone fails the check.
    bool outside = !k.off;
    ASSERT_EQ(img->MapCoordsI2R(&k.px, &drawn, &outside), 0);
    EXPECT_EQ(outside, k.off);
    outside = !k.off;
    ASSERT_EQ(img->MapCoordsR2I(&drawn, &back, &outside), 0);
    EXPECT_EQ(outside, k.off);
    // Pixels off the picture are mapped all the same, so (-0.5, 3) also survives the round trip;
    // the flag only reports them.
    EXPECT_THAT(back, NearPoint(k.px.x, k.px.y));
  }
}

TEST_F(ImageTest, RefusedGeoReferenceRestoresThePreviousOne) {
  ImageRef img = NewImage();
  const Coeffs good = Placement();
  ASSERT_EQ(img->SetGeoRef(&good), 0);
  T_POINT2D before{};
  img->GetPoint(2, &before);
  // Drops the notices of the accepted call, so the list shows only what the refused one sends.
  changes.clear();
  Coeffs bad = good;
  bad.ScaleX = 0;  // no map
  EXPECT_NE(img->SetGeoRef(&bad), 0);
  EXPECT_TRUE(changes.empty());
  Coeffs now{};
  now.Size = sizeof now;
  ASSERT_EQ(img->GetGeoRef(&now), 0);
  EXPECT_EQ(double{now.ScaleX}, double{good.ScaleX});
  T_POINT2D after{};
  // The corner is worked out through the map, so this checks that the old map is in force again
  // and not only that its numbers are back.
  ASSERT_EQ(img->GetPoint(2, &after), 0);
  EXPECT_THAT(after, NearPoint(before.x, before.y));
  bad.Size = 307;
  EXPECT_EQ(img->SetGeoRef(&bad), 10);
  EXPECT_EQ(img->GetGeoRef(&bad), 10);
}

TEST_F(ImageTest, PictureRefillsTheSizeAndMovesTheCorners) {
  ImageRef img = NewImage();
  auto picture = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  ASSERT_EQ(picture->Create(40, 30, 24, nullptr), 0);
  // Attaching the picture is enough to change the pixel size: 40 by 30 puts the far corner at (39,
  // 29) without a new geo-reference.
  ASSERT_EQ(img->SetImage(picture.get()), 0);
  T_POINT2D p{};
  img->GetPoint(2, &p);
  EXPECT_THAT(p, NearPoint(39, 29));
  Imarex::IRasterImage* got = nullptr;
  ASSERT_EQ(img->GetImage(&got), 0);
  EXPECT_EQ(got, picture.get());
  // GetImage hands out a reference that the caller has to release.
  got->Release();
  // A null picture keeps the numbers.
  ASSERT_EQ(img->SetImage(nullptr), 0);
  img->GetPoint(2, &p);
  EXPECT_THAT(p, NearPoint(39, 29));
}

TEST_F(ImageTest, PathsAndRefusedEdits) {
  ImageRef img = NewImage();
  char16_t path[CAD_IMAGE_PATH_LEN];
  ASSERT_EQ(img->SetImageFilePath(u"facade.tif"), 0);
  ASSERT_EQ(img->GetImageFilePath(path), 0);
  EXPECT_EQ(std::u16string(path), u"facade.tif");
  // As many characters as the buffer has places leave no room for the terminating zero. Such a
  // path is refused whole, not cut, and the earlier one stays.
  const std::u16string tooLong(CAD_IMAGE_PATH_LEN, u'a');
  EXPECT_EQ(img->SetImageFilePath(tooLong.c_str()), 10);
  img->GetImageFilePath(path);
  EXPECT_EQ(std::u16string(path), u"facade.tif");
  const T_POINT2D d{1, 1};
  // The corners follow from the geo-reference, so shifting the entity or setting a single point is
  // refused.
  EXPECT_EQ(img->ApplyDelta(&d), 21);
  EXPECT_EQ(img->SetPoint(0, &d), 10);
  double v = 1;
  EXPECT_EQ(img->CalcValue(0, &v), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(img->CalcValue(2, &v), 10);
}

}  // namespace
}  // namespace Dravio::testing
