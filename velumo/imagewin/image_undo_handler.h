#pragma once
// What the undo handlers of the two image windows share: one handler for all
// windows of a kind, bound to the window activated last (its document key),
// steps on the program's undo stack, and one refresh of the window when the
// stack reports the end of a step's replay.
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/rewinda/undo.h"

namespace Dravio {
class ICADDrawing;
class ICADEntity;
}  // namespace Dravio
namespace VelumoLib {
class IVelumoVectors;
}

namespace velumo {

class TLongWorkProgress;

// An object recorded without an entity carries this entity index.
inline constexpr std::uint32_t kNoEntityIndex = 0xFFFFFFFFu;

// A change that leaves a record as it was, byte for byte: no undo record.
template <class Rec>
bool SameRecord(const Rec& before, const Rec& after) {
  return std::memcmp(&before, &after, sizeof(Rec)) == 0;
}

// What a handler changes besides the model: the bound window.
class IImgUndoTarget {
 public:
  virtual ~IImgUndoTarget() = default;
  virtual std::int32_t DocKey() const = 0;
  virtual VelumoLib::IVelumoVectors* Vectors() const = 0;
  virtual Dravio::ICADDrawing* Drawing() const = 0;
  // 0 drawn anew, 1 changed, 2 about to be deleted.
  virtual void UpdateEntityDisplay(Dravio::ICADEntity* entity, std::uint32_t mode) = 0;
  // The display list rebuilt from the drawing, a repaint, the selection's
  // properties shown again.
  virtual void RefreshAfterReplay() = 0;
  // The drawing rebuilt from the model, then as above.
  virtual void ReloadFromModel() = 0;
};

class TImageUndoHandler : public Rewinda::IUndoable, public virtual Fondix::IStdDataInterfaceImp {
 public:
  // The kind of a step's own record.
  static constexpr std::int32_t kStepKind = 0;

  std::int32_t GetDocKey() const { return docKey_; }

  // Before an operation that cannot be undone: with undo or redo data, asks
  // and, when confirmed, drops the document's history. False: stop.
  bool ConfirmIrreversible();

  // A step: every record until the window's EndUndo is one undo. FlushUndo
  // drops an empty step.
  int BeginUndo();
  int FlushUndo();

  // Replay of one record. 2 for an unknown kind or a record of another
  // document than the bound window's (nothing is touched then).
  int Undo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) override;
  int Redo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) override;
  // End of a step's replay: the one refresh of the window, its drawing
  // rebuilt when a record did not fit; a step that failed and was put
  // back is told to the user.
  void UndoNotify(int first, int second) override;
  // Counts each record replayed until null is set again.
  void SetProgress(TLongWorkProgress* progress) { progress_ = progress; }

 protected:
  // docKey: the key before any window is bound.
  explicit TImageUndoHandler(std::int32_t docKey);
  ~TImageUndoHandler() override;

  // Takes the target (null: none) and its document key.
  void Bind(std::unique_ptr<IImgUndoTarget> target);
  virtual int Replay(std::int32_t key, std::int32_t kind, bool undo, std::uint32_t* flag) = 0;
  // The stream of the record being replayed, the window marked for its
  // refresh; null without a stack.
  Rewinda::TUndoIStream* ReplayStream();
  // A record replayed without going through Undo or Redo: counted as they
  // count theirs.
  void StepProgress();

  std::int32_t docKey_;
  bool refreshPending_ = false;
  bool reloadPending_ = false;

 private:
  std::unique_ptr<IImgUndoTarget> bound_;
  TLongWorkProgress* progress_ = nullptr;
};

}  // namespace velumo
