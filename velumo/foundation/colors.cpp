/*
 * Looks up palette colours both ways through Pixara and prepares list and point records for the
 * tool library. The two functions that compare an RGB value with an index go through
 * RGBToColorIndex and so share its cached pair.
 */
#include "velumo/foundation/colors.h"

#include <cstring>

#include "platform/tabrex/tabrex.h"

namespace velumo {

namespace {

// Starts as a valid pair, so the cache can be trusted before the first search.
struct NearestCache {
  std::uint32_t rgb = Pixara::MakeRGB(255, 255, 255);
  std::uint16_t index = 7;
} g_nearest;

}  // namespace

std::uint32_t ColorIndexToRGB(std::uint32_t index) {
  return Pixara::MapACADColorToRGB(index);
}

Pixara::GfxColor RGBToColorIndex(std::uint32_t rgb) {
  if (rgb != g_nearest.rgb) g_nearest = {rgb, Pixara::NearestACADColorIndex(rgb)};
  return Pixara::GfxColor{Pixara::GfxColor::kIndexFlag, g_nearest.index};
}

bool RGBShowsAsIndex(std::uint32_t rgb, std::uint32_t index) {
  // A value with its high byte set is turned away before the lookup and leaves the cached pair
  // alone.
  return rgb <= 0xFFFFFF && RGBToColorIndex(rgb).Index() == index;
}

std::uint32_t ColorIndexToRGBKeeping(std::uint32_t index, std::uint32_t rgb) {
  return RGBShowsAsIndex(rgb, index) ? rgb : ColorIndexToRGB(index);
}

Tabrex::IRecList* AllocRecList(unsigned recordSize) {
  auto* list = static_cast<Tabrex::IRecList*>(Tabrex::tabrexAllocIntf(Tabrex::IID_IRecList));
  if (list) list->Init(0, recordSize);
  return list;
}

void* InitVertexRecord(void* record) {
  auto* bytes = static_cast<unsigned char*>(record);
  const std::int32_t none = -1;
  std::memcpy(bytes + 0, &none, 4);
  std::memcpy(bytes + 4, &none, 4);
  const double zero[5] = {};
  std::memcpy(bytes + 8, zero, sizeof zero);
  // Bytes 48 to 63, the other six bits of byte 64 and bytes 65 to 67 stay as they were.
  bytes[64] &= static_cast<unsigned char>(~0x03u);
  std::memset(bytes + 68, 0, kToolPointRecordSize - 68);
  return record;
}

}  // namespace velumo
