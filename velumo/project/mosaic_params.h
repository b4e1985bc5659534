#pragma once
// What the mosaic set-up wizard hands to the mosaic command, and the
// rectified images of a project that can join a mosaic of either kind.
#include <cstdint>
#include <string>
#include <vector>

namespace VelumoLib {
class IVelumoMosaicator;
class IVelumoProject;
}  // namespace VelumoLib

namespace velumo {

inline constexpr std::uint32_t kMosaicByPoints = 0;
inline constexpr std::uint32_t kMosaicByGeoRef = 1;
// The mosaicator takes no more source images.
inline constexpr int kMaxMosaicImages = 64;

struct MosaicParams {
  std::uint32_t MosaicKind = kMosaicByPoints;
  std::uint32_t BitsPerPixel = 24;
  // 0 nearest neighbour, 1 bilinear, 2 cubic convolution.
  std::uint32_t Resampling = 2;
  // 1 one scale for both axes, 2 a scale per axis.
  std::uint32_t ScaleCount = 2;
  std::uint32_t Rotation = 1;
  std::uint32_t CutBorder = 0;
  std::uint32_t MorphBorder = 32;
  bool TranspEnabled = false;
  // 0x00BBGGRR.
  std::uint32_t TranspColor = 0xFF00FF;
  // Set by the wizard's Finish; the command owns it from then on.
  VelumoLib::IVelumoMosaicator* Mosaicator = nullptr;
};

struct MosaicCandidate {
  std::uint32_t SrcImageID = 0;
  std::uint32_t CmpImageID = 0;
  bool Selected = false;
};

// Rectified images of the project that qualify for the kind, source images
// in project order and their rectified images under each: for mosaics by
// points those with at least three control points used in calculations,
// for mosaics by georeference those with a georeference fitted to points
// (kinds 0, 1 and 3).
std::vector<MosaicCandidate> BuildCandidateList(VelumoLib::IVelumoProject* project,
                                                std::uint32_t kind);

// A rectified image that a mosaic by points leaves out for having one or
// two control points used in calculations, with their codes.
struct MosaicFewPoints {
  std::uint32_t SrcImageID = 0;
  std::uint32_t CmpImageID = 0;
  std::vector<std::u16string> Codes;
};

// The project's rectified images with one or two such points, in the
// order of BuildCandidateList.
std::vector<MosaicFewPoints> FewPointImages(VelumoLib::IVelumoProject* project);

// The mosaicator's placement option: translation and one scale, plus a
// scale per axis, plus rotation.
std::int32_t PlacementFlags(const MosaicParams& params);

}  // namespace velumo
