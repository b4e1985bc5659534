#pragma once
// Pasting decoded clipboard records into a rectified-image window.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "velumo/rctfdimg/rctfd_editing.h"
#include "velumo/rctfdimg/rctfd_hatch_copies.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/rectified_image.h"

namespace velumo {

class TLongWorkProgress;
class TRectifiedImageForm;
struct TClipRecord;
struct TClipHatchLinks;
struct TPastedVector;

// The records as new objects of the window, selected, in one undo step;
// plumb lines and distortion markers are passed over. A hatch pasted with
// every boundary `links` names for it follows their pasted copies. While
// the objects are made the paste offers Cancel: cancelled, it takes them
// back and leaves the drawing and the undo history as they were; after
// that it runs to its end. `progress` counts four units a record: its
// check (already counted by the caller), its object, its undo record and
// its entity shown.
void PasteRctfdRecords(TRectifiedImageForm& form, const std::vector<TClipRecord>& records,
                       const std::vector<TClipHatchLinks>& links, TLongWorkProgress& progress);
// Most records a paste makes together (0: the default); answers the
// setting before.
std::size_t SetPasteRun(std::size_t records);

// One paste: each object added to the image with its selected entity and
// its undo record. Unless cancelled, the objects selected before lose
// their selection, the pasted hatches follow their boundaries' copies and
// the records are written when the object goes; the step closes and the
// window is refreshed once, on every path.
class TRctfdPasteStep {
 public:
  TRctfdPasteStep(TRectifiedImageForm& form, TLongWorkProgress& progress);
  ~TRctfdPasteStep();
  TRctfdPasteStep(const TRctfdPasteStep&) = delete;
  TRctfdPasteStep& operator=(const TRctfdPasteStep&) = delete;

  // Records with ID -1 and their new code; a record the image refuses is
  // passed over.
  void AddGCPoint(VelumoLib::VelumoRctfdGCPoint& point);
  void AddKnownMeasure(VelumoLib::VelumoRctfdKnownMeasure& measure);
  void AddComputedMeasure(VelumoLib::VelumoRctfdComputedMeasure& measure);
  // Room for the records of that many objects, among them that many
  // vectors, in the step and in the image's vectors.
  void Reserve(std::size_t objects, std::size_t vectors);
  // A vector pasted from the one of unique id `original`; a hatch with
  // the boundaries that one followed.
  void VectorAdded(TPastedVector vector, VelumoLib::VelumoVectorUniqueID original,
                   std::vector<VelumoLib::VelumoVectorUniqueID> boundaries);
  // Every object added so far taken away again, entities and all, and the
  // IDs the image and its vectors give next put back; nothing is recorded.
  void Cancel();

 private:
  void Commit();

  TRectifiedImageForm& form_;
  TLongWorkProgress& progress_;
  // The drawing's first entity made by the paste, and the entities
  // selected before it.
  unsigned firstNew_ = 0, selectedBefore_ = 0;
  bool open_ = false, cancelled_ = false, projectModified_ = false;
  // The modified flags of the vectors, the image and their owners up to
  // the project, and the project's count of changes, as the paste found
  // them: a cancelled paste changed nothing.
  std::vector<std::pair<Fondix::IStdDataInterface*, bool>> modifiedBefore_;
  std::uint64_t changesBefore_ = 0;
  // The IDs the image's lists and vectors were to give next: a cancelled
  // paste leaves them as they were.
  VelumoLib::IVelumoRectifiedImageImp::TNextIDs nextIDs_;
  std::uint32_t nextVectorID_ = 1;
  // The undo records, written in paste order once every pasted hatch
  // follows what it follows: a vector's, held by `held_`, or (no vector)
  // the next of `others_`, written by `write` and taken back by `remove`.
  std::vector<IRctfdImg_UndoRedo_Handler::TAddedVector> records_;
  std::vector<Fondix::StdRef<VelumoLib::IVelumoVector>> held_;
  struct TOther {
    std::function<void()> write, remove;
  };
  std::vector<TOther> others_;
  void AddOther(std::function<void()> write, std::function<void()> remove);
  TRctfdHatchCopies hatches_;
  // The new entities note no boundary as they are built: the pasted
  // hatches are linked to the pasted boundaries at the commit, as a redo
  // of the paste makes them.
  TRctfdEditing::TQuiet quiet_;
};

}  // namespace velumo
