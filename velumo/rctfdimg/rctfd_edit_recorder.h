#pragma once
// What an edit of the rectified window's objects writes for its Undo: one
// step holding a before and after record of every object it changed,
// created or deleted, in the order it touched them. The window's undo
// handler stands behind it; a window without one records nothing.
#include <cstdint>
#include <functional>
#include <memory>

#include "velumolib/project/image_records.h"

namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

class TRectifiedImageForm;

class IRctfdEditRecorder {
 public:
  virtual ~IRctfdEditRecorder() = default;
  // One step: every record between the two is undone by one Undo. A step
  // left empty costs the user no Undo press.
  virtual void Begin() = 0;
  virtual void End() = 0;
  // `entity` is the entity's place in the drawing, a hint only.
  virtual void GCPModified(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint& before,
                           const VelumoLib::VelumoRctfdGCPoint& after, std::uint32_t entity) = 0;
  virtual void GCPAdded(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint& point,
                        std::uint32_t entity) = 0;
  virtual void KnownMeasureModified(std::uint32_t index,
                                    const VelumoLib::VelumoRctfdKnownMeasure& before,
                                    const VelumoLib::VelumoRctfdKnownMeasure& after,
                                    std::uint32_t entity) = 0;
  virtual void KnownMeasureAdded(std::uint32_t index, const VelumoLib::VelumoRctfdKnownMeasure& m,
                                 std::uint32_t entity) = 0;
  virtual void ComputedMeasureModified(std::uint32_t index,
                                       const VelumoLib::VelumoRctfdComputedMeasure& before,
                                       const VelumoLib::VelumoRctfdComputedMeasure& after,
                                       std::uint32_t entity) = 0;
  virtual void ComputedMeasureAdded(std::uint32_t index,
                                    const VelumoLib::VelumoRctfdComputedMeasure& m,
                                    std::uint32_t entity) = 0;
  // `before` is a twin of the vector as it was, with its identity.
  virtual void VectorModified(std::uint32_t index, VelumoLib::IVelumoVector* before,
                              VelumoLib::IVelumoVector* after, std::uint32_t entity) = 0;
  virtual void VectorAdded(std::uint32_t index, VelumoLib::IVelumoVector* vector,
                           std::uint32_t entity) = 0;
  virtual void VectorDeleted(std::uint32_t index, VelumoLib::IVelumoVector* vector,
                             std::uint32_t entity) = 0;
};

// The recorder of a window; null when it has no undo.
using TRctfdEditRecorderMaker =
    std::function<std::unique_ptr<IRctfdEditRecorder>(TRectifiedImageForm& form)>;
void SetRctfdEditRecorderMaker(TRctfdEditRecorderMaker maker);
std::unique_ptr<IRctfdEditRecorder> RctfdEditRecorderFor(TRectifiedImageForm& form);

// Begin in the constructor, End in the destructor, also when an exception
// leaves the edit.
class TRctfdEditStep {
 public:
  explicit TRctfdEditStep(IRctfdEditRecorder* recorder) : recorder_(recorder) {
    if (recorder_) recorder_->Begin();
  }
  ~TRctfdEditStep() {
    if (recorder_) recorder_->End();
  }
  TRctfdEditStep(const TRctfdEditStep&) = delete;
  TRctfdEditStep& operator=(const TRctfdEditStep&) = delete;

 private:
  IRctfdEditRecorder* recorder_;
};

}  // namespace velumo
