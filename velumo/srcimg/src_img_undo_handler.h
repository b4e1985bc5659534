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

#include "platform/rewinda/undo.h"
#include "velumolib/project/image_records.h"

namespace Dravio {
class ICADDrawing;
class ICADEntity;
}  // namespace Dravio
namespace VelumoLib {
class IVelumoSrcImage;
class IVelumoVector;
class IVelumoVectors;
}  // namespace VelumoLib

namespace velumo {

class TSourceImageForm;

enum SrcImgUndoKind : std::int32_t {
  kSrcUndoStep = 0,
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

// An object the handler has no entity for carries this entity index.
inline constexpr std::uint32_t kNoEntityIndex = 0xFFFFFFFFu;

// What the handler changes besides the model: the bound window.
class ISrcImgUndoTarget {
 public:
  virtual ~ISrcImgUndoTarget() = default;
  virtual std::int32_t DocKey() const = 0;
  virtual VelumoLib::IVelumoSrcImage* SourceImage() const = 0;
  virtual VelumoLib::IVelumoVectors* Vectors() const = 0;
  virtual Dravio::ICADDrawing* Drawing() const = 0;
  // 0 drawn anew, 1 changed, 2 about to be deleted.
  virtual void UpdateEntityDisplay(Dravio::ICADEntity* entity, std::uint32_t mode) = 0;
  // The display list rebuilt from the drawing, a repaint, the selection's
  // properties shown again.
  virtual void RefreshAfterReplay() = 0;
  // The drawing rebuilt from the model.
  virtual void ReloadFromModel() = 0;
};

class ISrcImg_UndoRedo_Handler : public Rewinda::IUndoable,
                                 public virtual Fondix::IStdDataInterfaceImp {
 public:
  ISrcImg_UndoRedo_Handler();

  TSourceImageForm* GetForm() const { return form_; }
  // Binds a window (its image's id becomes the document key) or none (-1).
  void SetForm(TSourceImageForm* form);
  // Binds another kind of target (tests, tools working without a window).
  void SetTarget(std::unique_ptr<ISrcImgUndoTarget> target);
  std::int32_t GetDocKey() const { return docKey_; }

  // Before an operation that cannot be undone: with undo or redo data, asks
  // and, when confirmed, drops the document's history. False: abandon.
  bool ConfirmIrreversible();

  int BeginUndo();
  int EndUndo();
  int FlushUndo();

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
  int StoreCadenteModified(std::uint32_t index, const VelumoLib::VelumoSrcCadente* before,
                           const VelumoLib::VelumoSrcCadente* after, std::uint32_t entityIndex);
  int StoreMarkerAdded(std::uint32_t index, const VelumoLib::VelumoSrcDistortionMarker* m,
                       std::uint32_t entityIndex);
  int StoreMarkerDeleted(std::uint32_t index, const VelumoLib::VelumoSrcDistortionMarker* m,
                         std::uint32_t entityIndex);
  int StoreMarkerModified(std::uint32_t index, const VelumoLib::VelumoSrcDistortionMarker* before,
                          const VelumoLib::VelumoSrcDistortionMarker* after,
                          std::uint32_t entityIndex);
  int StoreOpticalAxisModified(const VelumoLib::T_POINT2D* before,
                               const VelumoLib::T_POINT2D* after);
  int StoreVectorAdded(std::uint32_t index, VelumoLib::IVelumoVector* v, std::uint32_t entityIndex);
  int StoreVectorDeleted(std::uint32_t index, VelumoLib::IVelumoVector* v,
                         std::uint32_t entityIndex);
  int StoreVectorModified(std::uint32_t index, VelumoLib::IVelumoVector* before,
                          VelumoLib::IVelumoVector* after, std::uint32_t entityIndex);

  // Replay of one record. 2 for an unknown kind or a record of another
  // document than the bound window's (nothing is touched then).
  int Undo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) override;
  int Redo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) override;
  // End of a step's replay: the one refresh of the window.
  void UndoNotify(int first, int second) override;

 protected:
  ~ISrcImg_UndoRedo_Handler() override;

 private:
  class TReplay;
  template <class F>
  int Write(std::int32_t kind, F&& payload);
  int Replay(std::int32_t key, std::int32_t kind, bool undo);

  TSourceImageForm* form_ = nullptr;
  std::unique_ptr<ISrcImgUndoTarget> target_;
  std::int32_t docKey_ = 0;
  bool refreshPending_ = false;
  bool reloadPending_ = false;
};

// The program's handler, made for the undo root's source-image slot.
Rewinda::IUndoable* MakeSrcImgUndoHandler();
// The bound handler of the program; null before the undo root exists.
ISrcImg_UndoRedo_Handler* SrcImgUndo();

}  // namespace velumo
