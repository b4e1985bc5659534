#pragma once
// The plane roto-translation: a map between a drawing frame (image pixels)
// and a space frame (world or another image), fitted from observations.
//
//   space = SpaceOrigin + R(Rotation) * diag(ScaleX, ScaleY) * (drawing - DrawingOrigin)
//
// R(a) turns counter-clockwise by a. A negative ScaleY mirrors (image rows
// grow downward, world y upward). Fitted maps have ScaleX > 0 (unless the
// rotation is held at 0); DrawingOrigin is the centroid of the drawing
// points and SpaceOrigin its image.
//
// Calculation kinds (BeginCalc's second argument). Observations are the
// 204-byte GfxRotoTransObservation records; every fit is least squares.
//   0  similarity: rotation, one scale > 0, translation; first point =
//      drawing, second = space. At least 2 distinct points.
//   1  rotation, separate scales along the drawing axes (ScaleY may be
//      negative: a mirror), translation. At least 3 points, not on one line.
//      Solved in closed form: for a rotation the scales are linear, and the
//      best rotation is the top eigenvector of a 2 x 2 matrix.
//   2  scales from segments of known length: first and second point are the
//      ends of a segment in the drawing, `length` its real length. Fits
//      ScaleX^2, ScaleY^2 to length^2 = (ScaleX dx)^2 + (ScaleY dy)^2, both
//      > 0; when the segments do not tell the axes apart (all along one
//      axis, or an unsolvable system) one common scale. The rotation and the
//      origins are left as they are (0 after BeginCalc), so moves and
//      rotations applied since stay. At least 1 segment of non-zero length.
//   3  similarity that may mirror: as 0, with ScaleY = +-ScaleX, whichever
//      fits better (image point to world point). At least 2 distinct points.
// ClearRotation and ClearScale hold the rotation at 0 or the scales at
// magnitude 1 (signs kept) and fit the rest again; they stay in force for
// later Calc calls until the next BeginCalc.
#include <cstddef>
#include <cstdint>

#include "platform/fondix/std_interface.h"
#include "platform/kartex/types.h"

namespace Pixara {

using Kartex::T_POINT2D;
using Kartex::T_POINT3D;

inline constexpr Fondix::Guid IID_IGfxRotoTrans{"{5C973B82-00A3-46D2-8772-8878017F789E}"};
inline constexpr Fondix::Guid IID_IGfxRotoTrans3D{"{FB7E4E54-1248-4B62-94E3-2A263641A732}"};

// Answers.
inline constexpr int kRtOk = 0;
inline constexpr int kRtNoData = 2;  // too few or degenerate observations, no valid map
inline constexpr int kRtBadArgument = 10;

// Calculation kinds.
inline constexpr uint32_t kRtKindSimilarity = 0;
inline constexpr uint32_t kRtKindTwoScales = 1;
inline constexpr uint32_t kRtKindScaleFromLengths = 2;
inline constexpr uint32_t kRtKindSimilarityMirror = 3;
inline constexpr uint32_t kRtKindSetByHand = 0xFFFFFFFF;

inline constexpr uint32_t kRtFlagValid = 1;

#pragma pack(push, 1)

// The coefficients as files and the clipboard keep them.
struct GfxRotoTransStreamableCoeffs {
  uint32_t Size;  // 308
  uint32_t Kind;  // kind of the last successful Calc, kRtKindSetByHand otherwise
  T_POINT2D DrawingOrigin;
  T_POINT2D SpaceOrigin;
  double Rotation;  // radians, counter-clockwise
  uint32_t Flags;   // kRtFlagValid
  double ScaleX;
  double ScaleY;
  uint8_t Reserved[240];
};

// One observation: a pair of corresponding points, or a segment.
struct GfxRotoTransObservation {
  uint32_t Size;  // 204
  T_POINT2D First;
  T_POINT2D Second;
  double Length;
  double Direction;  // carried, not used by the fits
  uint8_t Flags;
  uint8_t Reserved[3];
  char16_t Name[74];
};

#pragma pack(pop)

static_assert(sizeof(GfxRotoTransStreamableCoeffs) == 308);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, Kind) == 4);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, DrawingOrigin) == 8);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, SpaceOrigin) == 24);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, Rotation) == 40);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, Flags) == 48);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, ScaleX) == 52);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, ScaleY) == 60);
static_assert(offsetof(GfxRotoTransStreamableCoeffs, Reserved) == 68);
static_assert(sizeof(GfxRotoTransObservation) == 204);
static_assert(offsetof(GfxRotoTransObservation, First) == 4);
static_assert(offsetof(GfxRotoTransObservation, Second) == 20);
static_assert(offsetof(GfxRotoTransObservation, Length) == 36);
static_assert(offsetof(GfxRotoTransObservation, Direction) == 44);
static_assert(offsetof(GfxRotoTransObservation, Flags) == 52);
static_assert(offsetof(GfxRotoTransObservation, Name) == 56);

// The identity: scales 1, everything else 0, valid.
GfxRotoTransStreamableCoeffs IdentityRotoTransCoeffs();

class IGfxRotoTrans : public virtual Fondix::IStdDataInterface {
 public:
  // Starts an empty calculation; `reserved` must be 0. Kinds above 3: 10.
  virtual int BeginCalc(uint32_t reserved, uint32_t kind) = 0;
  // Copies one observation (size at least 204, else 10).
  virtual int AddObservation(const GfxRotoTransObservation* obs, uint32_t reserved) = 0;
  virtual int GetObservationCount(uint32_t* count) = 0;
  // Fits the map. 0 only when a usable map results; otherwise 2 and the
  // map stays as it was.
  virtual int Calc(uint32_t reserved) = 0;
  // The caller sets out->Size to 308 (else 10).
  virtual int GetCoeffs(GfxRotoTransStreamableCoeffs* out) = 0;
  // Size must be 308; a record with zero or non-finite scales, or
  // non-finite values, is refused with 10. The observations stay.
  virtual int SetCoeffs(const GfxRotoTransStreamableCoeffs* in) = 0;
  // SetCoeffs under the name the drawing model uses; `reserved` must be 0.
  virtual int LoadCoeffs(const GfxRotoTransStreamableCoeffs* in, uint32_t reserved) = 0;

  // Maps answer 2 without a valid map or when a result is not finite, 10
  // for null pointers. `in` and `out` may be the same.
  virtual int MapDrawingToSpace(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int MapSpaceToDrawing(const T_POINT2D* in, T_POINT2D* out) = 0;
  virtual int MapDrawingToSpacePts(const T_POINT2D* in, T_POINT2D* out, uint32_t count) = 0;
  virtual int MapSpaceToDrawingPts(const T_POINT2D* in, T_POINT2D* out, uint32_t count) = 0;

  virtual int ClearRotation() = 0;
  virtual int ClearScale() = 0;
  // Moves the drawing frame by d and the space frame by w (either may be
  // null, not both): the observations and the map move with them.
  virtual int ApplyDelta(const T_POINT2D* d, const T_POINT2D* w) = 0;
  // Turns the drawing frame by `angle` about c and the space frame about cw
  // (either may be null, not both), observations and map alike. A map with
  // two different scales turned by other than a quarter turn is replaced by
  // its closest fit.
  virtual int ApplyRotation(const T_POINT2D* c, const T_POINT2D* cw, double angle) = 0;

  // Observations that took part in the last Calc.
  virtual int GetPointCount(uint32_t* count) = 0;
  // Root mean square residuals of the last Calc per axis: direct (in space
  // units) and inverse (in drawing units). Kind 2 gives the length
  // residuals in both components.
  virtual int GetRMSErrors(T_POINT2D* direct, T_POINT2D* inverse) = 0;
  // Direction in space of drawing axis 0 (x) or 1 (y), radians, not
  // reduced; the axes of this model are orthogonal: axis 1 is axis 0 + pi/2.
  virtual int GetAxisAngle(double* angle, uint32_t axis) = 0;
  // mode 1: the rotation from drawing to space; mode 0: from space to
  // drawing (its opposite).
  virtual int GetRotationAngle(double* angle, uint32_t mode) = 0;
};

// A 3D similarity (Helmert): to = T + s * R * from, R a proper rotation,
// fitted by least squares to point pairs (Horn's quaternion method).
class IGfxRotoTrans3D : public virtual Fondix::IStdDataInterface {
 public:
  // `weight` 0 counts as 1; negative or non-finite: 10. `reserved` 0.
  virtual int AddPointPair(const T_POINT3D* from, const T_POINT3D* to, double weight,
                           uint32_t reserved) = 0;
  virtual int GetPointPairCount(uint32_t* count) = 0;
  virtual int ClearPointPairs() = 0;
  // mode 0: scale fitted (7 parameters); mode 1: scale held at 1 (rigid).
  virtual int Prepare(uint32_t mode, uint32_t reserved) = 0;
  // 2 with fewer than 3 pairs or all on one line; the map stays as it was.
  virtual int Calc() = 0;
  virtual int MapPoint(const T_POINT3D* in, T_POINT3D* out) = 0;
  virtual int MapPointInverse(const T_POINT3D* in, T_POINT3D* out) = 0;
  // Row-major rotation, scale and translation of the fitted map.
  virtual int GetTransform(double rotation[9], double* scale, T_POINT3D* translation) = 0;
  virtual int GetRMSError(double* rms) = 0;
};

// New objects, one reference owned by the caller; null without memory.
IGfxRotoTrans* CreateGfxRotoTrans();
IGfxRotoTrans3D* CreateGfxRotoTrans3D();

}  // namespace Pixara
