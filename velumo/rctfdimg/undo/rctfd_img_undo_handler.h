#pragma once
// The undo handler of the rectified-image windows: one object for all of
// them, bound to the window activated last. It writes the records of the
// changes a window makes to its layers, control points, known and computed
// measures and vectors, and replays them. Objects are found again by their
// identity (record id, vector unique id), entities by their link (type,
// application id, word 0); a recorded position only puts a re-created
// object back where it was. A record that does not fit the model rebuilds
// the drawing from the project once the step is replayed.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/imarex/raster_geometry.h"
#include "velumo/imagewin/image_undo_handler.h"
#include "velumolib/project/image_records.h"
#include "velumolib/project/layer_settings.h"
#include "velumolib/project/vector_types.h"

namespace Imarex {
class IRasterImage;
struct TPixelRect;
}  // namespace Imarex
namespace Imarex {
class IRasterImage;
}
namespace Kartex {
struct T_IRECT2D;
}
namespace VelumoLib {
class IVelumoLayers;
class IVelumoRectifiedImage;
class IVelumoVector;
}  // namespace VelumoLib

namespace velumo {

class TRectifiedImageForm;

enum RctfdImgUndoKind : std::int32_t {
  kRctfdUndoStep = TImageUndoHandler::kStepKind,
  kRctfdUndoLayerAdded = 1,
  kRctfdUndoLayerDeleted = 2,
  kRctfdUndoLayerModified = 3,
  kRctfdUndoGCPAdded = 4,
  kRctfdUndoGCPDeleted = 5,
  kRctfdUndoGCPModified = 6,
  kRctfdUndoKMeasureAdded = 7,
  kRctfdUndoKMeasureDeleted = 8,
  kRctfdUndoKMeasureModified = 9,
  kRctfdUndoCMeasureAdded = 10,
  kRctfdUndoCMeasureDeleted = 11,
  kRctfdUndoCMeasureModified = 12,
  kRctfdUndoVectorAdded = 13,
  kRctfdUndoVectorDeleted = 14,
  kRctfdUndoVectorModified = 15,
  kRctfdUndoRasterBlock = 16,
};

// A control point with no position on the image has no entity.
inline constexpr std::uint32_t kRctfdNoEntity = kNoEntityIndex;

// Rectified images key their records apart from the source images: the
// image id with this bit.
inline constexpr std::int32_t kRctfdDocKeyBit = 0x40000000;
inline std::int32_t RctfdDocKey(std::uint32_t cmpId) {
  return std::int32_t(cmpId & 0x3FFFFFFFu) | kRctfdDocKeyBit;
}

// A vector's whole saved state kept outside the vector set: the "before"
// of a change, taken without cloning the vector into the set.
struct TRctfdVectorState {
  VelumoLib::VelumoVectorKind kind{};
  VelumoLib::VelumoVectorUniqueID uniqueId = VelumoLib::kNoVectorUniqueID;
  std::vector<std::uint8_t> bytes;  // as the vector saves itself
  // The vector's Z, which its saved record leaves out unless the vertices
  // keep Z values of their own.
  double z = 0;
  // A hatch's boundary vectors, which its saved record leaves out too.
  std::vector<VelumoLib::VelumoVectorUniqueID> boundaries;
  // Empty when the vector cannot be read.
  static TRctfdVectorState Of(VelumoLib::IVelumoVector* vector);
  bool Valid() const { return !bytes.empty(); }
  // Gives the vector (the one the state was taken of) this state again;
  // false when the state cannot be read back.
  bool PutInto(VelumoLib::IVelumoVector* vector) const;
  // Whether the vector is still as this state keeps it.
  bool Same(const TRctfdVectorState& now) const {
    return now.bytes == bytes && now.z == z && now.boundaries == boundaries;
  }
};

// The boundary vectors a hatch lists; none for other vectors.
std::vector<VelumoLib::VelumoVectorUniqueID> HatchBoundaryIDs(VelumoLib::IVelumoVector* vector);

// The bound window: its image, layers and raster besides what every image
// window offers.
class IRctfdImgUndoTarget : public IImgUndoTarget {
 public:
  virtual VelumoLib::IVelumoRectifiedImage* RectifiedImage() const = 0;
  virtual VelumoLib::IVelumoLayers* Layers() const = 0;
  // The raster shown; a target without one takes no raster records.
  virtual Imarex::IRasterImage* Raster() const { return nullptr; }
  // The raster replaced (one reference handed over), or its pixels changed
  // in place.
  virtual void ReplaceRaster(Imarex::IRasterImage* image);
  virtual void RasterPixelsChanged() {}
  // A replay changed the layer table, before the window's refresh.
  virtual void LayersReplayed() {}
};

class IRctfdImg_UndoRedo_Handler : public TImageUndoHandler {
 public:
  IRctfdImg_UndoRedo_Handler();

  TRectifiedImageForm* GetForm() const { return form_; }
  // Binds a window (its document key) or none (-1).
  void SetForm(TRectifiedImageForm* form);
  // Binds another kind of target (tests, work without a window).
  void SetTarget(std::unique_ptr<IRctfdImgUndoTarget> target);
  IRctfdImgUndoTarget* Target() const { return target_; }

  // Raster records of the bound document on either side (the image then
  // differs from its file).
  bool HasUndo() const;
  bool HasRedo() const;

  // Closes the step: the number of records it holds.
  int EndUndo();

  int StoreLayerAdded(std::uint32_t index, const VelumoLib::VelumoLayerSettings* layer);
  int StoreLayerDeleted(std::uint32_t index, const VelumoLib::VelumoLayerSettings* layer);
  int StoreLayerModified(std::uint32_t index, const VelumoLib::VelumoLayerSettings* before,
                         const VelumoLib::VelumoLayerSettings* after);
  int StoreGCPAdded(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint* p,
                    std::uint32_t entityIndex);
  int StoreGCPDeleted(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint* p,
                      std::uint32_t entityIndex);
  int StoreGCPModified(std::uint32_t index, const VelumoLib::VelumoRctfdGCPoint* before,
                       const VelumoLib::VelumoRctfdGCPoint* after, std::uint32_t entityIndex);
  int StoreKMeasureAdded(std::uint32_t index, const VelumoLib::VelumoRctfdKnownMeasure* m,
                         std::uint32_t entityIndex);
  int StoreKMeasureDeleted(std::uint32_t index, const VelumoLib::VelumoRctfdKnownMeasure* m,
                           std::uint32_t entityIndex);
  int StoreKMeasureModified(std::uint32_t index, const VelumoLib::VelumoRctfdKnownMeasure* before,
                            const VelumoLib::VelumoRctfdKnownMeasure* after,
                            std::uint32_t entityIndex);
  int StoreCMeasureAdded(std::uint32_t index, const VelumoLib::VelumoRctfdComputedMeasure* m,
                         std::uint32_t entityIndex);
  int StoreCMeasureDeleted(std::uint32_t index, const VelumoLib::VelumoRctfdComputedMeasure* m,
                           std::uint32_t entityIndex);
  int StoreCMeasureModified(std::uint32_t index,
                            const VelumoLib::VelumoRctfdComputedMeasure* before,
                            const VelumoLib::VelumoRctfdComputedMeasure* after,
                            std::uint32_t entityIndex);
  int StoreVectorAdded(std::uint32_t index, VelumoLib::IVelumoVector* v, std::uint32_t entityIndex);
  // Vectors added, with their indices and their entities' indices.
  struct TAddedVector {
    VelumoLib::IVelumoVector* vector;
    std::uint32_t index, entityIndex;
  };
  // The records StoreVectorAdded writes for each, in their order, written
  // and folded on all cores in batches; `done(n)` after each batch, on the
  // calling thread. A record that cannot be written whole is left out.
  void StoreVectorsAdded(std::span<const TAddedVector> added,
                         const std::function<void(std::size_t)>& done = {});
  int StoreVectorDeleted(std::uint32_t index, VelumoLib::IVelumoVector* v,
                         std::uint32_t entityIndex);
  // A record of a run of vector edits: the vector deleted (no `before`)
  // or changed from `before` to what it is now, with the indices its
  // record takes.
  struct TVectorRecord {
    VelumoLib::IVelumoVector* vector;
    const TRctfdVectorState* before;
    std::uint32_t index, entityIndex;
  };
  // The records StoreVectorDeleted and StoreVectorModified write for each,
  // in their order, written and folded on all cores.
  void StoreVectorRecords(std::span<const TVectorRecord> records);
  int StoreVectorModified(std::uint32_t index, VelumoLib::IVelumoVector* before,
                          VelumoLib::IVelumoVector* after, std::uint32_t entityIndex);
  // The same with the earlier state kept outside the vector set.
  int StoreVectorModified(std::uint32_t index, const TRctfdVectorState& before,
                          VelumoLib::IVelumoVector* after, std::uint32_t entityIndex);
  // The pixels of the image (the rectangle, or all of it with its depth
  // and palette), losslessly, as they are before a change; keepRedo 1 only
  // from the replays.
  int StoreRasterBlock(Imarex::IRasterImage* image, const Imarex::TPixelRect* rect, int keepRedo);

  // End of a step's replay (second 1): the one refresh of the window.
  void UndoNotify(int first, int second) override;
  // Runs of records with vectors re-created (Undo of deletes, Redo of
  // additions), batch by batch: those records read and their vectors made
  // and loaded on all cores, then each record of the batch in order, those
  // vectors added, placed and shown, while the workers prepare the next
  // batch; the other records, and one that does not go so, are replayed
  // alone. A throw (memory that runs out, a worker's failure) comes out
  // with the records replayed so far told to the run, none half replayed.
  bool ReplayRun(std::int32_t key, bool undo, Rewinda::IUndoRecordRun& run) override;
  // Whether runs are taken (off: every record replayed alone); answers
  // the setting before.
  static bool SetReplayInRuns(bool on);
  // Records replayed in runs so far, for diagnostics.
  static std::uint64_t RecordsReplayedInRuns();
  // Most records prepared together (0: the default); answers the setting
  // before.
  static std::size_t SetReplayBatch(std::size_t records);

  // Writers answer 0, or this when the record could not be stored whole
  // (it is then dropped, never replayed half).
  static constexpr int kNotStored = 30;

 protected:
  ~IRctfdImg_UndoRedo_Handler() override;
  int Replay(std::int32_t key, std::int32_t kind, bool undo, std::uint32_t* flag) override;

 private:
  class TReplay;
  template <class F>
  int Write(std::int32_t kind, F&& payload);
  // Sub-records 0 .. count - 1 of the open step, of kind kindOf(i), with
  // payload(i, out), written and folded on all cores, tileSize records a
  // worker, in batches; done(n) after each batch. A record that cannot be
  // written whole is left out.
  template <class K, class P>
  void WriteFolded(std::size_t count, std::size_t tileSize, K&& kindOf, P&& payload,
                   const std::function<void(std::size_t)>& done);
  // Kind 16: the saved pixels back, the pixels they replace kept for the
  // way back. Nothing changes when the record cannot be read.
  int ReplayRaster(std::int32_t key, bool undo, std::uint32_t* flag);
  // An undo that takes added vectors away gives their ids back: the next
  // unique id goes down to the lowest taken back at the step's end, as it
  // was before they were added.
  void NoteTakenBack(Rewinda::TUndoIStream& in);
  void GiveBackTakenIDs();
  // The same record replayed the other way after its step failed: the
  // pixels it replaced back.
  int PutBackRaster(std::int32_t key);
  // The pixels a raster record's replay replaced, until its step ends.
  struct TReplacedPixels {
    std::int32_t key = 0;
    bool whole = false;
    Imarex::TPixelRect rect;
    Fondix::StdRef<Imarex::IRasterImage> pixels;
  };
  void ShowPixels(bool whole, const Imarex::TPixelRect& rect, Imarex::IRasterImage* pixels);

  TRectifiedImageForm* form_ = nullptr;
  // The form whose own target is bound; null for another kind of target.
  TRectifiedImageForm* boundForm_ = nullptr;
  IRctfdImgUndoTarget* target_ = nullptr;  // the bound target, owned by the base
  bool layersReplayed_ = false;
  VelumoLib::VelumoVectorUniqueID lowestTakenBack_ = VelumoLib::kNoVectorUniqueID;
  TReplacedPixels replaced_;
};

// The program's handler, made for the undo root's rectified-image slot.
Rewinda::IUndoable* MakeRctfdImgUndoHandler();
// The handler of the program; null before the undo root exists.
IRctfdImg_UndoRedo_Handler* RctfdImgUndo();

}  // namespace velumo
