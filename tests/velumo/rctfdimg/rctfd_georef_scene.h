#pragma once
// Pieces of the scenes that move objects of a rectified image: a placed
// control point with ground coordinates, and a georeference of 5 units a
// pixel turned by 30 degrees about (1000, 2000) in space.
#include <gtest/gtest.h>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans.h"
#include "velumolib/project/images.h"

namespace velumo::harness {

inline Fondix::StdRef<Pixara::IGfxRotoTrans> TurnedFiveUnitGeoref() {
  auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
      static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
  auto coeffs = Pixara::IdentityRotoTransCoeffs();
  coeffs.SpaceOrigin = {1000, 2000};
  coeffs.Rotation = 0.5235987755982988;
  coeffs.ScaleX = coeffs.ScaleY = 5.0;
  EXPECT_EQ(geo->SetCoeffs(&coeffs), 0);
  return geo;
}

// space = origin + (scaleX x, scaleY y) turned by `rotation` (radians);
// a negative scaleY mirrors.
inline Fondix::StdRef<Pixara::IGfxRotoTrans> ScaledGeoref(Kartex::T_POINT2D drawingOrigin,
                                                          Kartex::T_POINT2D spaceOrigin,
                                                          double scaleX, double scaleY,
                                                          double rotation = 0.0) {
  auto geo = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
      static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
  auto coeffs = Pixara::IdentityRotoTransCoeffs();
  coeffs.DrawingOrigin = drawingOrigin;
  coeffs.SpaceOrigin = spaceOrigin;
  coeffs.ScaleX = scaleX;
  coeffs.ScaleY = scaleY;
  coeffs.Rotation = rotation;
  EXPECT_EQ(geo->SetCoeffs(&coeffs), 0);
  return geo;
}

inline void AddPlacedGroundPoint(VelumoLib::IVelumoRectifiedImage* image, Kartex::T_POINT2D at,
                                 Kartex::T_POINT2D ground, double z) {
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  p.ImagePt = at;
  p.X = ground.x;
  p.Y = ground.y;
  p.Z = z;
  std::uint32_t index = 0;
  EXPECT_EQ(image->AddGCPoint(&p, &index), 0u);
}

}  // namespace velumo::harness
