#pragma once
// What the rectified window's editing commands write for undo: one step
// per command, with a record of every object they add, change or delete.
// The commands see only this interface; the program's implementation
// forwards it to the rectified-image undo handler.
#include <cstdint>

#include "velumolib/project/image_records.h"

namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

class IRctfdEditRecorder {
 public:
  virtual ~IRctfdEditRecorder() = default;
  // Whether a caller has a step open already (its records then join it).
  virtual bool IsStepOpen() const = 0;
  virtual void BeginUndo() = 0;
  virtual void EndUndo() = 0;
  // Drops the step just closed (nothing in it was changed).
  virtual void FlushUndo() = 0;
  virtual void StoreGCPModified(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint& before,
                                const VelumoLib::VelumoRctfdGCPoint& after,
                                std::uint32_t entityIndex) = 0;
  virtual void StoreGCPDeleted(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint& point,
                               std::uint32_t entityIndex) = 0;
  virtual void StoreKMeasureModified(std::uint32_t index,
                                     const VelumoLib::VelumoRctfdKnownMeasure& before,
                                     const VelumoLib::VelumoRctfdKnownMeasure& after,
                                     std::uint32_t entityIndex) = 0;
  virtual void StoreKMeasureDeleted(std::uint32_t index,
                                    const VelumoLib::VelumoRctfdKnownMeasure& measure,
                                    std::uint32_t entityIndex) = 0;
  virtual void StoreCMeasureModified(std::uint32_t index,
                                     const VelumoLib::VelumoRctfdComputedMeasure& before,
                                     const VelumoLib::VelumoRctfdComputedMeasure& after,
                                     std::uint32_t entityIndex) = 0;
  virtual void StoreCMeasureDeleted(std::uint32_t index,
                                    const VelumoLib::VelumoRctfdComputedMeasure& measure,
                                    std::uint32_t entityIndex) = 0;
  virtual void StoreVectorAdded(std::uint32_t index, VelumoLib::IVelumoVector* vector,
                                std::uint32_t entityIndex) = 0;
  virtual void StoreVectorDeleted(std::uint32_t index, VelumoLib::IVelumoVector* vector,
                                  std::uint32_t entityIndex) = 0;
  virtual void StoreVectorModified(std::uint32_t index, VelumoLib::IVelumoVector* before,
                                   VelumoLib::IVelumoVector* after, std::uint32_t entityIndex) = 0;
};

// The recorder the commands use; null writes nothing.
IRctfdEditRecorder* RctfdEditRecorder();
// Replaces it (the program's handler, or a test's); answers the previous.
IRctfdEditRecorder* SetRctfdEditRecorder(IRctfdEditRecorder* recorder);

// Opens a step (unless the caller has one open) and closes it on every way
// out; a step in which nothing was marked changed is dropped.
class TRctfdUndoStep {
 public:
  explicit TRctfdUndoStep(bool joinOpen = false);
  ~TRctfdUndoStep();
  TRctfdUndoStep(const TRctfdUndoStep&) = delete;
  TRctfdUndoStep& operator=(const TRctfdUndoStep&) = delete;
  void Changed() { changed_ = true; }
  IRctfdEditRecorder* operator->() const { return recorder_; }
  explicit operator bool() const { return recorder_ != nullptr; }

 private:
  IRctfdEditRecorder* recorder_;
  bool opened_ = false;
  bool changed_ = false;
};

}  // namespace velumo
