#pragma once
// Pasting decoded clipboard records into a rectified-image window.
#include <functional>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "velumo/rctfdimg/rctfd_hatch_copies.h"
#include "velumolib/project/image_records.h"

namespace velumo {

class TRectifiedImageForm;
struct TClipRecord;
struct TClipHatchLinks;
struct TPastedVector;

// The records as new objects of the window, selected, in one undo step;
// plumb lines and distortion markers are passed over. A hatch pasted with
// every boundary `links` names for it follows their pasted copies.
void PasteRctfdRecords(TRectifiedImageForm& form, const std::vector<TClipRecord>& records,
                       const std::vector<TClipHatchLinks>& links = {});

// One paste: each object added to the image with its selected entity and
// its undo record; the step closes and the window is refreshed once, on
// every path, when the object goes.
class TRctfdPasteStep {
 public:
  explicit TRctfdPasteStep(TRectifiedImageForm& form);
  ~TRctfdPasteStep();
  TRctfdPasteStep(const TRctfdPasteStep&) = delete;
  TRctfdPasteStep& operator=(const TRctfdPasteStep&) = delete;

  // Records with ID -1 and their new code; a record the image refuses is
  // passed over.
  void AddGCPoint(VelumoLib::VelumoRctfdGCPoint& point);
  void AddKnownMeasure(VelumoLib::VelumoRctfdKnownMeasure& measure);
  void AddComputedMeasure(VelumoLib::VelumoRctfdComputedMeasure& measure);
  // Room for the records of that many objects.
  void Reserve(std::size_t objects) { records_.reserve(objects); }
  // A vector pasted from the one of unique id `original`; a hatch with
  // the boundaries that one followed.
  void VectorAdded(const TPastedVector& vector, VelumoLib::VelumoVectorUniqueID original,
                   std::vector<VelumoLib::VelumoVectorUniqueID> boundaries);

 private:
  TRectifiedImageForm& form_;
  // The drawing's first entity made by the paste.
  unsigned firstNew_ = 0;
  bool open_ = false;
  // The undo records, written in paste order once every pasted hatch
  // follows what it follows: a vector's, or another object's by `other`.
  struct TRecord {
    Fondix::StdRef<VelumoLib::IVelumoVector> vector;
    std::uint32_t index = 0, entityIndex = 0;
    std::function<void()> other;
  };
  std::vector<TRecord> records_;
  TRctfdHatchCopies hatches_;
};

}  // namespace velumo
