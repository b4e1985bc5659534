#pragma once
// Project images by ID, held for as long as the caller needs them; empty
// when the ID names no image.
#include <cstdint>

#include "platform/fondix/std_ref.h"
#include "velumo/project/project_tree.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {

using SrcImageRef = Fondix::StdRef<VelumoLib::IVelumoSrcImage>;
using CmpImageRef = Fondix::StdRef<VelumoLib::IVelumoCmpImage>;

inline SrcImageRef SourceById(VelumoLib::IVelumoProject* project, std::uint32_t srcId) {
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (!project || srcId == kNoImageId || project->GetSourceImageByID(srcId, &raw) != 0) return {};
  return SrcImageRef::Adopt(raw);
}

inline CmpImageRef ComputedById(VelumoLib::IVelumoSrcImage* src, std::uint32_t cmpId) {
  VelumoLib::IVelumoCmpImage* raw = nullptr;
  if (!src || cmpId == kNoImageId || src->GetComputedImageByID(cmpId, &raw) != 0) return {};
  return CmpImageRef::Adopt(raw);
}

}  // namespace velumo
