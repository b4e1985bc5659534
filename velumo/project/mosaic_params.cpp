#include "velumo/project/mosaic_params.h"

#include "platform/fondix/std_ref.h"
#include "platform/pixara/roto_trans.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {

namespace {

using VelumoLib::IVelumoRectifiedImage;

// Control points not flagged as unused (bits 0 and 2).
bool HasThreeUsedPoints(IVelumoRectifiedImage* image) {
  std::uint32_t count = 0;
  if (image->GetGCPointCount(&count) != 0) return false;
  int used = 0;
  for (std::uint32_t i = 0; i < count && used < 3; ++i) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    if (image->GetGCPoint(i, &p) == 0 && !(p.Flags & 0x5u)) ++used;
  }
  return used >= 3;
}

bool HasFittedGeoreference(IVelumoRectifiedImage* image) {
  Pixara::IGfxRotoTrans* raw = nullptr;
  if (image->GetRotoTrans(&raw) != 0 || !raw) return false;
  const auto roto = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
  Pixara::GfxRotoTransStreamableCoeffs c{};
  c.Size = sizeof c;
  if (roto->GetCoeffs(&c) != 0 || !(c.Flags & Pixara::kRtFlagValid)) return false;
  return c.Kind == Pixara::kRtKindSimilarity || c.Kind == Pixara::kRtKindTwoScales ||
         c.Kind == Pixara::kRtKindSimilarityMirror;
}

}  // namespace

std::vector<MosaicCandidate> BuildCandidateList(VelumoLib::IVelumoProject* project,
                                                std::uint32_t kind) {
  std::vector<MosaicCandidate> list;
  std::uint32_t sources = 0;
  if (!project || project->GetSourceImageCount(&sources) != 0) return list;
  for (std::uint32_t s = 0; s < sources; ++s) {
    VelumoLib::IVelumoSrcImage* rawSrc = nullptr;
    if (project->GetSourceImage(s, &rawSrc) != 0 || !rawSrc) continue;
    const auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(rawSrc);
    std::uint32_t srcId = 0, computed = 0;
    if (src->GetID(&srcId) != 0 || src->GetComputedImageCount(&computed) != 0) continue;
    for (std::uint32_t c = 0; c < computed; ++c) {
      VelumoLib::IVelumoCmpImage* rawCmp = nullptr;
      if (src->GetComputedImage(c, &rawCmp) != 0 || !rawCmp) continue;
      const auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(rawCmp);
      std::uint32_t compKind = 0, cmpId = 0;
      if (cmp->GetCompKindID(&compKind) != 0 || compKind != VelumoLib::kCompKindRect ||
          cmp->GetID(&cmpId) != 0)
        continue;
      auto* rectified = dynamic_cast<IVelumoRectifiedImage*>(cmp.get());
      if (!rectified) continue;
      const bool qualifies = kind == kMosaicByPoints   ? HasThreeUsedPoints(rectified)
                             : kind == kMosaicByGeoRef ? HasFittedGeoreference(rectified)
                                                       : false;
      if (qualifies) list.push_back({srcId, cmpId, false});
    }
  }
  return list;
}

std::int32_t PlacementFlags(const MosaicParams& params) {
  return 2 | (params.ScaleCount == 2 ? 4 : 0) | (params.Rotation != 0 ? 1 : 0);
}

}  // namespace velumo
