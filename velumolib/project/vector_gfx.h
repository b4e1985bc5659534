#pragma once
// The geometric request that travels from an image down to its vectors,
// and the operations it names, done on one vector record.
#include <cstddef>
#include <cstdint>

#include "velumolib/project/vector_types.h"

namespace VelumoLib {

struct VLS_VELUMOVECTOR;

inline constexpr uint32_t VGFX_MOVE = 0;
inline constexpr uint32_t VGFX_SCALE = 1;
inline constexpr uint32_t VGFX_ROTATE = 2;
inline constexpr uint32_t VGFX_MIRROR = 3;
inline constexpr uint32_t VGFX_STRETCH = 4;
inline constexpr uint32_t VGFX_OFFSET = 5;

inline constexpr uint32_t VGFX_IMAGEPTS = 1u << 0;
inline constexpr uint32_t VGFX_WORLDPTS = 1u << 1;
// An offset through a point: C and D are a side point.
inline constexpr uint32_t VGFX_OFFSETSIDE = 1u << 2;

#pragma pack(push, 1)

struct VelumoVectorGFx {
  uint32_t Size;  // at least 108
  uint32_t Operation;
  uint32_t Flags;
  union {
    struct {
      T_POINT2D ImageDelta;
      T_POINT2D WorldDelta;
    } Move;
    struct {
      T_POINT2D ImageCentre;
      T_POINT2D WorldCentre;
      T_POINT2D Factors;  // both point sets
    } Scale;
    struct {
      T_POINT2D ImageCentre;
      T_POINT2D WorldCentre;
      double Angle;  // radians, counter-clockwise in a y-up frame
    } Rotate;
    struct {
      T_POINT2D ImageAxis[2];
      T_POINT2D WorldAxis[2];
    } Mirror;
    struct {
      T_POINT2D ImageCorner1;
      T_POINT2D ImageCorner2;
      T_POINT2D ImageDelta;
      T_POINT2D WorldCorner1;
      T_POINT2D WorldCorner2;
      T_POINT2D WorldDelta;
    } Stretch;
    struct {
      int32_t Mode;  // 0 through a point, other by a distance
      T_POINT2D A;   // image
      T_POINT2D B;   // world
      T_POINT2D C;   // image
      T_POINT2D D;   // world
    } Offset;
    uint8_t Params[96];
  };
};

#pragma pack(pop)

inline constexpr uint32_t kVectorGFxSize = 108;
static_assert(sizeof(VelumoVectorGFx) == kVectorGFxSize);
static_assert(offsetof(VelumoVectorGFx, Move.WorldDelta) == 28 &&
              offsetof(VelumoVectorGFx, Scale.Factors) == 44 &&
              offsetof(VelumoVectorGFx, Rotate.Angle) == 44 &&
              offsetof(VelumoVectorGFx, Mirror.WorldAxis) == 44 &&
              offsetof(VelumoVectorGFx, Stretch.WorldCorner1) == 60 &&
              offsetof(VelumoVectorGFx, Stretch.WorldDelta) == 92 &&
              offsetof(VelumoVectorGFx, Offset.A) == 16 &&
              offsetof(VelumoVectorGFx, Offset.D) == 64);

// The operations on one record. A null point set is left alone. Each
// answers a result code and sets *changed when the vector is to be marked
// modified.
namespace VectorGeometry {

unsigned ApplyGeometricFx(VLS_VELUMOVECTOR& v, const VelumoVectorGFx* fx, bool* changed);
unsigned ApplyDelta(VLS_VELUMOVECTOR& v, const T_POINT2D* image, const T_POINT2D* world,
                    bool* changed);
unsigned ApplyScaling(VLS_VELUMOVECTOR& v, const T_POINT2D* imageCentre,
                      const T_POINT2D* worldCentre, const T_POINT2D* factors, bool* changed);
unsigned ApplyRotation(VLS_VELUMOVECTOR& v, const T_POINT2D* imageCentre,
                       const T_POINT2D* worldCentre, double angle, bool* changed);
// Each axis is two consecutive points.
unsigned ApplyMirror(VLS_VELUMOVECTOR& v, const T_POINT2D* imageAxis, const T_POINT2D* worldAxis,
                     bool* changed);
unsigned ApplyStretch(VLS_VELUMOVECTOR& v, const T_POINT2D* imageCorner1,
                      const T_POINT2D* imageCorner2, const T_POINT2D* imageDelta,
                      const T_POINT2D* worldCorner1, const T_POINT2D* worldCorner2,
                      const T_POINT2D* worldDelta, bool* changed);
// Parallel copy at a distance or through a point (A, C image; B, D world).
// Through a point with `side`, C and D are a side point: one across the
// figure from the through point gives the parallel at the same distance on
// its side.
unsigned ApplyOffset(VLS_VELUMOVECTOR& v, const T_POINT2D* a, const T_POINT2D* b,
                     const T_POINT2D* c, const T_POINT2D* d, int mode, bool* changed,
                     bool side = false);

}  // namespace VectorGeometry

}  // namespace VelumoLib
