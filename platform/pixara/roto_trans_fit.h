#pragma once
// The fits behind the roto-translation's calculation kinds, on plain values.
#include <cstdint>
#include <span>

#include "platform/kartex/types.h"

namespace Pixara {

// space = spaceOrigin + R(rotation) * diag(scaleX, scaleY) * (drawing - drawingOrigin)
struct RotoTransModel {
  Kartex::T_POINT2D drawingOrigin{0, 0};
  Kartex::T_POINT2D spaceOrigin{0, 0};
  double rotation = 0;
  double scaleX = 1;
  double scaleY = 1;
};

struct PointPair {
  Kartex::T_POINT2D drawing;
  Kartex::T_POINT2D space;
};

struct Segment {
  Kartex::T_POINT2D a;
  Kartex::T_POINT2D b;
  double length;
};

// Parameters held during a fit: the rotation at 0, the scales at magnitude 1.
struct FitConstraints {
  bool fixRotation = false;
  bool fixScale = false;
};

Kartex::T_POINT2D MapForward(const RotoTransModel& m, Kartex::T_POINT2D p);
// Needs non-zero scales.
Kartex::T_POINT2D MapInverse(const RotoTransModel& m, Kartex::T_POINT2D p);

// Kinds 0 (allowMirror false) and 3 (true): a similarity. False when the
// pairs are fewer than 2 or their drawing points coincide.
bool FitSimilarity(std::span<const PointPair> pairs, bool allowMirror, FitConstraints constraints,
                   RotoTransModel* out);
// Kind 1: rotation with separate scales. False with fewer than 3 pairs or
// drawing points on one line.
bool FitTwoScales(std::span<const PointPair> pairs, FitConstraints constraints,
                  RotoTransModel* out);
// Kind 2: the scales alone; `inOut` keeps its origins and rotation.
// Segments of zero drawing length or a length not above 0 are passed over;
// false when none is left. `used` (may be null) receives how many took part.
bool FitScalesFromLengths(std::span<const Segment> segments, FitConstraints constraints,
                          RotoTransModel* inOut, uint32_t* used);

// The model closest to the linear map [a b; c d] (row-major), in the least
// squares sense; exact when the map is a rotation times axis scales.
RotoTransModel ClosestModel(const double linear[4]);

// Angle of the major eigenvector of the symmetric matrix [p r; r q].
double MajorAxisAngle(double p, double q, double r);

}  // namespace Pixara
