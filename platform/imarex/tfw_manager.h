#pragma once
// World files: six numbers beside a raster that place its pixels in the
// world, one a line, in the order A, D, B, E, C, F:
//
//   X = A * column + B * row + C
//   Y = D * column + E * row + F
//
// with (column, row) the pixel's centre counted from the centre of the
// upper-left pixel, rows growing downward.
#include <cstddef>
#include <cstdint>

#include "platform/pixara/roto_trans.h"

namespace Imarex {

inline constexpr int kTfwOk = 0;
inline constexpr int kTfwBadFile = 2;  // unreadable, not six numbers, or no usable map
inline constexpr int kTfwBadArgument = 10;

// A world file is a few dozen bytes; anything past this is not one.
inline constexpr std::size_t kMaxTfwFileBytes = 4096;

// Why a world file was refused.
enum class TfwFault : uint8_t {
  kNone,
  kUnreadable,  // missing, a folder, or a read error
  kTooLong,     // more bytes than a world file has
  kBadNumber,   // a token that is not one finite number; `line` says where
  kCount,       // fewer or more than six numbers
  kZeroPixel,   // a pixel axis of no length: (A, D) or (B, E) is zero
  kSingular,    // A * E - B * D = 0: the pixel axes are parallel
  kSkewed,      // pixel axes not perpendicular, which the map cannot hold
};
struct TfwLoadFault {
  TfwFault fault = TfwFault::kNone;
  uint32_t line = 0;  // 1-based, for kBadNumber
};

#pragma pack(push, 1)
struct TFWMatrixData {
  uint32_t Size;     // 52
  double Coeffs[6];  // A, D, B, E, C, F as the file lists them
};
#pragma pack(pop)
static_assert(sizeof(TFWMatrixData) == 52);
static_assert(offsetof(TFWMatrixData, Coeffs) == 4);

class CTFWManager {
 public:
  // Reads exactly six finite numbers whose pixel axes are not parallel
  // (A * E - B * D != 0). `data->Size` must be 52. On any refusal the
  // record is left as it was.
  // `fault` (may be null) says why a file was refused.
  int LoadDataFile(const char16_t* path, TFWMatrixData* data, TfwLoadFault* fault = nullptr);
  // The same on the file's bytes.
  int LoadDataBytes(const char* bytes, std::size_t size, TFWMatrixData* data,
                    TfwLoadFault* fault = nullptr);
  // The roto-translation from drawing points of a width x height raster
  // (pixels, y up from the bottom edge) to the world. The map has
  // perpendicular axes: a world file whose pixel axes are skewed past
  // kMaxTfwSkew is refused. `coeffs->Size` must be 308. The record's kind
  // is kRtKindTwoScales, the map's form.
  int GeoRefFromTFWData(const TFWMatrixData* data, uint32_t width, uint32_t height,
                        Pixara::GfxRotoTransStreamableCoeffs* coeffs,
                        TfwLoadFault* fault = nullptr);
};

// Largest |cos| of the angle between the two pixel axes that still counts
// as perpendicular: rounding of printed coefficients, not a real skew.
inline constexpr double kMaxTfwSkew = 1e-6;

}  // namespace Imarex
