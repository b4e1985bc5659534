/*
 * Walks the project's source images and the rectified images computed from each, and picks those
 * that fit a mosaic. One shared walk feeds both public lists, the candidates and the images with
 * too few points, so they come out in the same order and differ in the test applied to each image.
 * A last function packs the scale and rotation choices into option bits. No state is kept between
 * calls.
 */
#include "velumo/project/mosaic_params.h"

#include <functional>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "platform/pixara/roto_trans.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {

namespace {

using VelumoLib::IVelumoRectifiedImage;

// Codes of the control points not flagged as unused (bits 0 and 2), up to
// `enough` of them.
std::vector<std::u16string> UsedPointCodes(IVelumoRectifiedImage* image, std::size_t enough) {
  std::vector<std::u16string> codes;
  std::uint32_t count = 0;
  if (image->GetGCPointCount(&count) != 0) return codes;
  // The cap keeps the scan short: with `enough` at 3, sizes 0 to 2 count the readable used points
  // and 3 means three or more.
  for (std::uint32_t i = 0; i < count && codes.size() < enough; ++i) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    // A point that cannot be read is passed over and the scan goes on. Flags of 2 keep a point,
    // while 1, 4 or 5 drop it.
    if (image->GetGCPoint(i, &p) == 0 && !(p.Flags & 0x5u))
      codes.emplace_back(Lintra::FieldText(p.Code, VelumoLib::kItemCodeChars));
  }
  return codes;
}

bool HasThreeUsedPoints(IVelumoRectifiedImage* image) {
  return UsedPointCodes(image, 3).size() >= 3;
}

bool HasFittedGeoreference(IVelumoRectifiedImage* image) {
  Pixara::IGfxRotoTrans* raw = nullptr;
  if (image->GetRotoTrans(&raw) != 0 || !raw) return false;
  // Adopt takes over the reference that GetRotoTrans handed out, so the returns below need no
  // release.
  const auto roto = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
  Pixara::GfxRotoTransStreamableCoeffs c{};
  c.Size = sizeof c;
  if (roto->GetCoeffs(&c) != 0 || !(c.Flags & Pixara::kRtFlagValid)) return false;
  return c.Kind == Pixara::kRtKindSimilarity || c.Kind == Pixara::kRtKindTwoScales ||
         c.Kind == Pixara::kRtKindSimilarityMirror;
}

// Every rectified image of the project, source images in project order
// and their rectified images under each.
void ForEachRectified(VelumoLib::IVelumoProject* project,
                      const std::function<void(std::uint32_t srcId, std::uint32_t cmpId,
                                               IVelumoRectifiedImage* image)>& visit) {
  std::uint32_t sources = 0;
  if (!project || project->GetSourceImageCount(&sources) != 0) return;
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
      // The visitor borrows the pointer: cmp lets go of its reference when this pass ends, so a
      // visitor copies what it wants to keep.
      if (auto* rectified = dynamic_cast<IVelumoRectifiedImage*>(cmp.get()))
        visit(srcId, cmpId, rectified);
    }
  }
}

}  // namespace

std::vector<MosaicCandidate> BuildCandidateList(VelumoLib::IVelumoProject* project,
                                                std::uint32_t kind) {
  std::vector<MosaicCandidate> list;
  ForEachRectified(
      project, [&](std::uint32_t srcId, std::uint32_t cmpId, IVelumoRectifiedImage* rectified) {
        // A kind other than these two qualifies nothing, which gives an empty list.
        const bool qualifies = kind == kMosaicByPoints   ? HasThreeUsedPoints(rectified)
                               : kind == kMosaicByGeoRef ? HasFittedGeoreference(rectified)
                                                         : false;
        if (qualifies) list.push_back({srcId, cmpId, false});
      });
  return list;
}

std::vector<MosaicFewPoints> FewPointImages(VelumoLib::IVelumoProject* project) {
  std::vector<MosaicFewPoints> list;
  ForEachRectified(project,
                   [&](std::uint32_t srcId, std::uint32_t cmpId, IVelumoRectifiedImage* rectified) {
                     std::vector<std::u16string> codes = UsedPointCodes(rectified, 3);
                     // Three codes mean the image qualifies by points, so it belongs in the
                     // candidate list instead; an image with none is not reported.
                     if (!codes.empty() && codes.size() < 3)
                       list.push_back({srcId, cmpId, std::move(codes)});
                   });
  return list;
}

std::int32_t PlacementFlags(const MosaicParams& params) {
  // Two scales with rotation give 2 | 4 | 1 = 7, one scale without rotation gives 2.
  return 2 | (params.ScaleCount == 2 ? 4 : 0) | (params.Rotation != 0 ? 1 : 0);
}

}  // namespace velumo
