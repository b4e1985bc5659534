/*
 * Checks how a draw target converts between drawing and device coordinates, keeps its options,
 * clips to the device range and answers primitives it does not draw, then checks pixels painted by
 * the image target. Conversions add the scroll deltas, and with a zoomer set the way there and
 * back must end at the same point. Option 1 governs clipping: at 0 the clip calls let points and
 * lines through unchanged. Each test makes its own target, so settings do not carry over.
 */
#include "dravio/render/draw_target.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/fondix/std_ref.h"
#include "test_targets.h"

namespace Dravio::testing {
namespace {

using TargetRef = Fondix::StdRef<ICADDrawTargetImp>;

TargetRef NewBase() {
  return TargetRef::Adopt(new ICADDrawTargetImp);
}

TEST(DrawTargetTest, DrawingToDeviceIsIdentityPlusScroll) {
  auto t = NewBase();
  T_POINT2D p{1, 1}, d{}, back{};
  ASSERT_EQ(t->CvtDrawing2Device(&p, &d), 0);
  EXPECT_EQ(d.x, 1);
  EXPECT_EQ(d.y, 1);
  const T_POINT2D scroll{10, 20};
  ASSERT_EQ(t->SetScroolDeltas(&scroll), 0);
  ASSERT_EQ(t->CvtDrawing2Device(&p, &d), 0);
  EXPECT_EQ(d.x, 11);
  EXPECT_EQ(d.y, 21);
  ASSERT_EQ(t->CvtDevice2Drawing(&d, &back), 0);
  EXPECT_EQ(back.x, 1);
  EXPECT_EQ(back.y, 1);
  EXPECT_EQ(t->CvtDrawing2Device(nullptr, &d), 10);
}

TEST(DrawTargetTest, ZoomerAndDeviceYRoundTrip) {
  auto t = NewBase();
  auto zoomer = Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(Pixara::CreateZoomer());
  zoomer->SetWorldSize(100, 50);
  zoomer->SetScale(0, 2.0);
  t->SetZoomer(zoomer.get());
  const T_POINT2D scroll{3, 4};
  t->SetScroolDeltas(&scroll);
  const T_POINT2D p{7.5, 12.25};
  T_POINT2D d{}, back{};
  ASSERT_EQ(t->CvtDrawing2Device(&p, &d), 0);
  ASSERT_EQ(t->CvtDevice2Drawing(&d, &back), 0);
  EXPECT_NEAR(back.x, p.x, 1e-9);
  EXPECT_NEAR(back.y, p.y, 1e-9);
  Pixara::IGfxZoomer* held = nullptr;
  ASSERT_EQ(t->GetZoomer(&held), 0);
  EXPECT_EQ(held, zoomer.get());
  // GetZoomer hands out a reference that the caller must release.
  held->Release();
}

TEST(DrawTargetTest, Options) {
  auto t = NewBase();
  int v = -1;
  EXPECT_EQ(t->GetOption(0, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(t->GetOption(1, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(t->SetOption(0, 2), 0);
  // A refused value leaves the option at 2.
  EXPECT_EQ(t->SetOption(0, 3), 10);
  t->GetOption(0, &v);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(t->SetOption(1, 0), 0);
  // Option 1 is a switch: 5 is accepted and kept as 1.
  EXPECT_EQ(t->SetOption(1, 5), 0);
  t->GetOption(1, &v);
  EXPECT_EQ(v, 1);
  // Set to 9 to show that asking for an unknown option also writes 0.
  v = 9;
  EXPECT_EQ(t->GetOption(7, &v), 10);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(t->SetOption(7, 0), 10);
}

TEST(DrawTargetTest, DeviceClipping) {
  auto t = NewBase();
  // The limit itself is still inside; half a unit past it is not.
  const T_POINT2D corner{16384, 16384}, beyond{16384.5, 100};
  EXPECT_EQ(t->DevClipPoint(&corner), 1);
  EXPECT_EQ(t->DevClipPoint(&beyond), 0);
  // Cut where it crosses x = 0, so a moves from -10 to 0 while b, already inside, stays at 10.
  const T_POINT2D a{-10, 5}, b{10, 5};
  T_POINT2D ca{}, cb{};
  EXPECT_EQ(t->DevClipLine(&a, &b, &ca, &cb), 1);
  EXPECT_DOUBLE_EQ(ca.x, 0);
  EXPECT_DOUBLE_EQ(cb.x, 10);
  const T_POINT2D c{-10, -5}, d{-1, -5};
  EXPECT_EQ(t->DevClipLine(&c, &d, &ca, &cb), 0);
  t->SetOption(1, 0);
  EXPECT_EQ(t->DevClipPoint(&beyond), 1);
  EXPECT_EQ(t->DevClipLine(&c, &d, &ca, &cb), 1);
  EXPECT_DOUBLE_EQ(ca.x, -10);
}

TEST(DrawTargetTest, PrimitivesAreStubsOrForward) {
  auto t = NewBase();
  const T_POINT2D a{0, 0}, b{1, 1};
  EXPECT_EQ(t->Line(&a, &b, 0), 21);
  EXPECT_EQ(t->BeginVistraGroup(nullptr, 0), 21);
  EXPECT_EQ(t->CheckPrinting(), 0);
  EXPECT_EQ(t->IsEntityOutOfView(nullptr), 1);

  // A target that implements only Line draws LineEx and PointEx through it.
  auto rec = Fondix::StdRef<CRecordingTarget>::Adopt(new CRecordingTarget);
  CADLineStyle style{};
  // The qualified call goes past the recording target's own LineEx to the base version, which ends
  // in Line: the style is not passed on, the last argument is.
  EXPECT_EQ(rec->ICADDrawTargetImp::LineEx(&a, &b, &style, 3, 1), 0);
  ASSERT_EQ(rec->calls.size(), 1u);
  EXPECT_EQ(rec->calls[0], "Line 0,0 1,1 f1");
}

TEST(ImageTargetTest, PaintsALineAndACircle) {
  auto img = Fondix::StdRef<CImageTarget>::Adopt(new CImageTarget(32, 32));
  // From x = 2.5 to 20.5 both end pixels are painted: 2 to 20 makes 19.
  const T_POINT2D a{2.5, 4.5}, b{20.5, 4.5};
  img->Line(&a, &b, 0);
  for (int x = 2; x <= 20; ++x) EXPECT_NE(img->At(x, 4), 0) << x;
  EXPECT_EQ(img->CountSet(), 19u);
  const T_POINT2D c{16, 16};
  img->Circle(&c, 8, 0);
  EXPECT_NE(img->At(24, 16), 0);
  EXPECT_NE(img->At(16, 8), 0);
  // The centre stays empty: the circle is an outline.
  EXPECT_EQ(img->At(16, 16), 0);
}

}  // namespace
}  // namespace Dravio::testing
