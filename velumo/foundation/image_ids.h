#pragma once
// The image ID that names no image: a source image's computed ID, or no
// source image at all.
#include <cstdint>

namespace velumo {

inline constexpr std::uint32_t kNoImageId = 0xFFFFFFFF;

}  // namespace velumo
