#pragma once
// Hatches copied together with their boundaries (a copy of the selection,
// a paste): the copy of an associative hatch whose boundaries were all
// copied with it follows the copies of them; a hatch copied without all
// of its boundaries follows none and names none.
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "velumolib/project/vector_types.h"

namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

class TRectifiedImageForm;

class TRctfdHatchCopies {
 public:
  // `copy` was made from the vector of unique id `original`. For a hatch,
  // `boundaries` are those the original followed (none when it followed
  // none).
  void Add(VelumoLib::VelumoVectorUniqueID original, VelumoLib::IVelumoVector* copy,
           std::vector<VelumoLib::VelumoVectorUniqueID> boundaries);
  // Room for that many copies.
  void Reserve(std::size_t copies) { copyOf_.reserve(copies); }
  // The same, the original at hand.
  void Add(VelumoLib::IVelumoVector* original, VelumoLib::IVelumoVector* copy);
  // Once every copy is made, before their records are written: each copied
  // hatch names the copies of its boundaries, paths and look as they are,
  // or none; its entity follows.
  void Link(TRectifiedImageForm& form);

 private:
  // Each copy's original and its own unique id, in the order made.
  using TPair = std::pair<VelumoLib::VelumoVectorUniqueID, VelumoLib::VelumoVectorUniqueID>;
  std::vector<TPair> copyOf_;
  // The copies that are hatches, in the order made.
  struct THatch {
    Fondix::StdRef<VelumoLib::IVelumoVector> copy;
    std::vector<VelumoLib::VelumoVectorUniqueID> boundaries;
  };
  std::vector<THatch> hatches_;
};

}  // namespace velumo
