#pragma once
// The pixel size each image of a project had when the project was written,
// compared with its file now. The work file keeps a thumbnail of each image,
// fitted to its picture with its proportions kept; a window that saw an
// image's file agree with the project also knows its exact size. Of a
// photograph the project's objects tell the size too: its optical axis,
// which the program sets at the picture's middle, that axis in the
// calculation of each image rectified from it, and objects placed beyond
// the picture's edge. A file
// turned, cropped or replaced by another copy of the program or another
// program then disagrees, and its marks would stand in the wrong places.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "velumo/project/project_tree.h"

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoProject;
class IVelumoImage;
}  // namespace VelumoLib

namespace velumo {

// What tells of the size the project's objects were placed on.
enum class TSizeWitness {
  kRecord,  // the size a window saw, or the thumbnail's proportions
  kAxis,    // the optical axis where the program set it: the picture's middle
  kMarks,   // objects placed beyond the picture's edge
};

// An image whose file no longer has the size the project records of it.
struct TImageSizeChange {
  TPrjItemKey key;
  std::filesystem::path file;
  // The picture now, upright as it is shown.
  std::uint32_t width = 0, height = 0;
  // The size the project recorded; 0 when only its proportions are known,
  // from the thumbnail of thumbWidth x thumbHeight.
  std::uint32_t recordedWidth = 0, recordedHeight = 0;
  std::uint32_t thumbWidth = 0, thumbHeight = 0;
  // Width and height swapped (with only the thumbnail known, its
  // proportions): a quarter turn.
  bool quarterTurn = false;
  // With kAxis the recorded size is the one whose middle the axis marks;
  // with kMarks, `farthest` is the object point farthest beyond the edge.
  TSizeWitness witness = TSizeWitness::kRecord;
  double farthestX = 0, farthestY = 0;
};

class TImageSizeRecord {
 public:
  // Each image of the project but `skip` whose file is readable and
  // disagrees with the project's record of it. Those that agree are
  // remembered with their exact size until their thumbnail changes.
  std::vector<TImageSizeChange> Check(VelumoLib::IVelumoProject* project,
                                      VelumoLib::IVelumoImage* skip = nullptr);
  // The same for one image; false when it agrees or cannot be told.
  bool Check(VelumoLib::IVelumoProject* project, TPrjItemKey key, VelumoLib::IVelumoImage* image,
             TImageSizeChange* change);
  // Another project: nothing is known.
  void Clear() { seen_.clear(); }

 private:
  struct TSeen {
    std::uint32_t width = 0, height = 0;
    Fondix::StdRef<Imarex::IRasterImage> thumbnail;
  };
  std::map<std::pair<std::uint32_t, std::uint32_t>, TSeen> seen_;
};

// The image named with its size now and then, and a quarter turn said.
QString ImageSizeChangeText(const TImageSizeChange& change);
// One line each, in order.
QString ImageSizeChangesText(const std::vector<TImageSizeChange>& changes);

}  // namespace velumo
