#pragma once
// The focal distance of a photograph's information carried to a new frame
// of the same pixels (a quarter turn or a crop): the lens stays, its focal
// distance in pixels too, while the photo units of an unnamed resolution
// follow the frame's size.
#include "velumolib/project/image_records.h"

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoImage;
}

namespace velumo {

class TFocalCarry {
 public:
  // Sets the photograph's focal distance for `after`, the frame that
  // replaced `before`; nothing for one without, or another kind of image.
  TFocalCarry(VelumoLib::IVelumoImage* image, Imarex::IRasterImage* before,
              Imarex::IRasterImage* after);
  // The focal distance of the old frame again.
  void Restore() const;

 private:
  VelumoLib::IVelumoImage* image_ = nullptr;
  VelumoLib::VelumoImageInfo before_{};
  bool carried_ = false;
};

}  // namespace velumo
