#pragma once
// The vector set and the layer table of a project image, as the tests
// reach them: null, with a failure of the test, when the image answers none.
#include <gtest/gtest.h>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/images.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {

inline Fondix::StdRef<VelumoLib::IVelumoVectors> VectorsOf(VelumoLib::IVelumoImage* image) {
  VelumoLib::IVelumoVectors* raw = nullptr;
  EXPECT_EQ(image->GetVectors(&raw), 0u);
  return Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(raw);
}

inline Fondix::StdRef<VelumoLib::IVelumoLayers> LayersOf(VelumoLib::IVelumoImage* image) {
  const auto set = VectorsOf(image);
  VelumoLib::IVelumoLayers* raw = nullptr;
  if (set) {
    EXPECT_EQ(set->GetLayers(&raw), 0u);
  }
  return Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(raw);
}

}  // namespace velumo::harness
