#pragma once
// Pasting decoded clipboard records into a rectified-image window.
#include <vector>

#include "velumolib/project/image_records.h"

namespace velumo {

class TRectifiedImageForm;
struct TClipRecord;
struct TPastedVector;

// The records as new objects of the window, selected, in one undo step;
// plumb lines and distortion markers are passed over.
void PasteRctfdRecords(TRectifiedImageForm& form, const std::vector<TClipRecord>& records);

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
  void VectorAdded(const TPastedVector& vector);

 private:
  TRectifiedImageForm& form_;
  bool open_ = false;
};

}  // namespace velumo
