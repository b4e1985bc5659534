#pragma once
// The undo handler of the source-image windows: one object for all of them,
// bound to the window activated last. It writes the records of the edits a
// window makes to its image's objects and vectors, and replays them: objects
// are found by their identifier and entities by their link (type, application
// id, word 0), the recorded positions serve only to put re-created objects
// back where they were. A step's replay refreshes the window once, when the
// stack reports the replay's end.
#include <cstdint>
#include <memory>

#include "velumo/imagewin/image_undo_handler.h"
#include "velumo/srcimg/placed_precision.h"
#include "velumolib/project/image_records.h"

namespace VelumoLib {
class IVelumoSrcImage;
class IVelumoVector;
}  // namespace VelumoLib

namespace velumo {

class TSourceImageForm;

enum SrcImgUndoKind : std::int32_t {
  kSrcUndoStep = TImageUndoHandler::kStepKind,
  kSrcUndoGCPAdded = 1,
  kSrcUndoGCPDeleted = 2,
  kSrcUndoGCPModified = 3,
  kSrcUndoCadenteAdded = 4,
  kSrcUndoCadenteDeleted = 5,
  kSrcUndoCadenteModified = 6,
  kSrcUndoMarkerAdded = 7,
  kSrcUndoMarkerDeleted = 8,
  kSrcUndoMarkerModified = 9,
  kSrcUndoOpticalAxis = 10,
  kSrcUndoVectorAdded = 11,
  kSrcUndoVectorDeleted = 12,
  kSrcUndoVectorModified = 13,
};

// The bound window: its image besides what every image window offers.
class ISrcImgUndoTarget : public IImgUndoTarget {
 public:
  virtual VelumoLib::IVelumoSrcImage* SourceImage() const = 0;
  // The precisions the window keeps of its objects' points; null: none.
  virtual TPlacedPrecisions* PlacedPrecisions() const { return nullptr; }
};

class ISrcImg_UndoRedo_Handler : public TImageUndoHandler {
 public:
  ISrcImg_UndoRedo_Handler();

  TSourceImageForm* GetForm() const { return form_; }
  // Binds a window (its image's id becomes the document key) or none (-1).
  void SetForm(TSourceImageForm* form);
  // Binds another kind of target (tests, tools working without a window).
  void SetTarget(std::unique_ptr<ISrcImgUndoTarget> target);

  int EndUndo();

  int StoreGCPAdded(std::uint32_t index, const VelumoLib::VelumoSrcGCPoint* p,
                    std::uint32_t entityIndex);
  int StoreGCPDeleted(std::uint32_t index, const VelumoLib::VelumoSrcGCPoint* p,
                      std::uint32_t entityIndex);
  int StoreGCPModified(std::uint32_t index, const VelumoLib::VelumoSrcGCPoint* before,
                       const VelumoLib::VelumoSrcGCPoint* after, std::uint32_t entityIndex);
  int StoreCadenteAdded(std::uint32_t index, const VelumoLib::VelumoSrcCadente* c,
                        std::uint32_t entityIndex);
  int StoreCadenteDeleted(std::uint32_t index, const VelumoLib::VelumoSrcCadente* c,
                          std::uint32_t entityIndex);
  // The records of plumb lines and markers carry their points' precisions
  // behind them: of an added or deleted object as the bound window keeps
  // them; of a modified one those given (null: as the window keeps them).
  int StoreCadenteModified(std::uint32_t index, const VelumoLib::VelumoSrcCadente* before,
                           const VelumoLib::VelumoSrcCadente* after, std::uint32_t entityIndex) {
    return StoreCadenteModified(index, before, after, entityIndex, nullptr, nullptr);
  }
  int StoreCadenteModified(std::uint32_t index, const VelumoLib::VelumoSrcCadente* before,
                           const VelumoLib::VelumoSrcCadente* after, std::uint32_t entityIndex,
                           const TPointPrecisions* placedBefore,
                           const TPointPrecisions* placedAfter);
  int StoreMarkerAdded(std::uint32_t index, const VelumoLib::VelumoSrcDistortionMarker* m,
                       std::uint32_t entityIndex);
  int StoreMarkerDeleted(std::uint32_t index, const VelumoLib::VelumoSrcDistortionMarker* m,
                         std::uint32_t entityIndex);
  int StoreMarkerModified(std::uint32_t index, const VelumoLib::VelumoSrcDistortionMarker* before,
                          const VelumoLib::VelumoSrcDistortionMarker* after,
                          std::uint32_t entityIndex) {
    return StoreMarkerModified(index, before, after, entityIndex, nullptr, nullptr);
  }
  int StoreMarkerModified(std::uint32_t index, const VelumoLib::VelumoSrcDistortionMarker* before,
                          const VelumoLib::VelumoSrcDistortionMarker* after,
                          std::uint32_t entityIndex, const TPointPrecisions* placedBefore,
                          const TPointPrecisions* placedAfter);
  int StoreOpticalAxisModified(const VelumoLib::T_POINT2D* before,
                               const VelumoLib::T_POINT2D* after);
  int StoreVectorAdded(std::uint32_t index, VelumoLib::IVelumoVector* v, std::uint32_t entityIndex);
  int StoreVectorDeleted(std::uint32_t index, VelumoLib::IVelumoVector* v,
                         std::uint32_t entityIndex);
  int StoreVectorModified(std::uint32_t index, VelumoLib::IVelumoVector* before,
                          VelumoLib::IVelumoVector* after, std::uint32_t entityIndex);

 protected:
  ~ISrcImg_UndoRedo_Handler() override;
  int Replay(std::int32_t key, std::int32_t kind, bool undo, std::uint32_t* flag) override;

 private:
  class TReplay;
  template <class F>
  int Write(std::int32_t kind, F&& payload);
  template <class Rec>
  TPointPrecisions KeptPrecisions(const Rec* rec) const;
  template <class Rec>
  int WritePlacedObject(std::int32_t kind, std::uint32_t index, const Rec* rec,
                        std::uint32_t entityIndex);
  template <class Rec>
  int WritePlacedChange(std::int32_t kind, std::uint32_t index, const Rec* before, const Rec* after,
                        std::uint32_t entityIndex, const TPointPrecisions* placedBefore,
                        const TPointPrecisions* placedAfter);

  TSourceImageForm* form_ = nullptr;
  ISrcImgUndoTarget* target_ = nullptr;  // the bound target, owned by the base
};

// The program's handler, made for the undo root's source-image slot.
Rewinda::IUndoable* MakeSrcImgUndoHandler();
// The bound handler of the program; null before the undo root exists.
ISrcImg_UndoRedo_Handler* SrcImgUndo();

}  // namespace velumo
