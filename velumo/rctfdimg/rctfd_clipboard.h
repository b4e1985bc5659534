#pragma once
// Pasting decoded clipboard records into a rectified-image window.
#include <functional>
#include <vector>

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
  // A vector pasted from the one of unique id `original`; a hatch with
  // the boundaries that one followed.
  void VectorAdded(const TPastedVector& vector, VelumoLib::VelumoVectorUniqueID original,
                   std::vector<VelumoLib::VelumoVectorUniqueID> boundaries);

 private:
  TRectifiedImageForm& form_;
  bool open_ = false;
  // The undo records, written in paste order once every pasted hatch
  // follows what it follows.
  std::vector<std::function<void()>> records_;
  TRctfdHatchCopies hatches_;
};

}  // namespace velumo
