#pragma once
// The modified flags of a window's vectors and image and of their owners up
// to the project, the project's count of changes and the vectors' next
// unique id, as work found them: work taken back restores them, so that it
// leaves the project as it was.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/fondix/std_interface.h"

namespace velumo {

class TRectifiedImageForm;

class TRctfdModifiedMark {
 public:
  explicit TRctfdModifiedMark(TRectifiedImageForm& form);
  void Restore();

 private:
  TRectifiedImageForm& form_;
  std::vector<std::pair<Fondix::IStdDataInterface*, bool>> modified_;
  bool projectModified_ = false;
  std::uint64_t changes_ = 0;
  std::uint32_t nextUniqueId_ = 0;
};

}  // namespace velumo
