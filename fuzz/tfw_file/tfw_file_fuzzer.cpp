// Arbitrary bytes as a world file: the first four bytes give the raster's
// size. Whatever the input, a file that is taken yields a map that the
// roto-translation accepts and that carries pixels to finite world points
// and back.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/tfw_manager.h"
#include "platform/pixara/roto_trans.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t width = 1 + (uint32_t(data[0]) | uint32_t(data[1]) << 8);
  const uint32_t height = 1 + (uint32_t(data[2]) | uint32_t(data[3]) << 8);
  Imarex::CTFWManager manager;
  Imarex::TFWMatrixData matrix{};
  matrix.Size = sizeof matrix;
  const int read =
      manager.LoadDataBytes(reinterpret_cast<const char*>(data + 4), size - 4, &matrix);
  // The packed record's numbers, aligned.
  double coeffsRead[6];
  std::memcpy(coeffsRead, reinterpret_cast<const char*>(&matrix) + 4, sizeof coeffsRead);
  if (read != Imarex::kTfwOk) {
    for (double c : coeffsRead)
      if (c != 0) __builtin_trap();  // a refused file leaves the record alone
    return 0;
  }
  for (double c : coeffsRead)
    if (!std::isfinite(c)) __builtin_trap();
  Pixara::GfxRotoTransStreamableCoeffs coeffs{};
  coeffs.Size = sizeof coeffs;
  if (manager.GeoRefFromTFWData(&matrix, width, height, &coeffs) != Imarex::kTfwOk) return 0;
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
  if (!rt || rt->SetCoeffs(&coeffs) != 0) __builtin_trap();
  const Kartex::T_POINT2D corner{0.5, double(height) - 0.5};
  Kartex::T_POINT2D world{}, back{};
  // Extreme scales may leave the doubles; the map then says so.
  if (rt->MapDrawingToSpace(&corner, &world) != 0) return 0;
  if (!std::isfinite(world.x) || !std::isfinite(world.y)) __builtin_trap();
  if (rt->MapSpaceToDrawing(&world, &back) == 0 &&
      (!std::isfinite(back.x) || !std::isfinite(back.y)))
    __builtin_trap();
  return 0;
}
