#pragma once
// What the rectified window's editing commands write for undo: one step
// per command, with a record of every object they add, change or delete.
// The commands see only this interface; the program's implementation
// forwards it to the rectified-image undo handler.
#include <cstdint>
#include <span>

#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/image_records.h"

namespace VelumoLib {
class IVelumoVector;
}

namespace velumo {

class TRectifiedImageForm;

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
  // The earlier state is the vector's saved bytes, taken before the change.
  virtual void StoreVectorModified(std::uint32_t index, const TRctfdVectorState& before,
                                   VelumoLib::IVelumoVector* after, std::uint32_t entityIndex) = 0;
  // A run of vectors deleted and changed, in their order: the records the
  // calls above give, written together. A delete defers its vectors'
  // records into runs only for a recorder that TakesRuns (one that writes
  // them faster so).
  using TVectorRecord = IRctfdImg_UndoRedo_Handler::TVectorRecord;
  virtual bool TakesRuns() const { return false; }
  virtual void StoreVectorRecords(std::span<const TVectorRecord> records) {
    for (const TVectorRecord& r : records)
      if (r.before)
        StoreVectorModified(r.index, *r.before, r.vector, r.entityIndex);
      else
        StoreVectorDeleted(r.index, r.vector, r.entityIndex);
  }
};

// The recorder the commands use: one set by SetRctfdEditRecorder, else the
// program's undo handler bound to the window; null writes nothing.
IRctfdEditRecorder* RctfdEditRecorder(TRectifiedImageForm* form = nullptr);
// Puts a recorder in the handler's place (tests); null gives the handler
// back. Answers the previous one.
IRctfdEditRecorder* SetRctfdEditRecorder(IRctfdEditRecorder* recorder);

// Opens a step (unless the caller has one open) and closes it on every way
// out; a step in which nothing was marked changed is dropped. Before it
// closes, the associative hatches of boundaries changed in it follow them,
// recorded in the step.
class TRctfdEditStep {
 public:
  // The window's records go to its document.
  explicit TRctfdEditStep(TRectifiedImageForm& form, bool joinOpen = false);
  ~TRctfdEditStep();
  TRctfdEditStep(const TRctfdEditStep&) = delete;
  TRctfdEditStep& operator=(const TRctfdEditStep&) = delete;
  void Changed() { changed_ = true; }
  IRctfdEditRecorder* operator->() const { return recorder_; }
  explicit operator bool() const { return recorder_ != nullptr; }

 private:
  TRectifiedImageForm& form_;
  IRctfdEditRecorder* recorder_;
  bool opened_ = false;
  bool changed_ = false;
};

}  // namespace velumo
