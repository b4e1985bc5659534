/*
 * Checks how a drawing's world coordinates map to device pixels and back. Four of the tests start
 * from MakeZoomer, which returns a zoomer with its world size set; a scale is then set or fitted,
 * and results are compared with values worked out by hand. World size and scale are the state the
 * maps depend on, so both must be in place before a map is called. The last test gets its objects
 * from the factory instead.
 */
#include "platform/pixara/zoomer.h"

#include <gtest/gtest.h>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"

namespace Pixara {
namespace {

using Kartex::T_POINT2D;

Fondix::StdRef<IGfxZoomer> MakeZoomer(double w, double h) {
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  IGfxZoomer* z = nullptr;
  EXPECT_EQ(AllocPixaraZoomer(&z), 0);
  auto ref = Fondix::StdRef<IGfxZoomer>::Adopt(z);
  EXPECT_EQ(ref->SetWorldSize(w, h), 0);
  return ref;
}

TEST(Zoomer, WorldAndDeviceMapsInvert) {
  auto z = MakeZoomer(4000, 3000);
  ASSERT_EQ(z->SetScale(0, 0.37), 0);
  // The last point lies outside the world, so the maps must not clamp.
  const T_POINT2D pts[] = {{0, 0}, {4000, 3000}, {123.25, 2999.5}, {-10, 5e5}};
  for (const T_POINT2D& p : pts) {
    T_POINT2D dev{}, back{};
    ASSERT_EQ(z->WorldToDevice(&p, &dev), 0);
    EXPECT_NEAR(dev.x, p.x * 0.37, 1e-9);
    ASSERT_EQ(z->DeviceToWorld(&dev, &back), 0);
    EXPECT_NEAR(back.x, p.x, 1e-9);
    EXPECT_NEAR(back.y, p.y, 1e-9);
    // Mirroring the device y twice is the identity; top row <-> world top.
    EXPECT_NEAR(z->MapDeviceY(z->MapDeviceY(dev.y)), dev.y, 1e-9);
  }
  EXPECT_NEAR(z->MapDeviceY(0.0), 3000 * 0.37, 1e-9);
  EXPECT_NEAR(z->MapWorldY(3000.0), 0.0, 1e-12);
  T_POINT2D p{};
  EXPECT_EQ(z->WorldToDevice(nullptr, &p), 10);
  EXPECT_EQ(z->DeviceToWorld(&p, nullptr), 10);
}

TEST(Zoomer, FitKeepsProportionsWithinTheDevice) {
  auto z = MakeZoomer(4000, 1000);
  // The smaller ratio wins: min(800 / 4000, 600 / 1000) = 0.2, so the height becomes 1000 x 0.2 =
  // 200.
  ASSERT_EQ(z->FitWorldToDevice(800, 600), 0);
  double s = 0, w = 0, h = 0;
  z->GetScale(&s);
  z->GetWorldSizeOnDevice(&w, &h);
  EXPECT_DOUBLE_EQ(s, 0.2);  // the width limits
  EXPECT_DOUBLE_EQ(w, 800);
  EXPECT_DOUBLE_EQ(h, 200);
  EXPECT_EQ(z->FitWorldToDevice(0, 600), 2);
  EXPECT_EQ(MakeZoomer(0, 0)->FitWorldToDevice(800, 600), 2);
}

TEST(Zoomer, ScaleRefusals) {
  auto z = MakeZoomer(1000, 1000);
  // The limit itself is allowed: 1000 x 500 = 500000 passes, 1000 x 500.1 = 500100 does not.
  ASSERT_EQ(z->SetDeviceLimit(500000, 500000), 0);
  EXPECT_EQ(z->TestScale(0, 500.0), 0);
  EXPECT_EQ(z->TestScale(0, 500.1), 2);  // beyond the device limit
  EXPECT_EQ(z->TestScale(0, 0.0), 2);
  EXPECT_EQ(z->TestScale(0, -1.0), 2);
  ASSERT_EQ(z->SetScale(0, 2.0), 0);
  ASSERT_EQ(z->SetScale(1, 1.5), 0);  // relative
  double s = 0;
  z->GetScale(&s);
  EXPECT_DOUBLE_EQ(s, 3.0);
  EXPECT_EQ(z->SetScale(1, 1e9), 2);
  z->GetScale(&s);
  EXPECT_DOUBLE_EQ(s, 3.0);  // refused: unchanged
  EXPECT_EQ(z->CheckScaleStep(1, 1.2), 0);
  EXPECT_EQ(z->CheckScaleStep(1, 1000.0), 2);
  EXPECT_DOUBLE_EQ(z->GetZoom(), 3.0);
}

TEST(Zoomer, InPlaceYConversions) {
  auto z = MakeZoomer(100, 50);
  ASSERT_EQ(z->SetScale(0, 2.0), 0);
  double y = 30.0;
  z->FlipY(&y);
  EXPECT_DOUBLE_EQ(y, 70.0);  // 50 x 2 - 30
  z->MapDeviceY(&y);
  EXPECT_DOUBLE_EQ(y, 30.0);
  y = 10.0;
  // This mirror stays in world units, 50 - 10 = 40, with the scale of 2 left out.
  z->MapWorldY(&y);
  EXPECT_DOUBLE_EQ(y, 40.0);  // raster row of drawing y 10
}

TEST(Zoomer, FactoryMakesOne) {
  void* p = pixaraAllocIntf(IID_IGfxZoomer);
  ASSERT_NE(p, nullptr);
  auto z = Fondix::StdRef<IGfxZoomer>::Adopt(static_cast<IGfxZoomer*>(p));
  EXPECT_EQ(z->SetWorldSize(10, 10), 0);
  EXPECT_EQ(pixaraAllocIntf(Fondix::Guid("{00000000-0000-0000-0000-000000000001}")), nullptr);
  // The factory serves the roto-translations too.
  for (const Fondix::Guid& iid : {IID_IGfxRotoTrans, IID_IGfxRotoTrans3D}) {
    void* made = pixaraAllocIntf(iid);
    ASSERT_NE(made, nullptr);
    void* again = nullptr;
    // A void pointer carries no type, so it must go back to the interface the iid names before the
    // step up to the common base.
    Fondix::IStdInterface* obj =
        iid == IID_IGfxRotoTrans
            ? static_cast<Fondix::IStdInterface*>(static_cast<IGfxRotoTrans*>(made))
            : static_cast<Fondix::IStdInterface*>(static_cast<IGfxRotoTrans3D*>(made));
    EXPECT_EQ(obj->QueryInterface(iid, &again), Fondix::kQIOk);
    EXPECT_EQ(again, made);
    // One release for the factory's reference, one for QueryInterface's.
    obj->Release();
    obj->Release();
  }
}

}  // namespace
}  // namespace Pixara
