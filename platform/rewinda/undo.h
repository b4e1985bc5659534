#pragma once
// One undo stack for every document of the program: per document key an
// undo side and a redo side of steps; a step is a primary record (a kind-0
// header, or a lone record) and the sub-records stored while it was open.
// Records are replayed through the handler named in their mark.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/fondix/guid.h"
#include "platform/fondix/std_interface.h"
#include "platform/rewinda/undo_streams.h"

namespace Rewinda {

class IUndoStack;
class IUndoable;
class IUndoRecordRun;

struct UndoRedoMark {
  std::int32_t key;
  IUndoable* handler;
  std::int32_t kind;
};

inline constexpr Fondix::Guid IID_IUndoable{"{8E3B1C52-40D7-4A6E-9F21-6B5D0C7A2E11}"};
inline constexpr Fondix::Guid IID_IUndoableRoot{"{8E3B1C52-40D7-4A6E-9F21-6B5D0C7A2E12}"};
inline constexpr Fondix::Guid IID_IUndoStack{"{8E3B1C52-40D7-4A6E-9F21-6B5D0C7A2E13}"};

// Payloads larger than this go to the stack's private temporary file.
inline constexpr std::size_t kSpillThreshold = 1u << 20;

// A sub-record folded elsewhere: its mark, its folded and unfolded sizes.
struct FoldedSubUndo {
  UndoRedoMark mark;
  std::size_t size;
  std::size_t rawSize;
};

// Answers: 0 done or yes, 1 nothing there, 2 wrong state, 10 bad argument.
// Undo and Redo answer this when a handler threw while the step was
// replayed: what the step had replayed was put back and the step stays
// where it was, on its side.
inline constexpr int kUndoStepFailed = 20;

class IUndoStack : public virtual Fondix::IStdInterface {
 public:
  // keepRedo 0 clears the key's redo side when the step closes holding a
  // record; an empty step leaves it as it was. A second primary while one
  // is open answers 2 and keeps the open one.
  virtual int BeginStoringPrimaryUndo(const UndoRedoMark& mark, int keepRedo) = 0;
  // Closes the step; answers how many sub-records it holds.
  virtual unsigned EndStoringPrimaryUndo() = 0;
  virtual int IsPrimaryUndoOpen() const = 0;
  virtual int BeginStoringSubUndo(const UndoRedoMark& mark) = 0;
  virtual int EndStoringSubUndo() = 0;
  // A whole sub-record of the open step whose payload was written and
  // folded elsewhere (FoldRecord of rawSize bytes, e.g. on another thread);
  // 2 without an open step or with a sub-record open.
  virtual int AddFoldedSubUndo(const UndoRedoMark& mark, std::span<const std::uint8_t> folded,
                               std::size_t rawSize) = 0;
  // Sub-records folded elsewhere lying one after the other in `folded`, as
  // AddFoldedSubUndo of each in turn, but the step keeps the bytes as they
  // are instead of a copy (so the memory is first touched where they were
  // written); 10 when the sizes do not add up to the bytes.
  virtual int AdoptFoldedSubUndos(std::span<const FoldedSubUndo> records,
                                  std::vector<std::uint8_t> folded) = 0;
  // Drops the record being stored after a failed write: the open sub-record,
  // else the open step when it holds no sub-record yet.
  virtual int AbortStoring() = 0;
  virtual TUndoOStream* GetUndoOStream() = 0;
  virtual TUndoIStream* GetUndoIStream() = 0;

  // Non-zero when the key has a step on that side; mark, when given, gets
  // the head of the newest one.
  virtual int CanUndo(std::int32_t key, UndoRedoMark* mark = nullptr) const = 0;
  virtual int CanRedo(std::int32_t key, UndoRedoMark* mark = nullptr) const = 0;
  // 0 when a record of the mark's key and kind is on that side, else 1.
  virtual int CheckAnyUndoRecordPresent(const UndoRedoMark& mark) const = 0;
  virtual int CheckAnyRedoRecordPresent(const UndoRedoMark& mark) const = 0;
  virtual unsigned StepCount(std::int32_t key, bool redoSide) const = 0;
  // Records of the step Undo (or Redo) would play next; 0 when none.
  virtual std::size_t NextStepRecords(std::int32_t key, bool redoSide) const = 0;
  // Where each key's history stands: the serial of its newest undo step,
  // for the keys that have one. Serials are given once, as steps close,
  // and go with a step to the redo side and back: the same heads are the
  // same point of every history.
  virtual std::map<std::int32_t, std::uint64_t> Heads() const = 0;

  // A step replays whole or not at all: when a handler throws, the
  // records already replayed, those their handler dropped too, are
  // replayed the other way, newest first, and the step goes back to its
  // side whole (kUndoStepFailed); steps the handlers stored for the key
  // while it replayed (a dropped record's replacement) go.
  virtual int Undo(std::int32_t key) = 0;
  virtual int Redo(std::int32_t key) = 0;
  // Outside a replay only empty steps (a lone kind-0 header) are dropped,
  // n of them; a non-empty newest step answers 2 and nothing is dropped.
  // During a replay, n = 1 on the replayed side and key drops the record
  // being replayed.
  virtual int FlushUndoData(std::int32_t key, unsigned n) = 0;
  virtual int FlushRedoData(std::int32_t key, unsigned n) = 0;
  // Drops the key's redo side now, as the open step will when it closes
  // holding a record: for work sure to record much, whose records then take
  // the memory of the dropped steps. 2 during a replay.
  virtual int DropRedo(std::int32_t key) = 0;
  // Moves the key's newest undo step to the redo side.
  virtual int MoveUndoToRedo(std::int32_t key) = 0;
  // 0 while a failed step's records are replayed the other way, else 1.
  virtual int IsPuttingBack() const = 0;
  virtual int ResetForDocument(std::int32_t key) = 0;
  virtual int Reset() = 0;

  // Bytes of payload now in the temporary file (for tests and diagnostics).
  virtual std::uint64_t SpilledBytes() const = 0;
};

using StackChangeCallback = void (*)(IUndoStack* stack, void* user);

class IUndoable : public virtual Fondix::IStdDataInterface {
 public:
  // The stack of the root up the owner chain, with a reference; null when
  // the object hangs below no root.
  virtual IUndoStack* GetUndoStack();
  // After a replay, once per handler: first 0 after Undo, 1 after Redo;
  // second 1, or kUndoStepFailed when the step failed and what it had
  // replayed was put back.
  virtual void UndoNotify(int first, int second);
  // Replay of one record; the stack's input stream is at its payload. Setting
  // *flag to 1 tells the stack the handler moved or dropped the record itself.
  virtual int Undo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) = 0;
  virtual int Redo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) = 0;
  // Two or more records of this handler and key, one after the other, that
  // the stack would replay one at a time (undo: by Undo). False declines:
  // they are then replayed so. True: the handler replayed each one, in the
  // run's order, by itself or through the run's ReplayAlone; those it
  // replayed by itself stay in the step as they are. A handler may throw:
  // it then tells the run of each record it replayed by itself (Replayed)
  // as it goes, and leaves none half replayed, so that the stack can put
  // back the ones replayed.
  virtual bool ReplayRun(std::int32_t key, bool undo, IUndoRecordRun& run);
};

// Consecutive records handed over together, in their replay order.
class IUndoRecordRun {
 public:
  virtual std::size_t Size() const = 0;
  virtual std::int32_t Kind(std::size_t i) const = 0;
  // Record i's payload unfolded into `in`, to be read from its start; false
  // when it cannot be read. Any thread may open any records at a time.
  virtual bool Open(std::size_t i, TUndoIStream& in) const = 0;
  // Record i replayed as it would be without a run: through the handler's
  // Undo or Redo, its payload in the stack's stream, its flag and flush
  // heeded. Records go in order, each once: 2 for one before the last
  // replayed. What the handler throws comes out here.
  virtual int ReplayAlone(std::size_t i) = 0;
  // Record i replayed whole by the handler itself, in the same order as
  // ReplayAlone: 2 for one before the last replayed.
  virtual int Replayed(std::size_t i) = 0;

 protected:
  ~IUndoRecordRun() = default;
};

// The owner of the stack. Derive from it to add a destructor.
class IUndoableRoot : public virtual IUndoable, public virtual Fondix::IStdDataInterfaceImp {
 public:
  IUndoableRoot();
  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  // Creates the stack; its temporary file is named from prefix and made in
  // folder (the system's temporary folder when empty) when first needed.
  virtual int InitUndoStack(const std::string& prefix, const std::filesystem::path& folder = {});
  IUndoStack* GetUndoStack() override;
  virtual void SetStackChangeCallback(StackChangeCallback callback, void* user);
  virtual void ShutDownUndoStack();
  virtual int Reset();
  int Undo(std::int32_t, std::int32_t, std::uint32_t*) override { return 2; }
  int Redo(std::int32_t, std::int32_t, std::uint32_t*) override { return 2; }

 protected:
  ~IUndoableRoot() override;

 private:
  IUndoStack* stack_ = nullptr;
};

// Keeps a primary step open for a scope and closes it on every path. When
// the stack refused to open (one was open already) the guard closes nothing.
class TUndoStep {
 public:
  TUndoStep(IUndoStack* stack, const UndoRedoMark& mark, int keepRedo = 0)
      : stack_(stack && stack->BeginStoringPrimaryUndo(mark, keepRedo) == 0 ? stack : nullptr) {}
  TUndoStep(const TUndoStep&) = delete;
  TUndoStep& operator=(const TUndoStep&) = delete;
  ~TUndoStep() { End(); }
  bool Opened() const { return stack_ != nullptr; }
  // Closes now; answers the count of sub-records.
  unsigned End() {
    unsigned n = stack_ ? stack_->EndStoringPrimaryUndo() : 0;
    stack_ = nullptr;
    return n;
  }

 private:
  IUndoStack* stack_;
};

}  // namespace Rewinda
