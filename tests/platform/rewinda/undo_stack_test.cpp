#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/rewinda/undo.h"
#include "platform/rewinda/undo_streams.h"

namespace Rewinda {
namespace {

using Fondix::StdRef;

class TestRoot : public IUndoableRoot {};

// Writes each record's payload as one wide string and logs every replay as
// "U<kind>:<payload>" or "R<kind>:<payload>".
class RecordingHandler : public IUndoable, public Fondix::IStdDataInterfaceImp {
 public:
  std::vector<std::string> log;
  // Where the replays are logged when not in `log`: one log for several
  // handlers.
  std::vector<std::string>* sink = nullptr;
  std::vector<std::string> notes;
  std::function<void(bool redo, std::int32_t key, std::int32_t kind, std::uint32_t* flag)> hook;
  // Takes the runs it answers true for; none without it.
  std::function<bool(bool redo, IUndoRecordRun& run)> runHook;

  int Undo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) override {
    return Play(false, key, kind, flag);
  }
  int Redo(std::int32_t key, std::int32_t kind, std::uint32_t* flag) override {
    return Play(true, key, kind, flag);
  }
  void UndoNotify(int first, int second) override {
    notes.push_back(std::to_string(first) + "," + std::to_string(second));
  }
  bool ReplayRun(std::int32_t, bool undo, IUndoRecordRun& run) override {
    return runHook && runHook(!undo, run);
  }

 private:
  int Play(bool redo, std::int32_t key, std::int32_t kind, std::uint32_t* flag) {
    StdRef<IUndoStack> stack = StdRef<IUndoStack>::Adopt(GetUndoStack());
    std::u16string text;
    if (kind != 0) stack->GetUndoIStream()->ReadWideString(text);
    std::string entry(redo ? "R" : "U");
    entry += std::to_string(kind);
    entry += ':';
    entry.append(text.begin(), text.end());
    (sink ? *sink : log).push_back(entry);
    if (hook) hook(redo, key, kind, flag);
    return 0;
  }
};

class UndoStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_->InitUndoStack("$UTmp$");
    stack_ = StdRef<IUndoStack>::Adopt(root_->GetUndoStack());
    handler_->SetOwner(root_.get());
    root_->SetStackChangeCallback([](IUndoStack*, void* user) { ++*static_cast<int*>(user); },
                                  &changes_);
  }
  void TearDown() override { handler_->SetOwner(nullptr); }

  UndoRedoMark Mark(std::int32_t key, std::int32_t kind) { return {key, handler_.get(), kind}; }
  void Sub(std::int32_t key, std::int32_t kind, const std::u16string& payload) {
    ASSERT_EQ(stack_->BeginStoringSubUndo(Mark(key, kind)), 0);
    stack_->GetUndoOStream()->WriteWideString(payload);
    stack_->EndStoringSubUndo();
  }
  // One step with a header and one sub-record per payload.
  void StoreStep(std::int32_t key, std::vector<std::u16string> payloads, int keepRedo = 0) {
    TUndoStep step(stack_.get(), Mark(key, 0), keepRedo);
    ASSERT_TRUE(step.Opened());
    std::int32_t kind = 1;
    for (const auto& p : payloads) Sub(key, kind++, p);
  }

  StdRef<TestRoot> root_ = StdRef<TestRoot>::Adopt(new TestRoot());
  StdRef<IUndoStack> stack_;
  StdRef<RecordingHandler> handler_ = StdRef<RecordingHandler>::Adopt(new RecordingHandler());
  int changes_ = 0;
};

TEST_F(UndoStackTest, StepsPerKeyReplayInReverseThenForwardOrder) {
  StoreStep(1, {u"a", u"b"});
  StoreStep(2, {u"x"});
  EXPECT_EQ(stack_->StepCount(1, false), 1u);
  EXPECT_EQ(stack_->StepCount(2, false), 1u);
  EXPECT_EQ(stack_->CanUndo(3), 0);

  ASSERT_EQ(stack_->Undo(1), 0);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U2:b", "U1:a", "U0:"}));
  EXPECT_EQ(handler_->notes, std::vector<std::string>{"0,1"});
  EXPECT_EQ(stack_->CanUndo(1), 0);
  EXPECT_NE(stack_->CanRedo(1), 0);
  EXPECT_NE(stack_->CanUndo(2), 0);  // the other key is untouched

  handler_->log.clear();
  ASSERT_EQ(stack_->Redo(1), 0);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"R0:", "R1:a", "R2:b"}));
  EXPECT_NE(stack_->CanUndo(1), 0);
  EXPECT_EQ(stack_->Undo(7), 1);
}

// The heads tell one point of the histories from another: undo and redo
// back to a point give its heads again, a new step after an undo others.
TEST_F(UndoStackTest, HeadsAreThePointOfEveryKeysHistory) {
  EXPECT_TRUE(stack_->Heads().empty());
  StoreStep(1, {u"a"});
  const auto saved = stack_->Heads();
  ASSERT_EQ(saved.size(), 1u);
  StoreStep(1, {u"b"});
  StoreStep(2, {u"x"});
  EXPECT_NE(stack_->Heads(), saved);
  ASSERT_EQ(stack_->Undo(1), 0);
  ASSERT_EQ(stack_->Undo(2), 0);
  EXPECT_EQ(stack_->Heads(), saved) << "the other key has no undo step left";
  ASSERT_EQ(stack_->Redo(1), 0);
  const auto redone = stack_->Heads();
  EXPECT_NE(redone, saved);
  ASSERT_EQ(stack_->Undo(1), 0);
  EXPECT_EQ(stack_->Heads(), saved);
  ASSERT_EQ(stack_->Redo(1), 0);
  EXPECT_EQ(stack_->Heads(), redone) << "the step keeps its serial through undo and redo";
  // Back, then a new step: not the point before the undo.
  ASSERT_EQ(stack_->Undo(1), 0);
  StoreStep(1, {u"c"});
  EXPECT_NE(stack_->Heads(), redone);
  EXPECT_NE(stack_->Heads(), saved);
}

TEST_F(UndoStackTest, RedoSideClearedByANewStepKeptWithKeepRedo) {
  struct Case {
    int keepRedo;
    unsigned redoAfter;
  };
  for (Case c : {Case{0, 0}, Case{1, 1}}) {
    stack_->Reset();
    StoreStep(1, {u"a"});
    StoreStep(2, {u"other"});
    stack_->Undo(1);
    stack_->Undo(2);
    StoreStep(1, {u"b"}, c.keepRedo);
    EXPECT_EQ(stack_->StepCount(1, true), c.redoAfter) << c.keepRedo;
    EXPECT_EQ(stack_->StepCount(2, true), 1u) << "another key keeps its redo side";
  }
}

// A step that closes holding nothing (a dialog cancelled) leaves the redo
// side as it was, flushed or not; one that holds a record clears it.
TEST_F(UndoStackTest, OnlyAStepWithRecordsClearsTheRedoSide) {
  struct Case {
    const char* name;
    std::vector<std::u16string> payloads;
    bool flush;
    unsigned redoAfter;
  };
  const Case cases[] = {{"empty, flushed", {}, true, 1},
                        {"empty, kept", {}, false, 1},
                        {"with a record", {u"b"}, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stack_->Reset();
    StoreStep(1, {u"a"});
    ASSERT_EQ(stack_->Undo(1), 0);
    StoreStep(1, c.payloads);
    if (c.flush) {
      EXPECT_EQ(stack_->FlushUndoData(1, 1), 0);
    }
    EXPECT_EQ(stack_->StepCount(1, true), c.redoAfter);
  }
  // The redo kept across the empty step still replays the first one.
  stack_->Reset();
  StoreStep(1, {u"a"});
  stack_->Undo(1);
  StoreStep(1, {});
  stack_->FlushUndoData(1, 1);
  handler_->log.clear();
  ASSERT_EQ(stack_->Redo(1), 0);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"R0:", "R1:a"}));
}

TEST_F(UndoStackTest, NestedPrimaryIsRefusedAndTheGuardClosesOnce) {
  {
    TUndoStep outer(stack_.get(), Mark(1, 0));
    ASSERT_TRUE(outer.Opened());
    Sub(1, 1, u"a");
    TUndoStep inner(stack_.get(), Mark(1, 0));
    EXPECT_FALSE(inner.Opened());
    EXPECT_EQ(stack_->BeginStoringPrimaryUndo(Mark(1, 0), 0), 2);
    Sub(1, 2, u"b");  // still goes into the outer step
  }
  EXPECT_EQ(stack_->IsPrimaryUndoOpen(), 0);
  EXPECT_EQ(stack_->StepCount(1, false), 1u);
  stack_->Undo(1);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U2:b", "U1:a", "U0:"}));
}

TEST_F(UndoStackTest, GuardClosesTheStepWhenTheEditThrows) {
  try {
    TUndoStep step(stack_.get(), Mark(1, 0));
    Sub(1, 1, u"a");
    throw std::runtime_error("edit failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(stack_->IsPrimaryUndoOpen(), 0);
  EXPECT_EQ(stack_->StepCount(1, false), 1u);
}

TEST_F(UndoStackTest, FlushDropsOnlyEmptySteps) {
  StoreStep(1, {u"a"});
  {
    TUndoStep empty(stack_.get(), Mark(1, 0));
    EXPECT_EQ(empty.End(), 0u);
  }
  EXPECT_EQ(stack_->StepCount(1, false), 2u);
  int before = changes_;
  EXPECT_EQ(stack_->FlushUndoData(1, 1), 0);
  EXPECT_EQ(changes_, before) << "a flush changes no model";
  EXPECT_EQ(stack_->StepCount(1, false), 1u);
  EXPECT_EQ(stack_->FlushUndoData(1, 1), 2) << "a step with records is never flushed";
  EXPECT_EQ(stack_->StepCount(1, false), 1u);
  EXPECT_EQ(stack_->FlushUndoData(9, 1), 1);
  stack_->Undo(1);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U1:a", "U0:"}));
}

// Work sure to record drops the redo side before it writes, as its step
// would when closing; other keys keep theirs.
TEST_F(UndoStackTest, DropRedoEmptiesOnlyThatKeysRedoSide) {
  StoreStep(1, {u"a"});
  StoreStep(2, {u"x"});
  ASSERT_EQ(stack_->Undo(1), 0);
  ASSERT_EQ(stack_->Undo(2), 0);
  const int changes = changes_;
  EXPECT_EQ(stack_->DropRedo(1), 0);
  EXPECT_EQ(stack_->CanRedo(1), 0);
  EXPECT_NE(stack_->CanRedo(2), 0);
  EXPECT_EQ(changes_, changes + 1);
  EXPECT_EQ(stack_->DropRedo(1), 0);  // nothing left: no change
  EXPECT_EQ(changes_, changes + 1);
  handler_->hook = [&](bool, std::int32_t, std::int32_t, std::uint32_t*) {
    EXPECT_EQ(stack_->DropRedo(2), 2);
  };
  ASSERT_EQ(stack_->Redo(2), 0);
}

// Records written and folded on streams of their own (as other threads do)
// join the open step between records written through the stack's stream,
// and replay in their place, byte for byte; a large one spills as any.
TEST_F(UndoStackTest, RecordsFoldedApartJoinTheOpenStepInTheirPlace) {
  auto fold = [](const std::u16string& payload, std::vector<std::uint8_t>& folded) {
    const auto own = StdRef<TUndoOStream>::Adopt(new TUndoOStream());
    own->Begin();
    own->WriteWideString(payload);
    folded.clear();
    FoldRecordAppend(own->Written(), folded);
    const std::size_t raw = own->Written().size();
    own->Drop();
    return raw;
  };
  std::vector<std::uint8_t> folded;
  const std::u16string large(kSpillThreshold, u'z');
  {
    TUndoStep step(stack_.get(), Mark(1, 0));
    ASSERT_TRUE(step.Opened());
    Sub(1, 1, u"a");
    std::size_t raw = fold(u"b", folded);
    EXPECT_EQ(stack_->AddFoldedSubUndo(Mark(1, 2), folded, raw), 0);
    raw = fold(large, folded);
    EXPECT_EQ(stack_->AddFoldedSubUndo(Mark(1, 3), folded, raw), 0);
    Sub(1, 4, u"d");
    // Not while a record is open for writing.
    ASSERT_EQ(stack_->BeginStoringSubUndo(Mark(1, 5)), 0);
    EXPECT_EQ(stack_->AddFoldedSubUndo(Mark(1, 6), folded, raw), 2);
    stack_->EndStoringSubUndo();
  }
  EXPECT_EQ(stack_->AddFoldedSubUndo(Mark(1, 7), folded, 1), 2);  // no open step
  ASSERT_EQ(stack_->Undo(1), 0);
  const std::string big = "U3:" + std::string(large.begin(), large.end());
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U5:", "U4:d", big, "U2:b", "U1:a", "U0:"}));
}

// Records folded one after the other in one buffer the step keeps as it
// is: a few fit the room left after a record written through the stack,
// many become a chunk of their own; either way they replay in their
// place, byte for byte. A large one spills as any.
TEST_F(UndoStackTest, AdoptedRecordsJoinTheOpenStepInTheirPlace) {
  // The payloads folded one after the other, each record's mark and sizes.
  auto fold = [&](std::int32_t kind, const std::vector<std::u16string>& payloads,
                  std::vector<FoldedSubUndo>& records) {
    std::vector<std::uint8_t> folded;
    records.clear();
    const auto own = StdRef<TUndoOStream>::Adopt(new TUndoOStream());
    for (const std::u16string& payload : payloads) {
      own->Begin();
      own->WriteWideString(payload);
      const std::size_t size = FoldRecordAppend(own->Written(), folded);
      records.push_back({Mark(1, kind++), size, own->Written().size()});
      own->Drop();
    }
    return folded;
  };
  std::vector<FoldedSubUndo> records;
  std::vector<std::string> expected{"U0:"};
  std::vector<std::u16string> many;
  for (int i = 0; i < 3000; ++i) many.push_back(std::u16string(i % 7, u'm'));
  {
    TUndoStep step(stack_.get(), Mark(1, 0));
    ASSERT_TRUE(step.Opened());
    Sub(1, 1, u"a");
    EXPECT_EQ(stack_->AdoptFoldedSubUndos(records, fold(2, {u"b", u"", u"c"}, records)), 0);
    EXPECT_EQ(stack_->AdoptFoldedSubUndos(records, fold(5, many, records)), 0);
    Sub(1, 3005, u"d");
    const std::u16string large(kSpillThreshold, u'z');
    EXPECT_EQ(stack_->AdoptFoldedSubUndos(records, fold(3006, {u"e", large}, records)), 0);
    // Sizes that do not add up to the bytes, a record open for writing.
    std::vector<std::uint8_t> folded = fold(3008, {u"f"}, records);
    records[0].size += 1;
    EXPECT_EQ(stack_->AdoptFoldedSubUndos(records, folded), 10);
    ASSERT_EQ(stack_->BeginStoringSubUndo(Mark(1, 3009)), 0);
    EXPECT_EQ(stack_->AdoptFoldedSubUndos(records, fold(3010, {u"g"}, records)), 2);
    stack_->EndStoringSubUndo();
  }
  EXPECT_EQ(stack_->AdoptFoldedSubUndos(records, fold(3011, {u"h"}, records)), 2);
  for (const char* line : {"U1:a", "U2:b", "U3:", "U4:c"}) expected.push_back(line);
  for (std::size_t i = 0; i < many.size(); ++i)
    expected.push_back("U" + std::to_string(5 + i) + ":" + std::string(many[i].size(), 'm'));
  expected.push_back("U3005:d");
  expected.push_back("U3006:e");
  expected.push_back("U3007:" + std::string(kSpillThreshold, 'z'));
  expected.push_back("U3009:");
  std::reverse(expected.begin(), expected.end());
  ASSERT_EQ(stack_->Undo(1), 0);
  EXPECT_EQ(handler_->log, expected);
  EXPECT_GT(stack_->SpilledBytes(), 0u);
}

TEST_F(UndoStackTest, AbortDropsTheHalfWrittenRecord) {
  {
    TUndoStep step(stack_.get(), Mark(1, 0));
    Sub(1, 1, u"kept");
    ASSERT_EQ(stack_->BeginStoringSubUndo(Mark(1, 2)), 0);
    stack_->GetUndoOStream()->WriteUInt32(7);
    EXPECT_EQ(stack_->AbortStoring(), 0);
  }
  stack_->Undo(1);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U1:kept", "U0:"}));
}

TEST_F(UndoStackTest, ResetForDocumentKeepsOtherKeysAndCallsNoCallback) {
  StoreStep(1, {u"a"});
  StoreStep(2, {u"b"});
  stack_->Undo(2);
  StoreStep(2, {u"c"}, 1);
  int before = changes_;
  stack_->ResetForDocument(2);
  EXPECT_EQ(changes_, before);
  EXPECT_EQ(stack_->CanUndo(2) + stack_->CanRedo(2), 0);
  EXPECT_NE(stack_->CanUndo(1), 0);
  stack_->Reset();
  EXPECT_EQ(stack_->CanUndo(1), 0);
  EXPECT_EQ(changes_, before);
}

TEST_F(UndoStackTest, CallbackCounts) {
  StoreStep(1, {u"a"});
  EXPECT_EQ(changes_, 1);
  stack_->Undo(1);
  EXPECT_EQ(changes_, 2);
  stack_->Redo(1);
  EXPECT_EQ(changes_, 3);
  stack_->MoveUndoToRedo(1);
  EXPECT_EQ(changes_, 4);
}

TEST_F(UndoStackTest, MarksQueriesFindKeyAndKind) {
  StoreStep(1, {u"a", u"b"});
  UndoRedoMark head{};
  EXPECT_NE(stack_->CanUndo(1, &head), 0);
  EXPECT_EQ(head.kind, 0);
  EXPECT_EQ(head.handler, handler_.get());
  EXPECT_EQ(stack_->CheckAnyUndoRecordPresent(Mark(1, 2)), 0);
  EXPECT_EQ(stack_->CheckAnyUndoRecordPresent(Mark(1, 16)), 1);
  EXPECT_EQ(stack_->CheckAnyUndoRecordPresent(Mark(2, 2)), 1);
  EXPECT_EQ(stack_->CheckAnyRedoRecordPresent(Mark(1, 2)), 1);
  stack_->Undo(1);
  EXPECT_EQ(stack_->CheckAnyRedoRecordPresent(Mark(1, 2)), 0);
}

// A whole-raster record swaps the image: during the replay the handler drops
// the record, stores the pixels now shown as a new primary with keepRedo 1
// and, on undo, moves it to the redo side.
TEST_F(UndoStackTest, RasterReplayHandsBothImagesBack) {
  std::u16string shown = u"image-B";
  auto storeRaster = [&](const std::u16string& pixels, int keepRedo) {
    ASSERT_EQ(stack_->BeginStoringPrimaryUndo(Mark(5, 16), keepRedo), 0);
    stack_->GetUndoOStream()->WriteWideString(pixels);
    stack_->EndStoringPrimaryUndo();
  };
  storeRaster(u"image-A", 0);  // A was shown before the edit gave B
  handler_->hook = [&](bool redo, std::int32_t key, std::int32_t kind, std::uint32_t* flag) {
    if (kind != 16) return;
    std::string saved = handler_->log.back().substr(4);
    EXPECT_EQ(stack_->IsPrimaryUndoOpen(), 0);
    EXPECT_EQ(redo ? stack_->FlushRedoData(key, 1) : stack_->FlushUndoData(key, 1), 0);
    *flag = 1;
    storeRaster(shown, 1);
    if (!redo) {
      EXPECT_EQ(stack_->MoveUndoToRedo(key), 0);
    }
    shown.assign(saved.begin(), saved.end());
  };
  ASSERT_EQ(stack_->Undo(5), 0);
  EXPECT_EQ(shown, u"image-A");
  EXPECT_EQ(stack_->StepCount(5, false), 0u);
  EXPECT_EQ(stack_->StepCount(5, true), 1u);
  ASSERT_EQ(stack_->Redo(5), 0);
  EXPECT_EQ(shown, u"image-B");
  EXPECT_EQ(stack_->StepCount(5, false), 1u);
  EXPECT_EQ(stack_->StepCount(5, true), 0u);
  ASSERT_EQ(stack_->Undo(5), 0);
  EXPECT_EQ(shown, u"image-A");
}

TEST_F(UndoStackTest, StoresOtherThanTheRasterDanceAreRefusedDuringAReplay) {
  StoreStep(1, {u"a"});
  handler_->hook = [&](bool, std::int32_t key, std::int32_t kind, std::uint32_t*) {
    if (kind != 1) return;
    EXPECT_EQ(stack_->BeginStoringPrimaryUndo(Mark(key, 0), 0), 2);
    EXPECT_EQ(stack_->Undo(key), 2);
    EXPECT_EQ(stack_->ResetForDocument(key), 2);
  };
  EXPECT_EQ(stack_->Undo(1), 0);
  EXPECT_NE(stack_->CanRedo(1), 0);
}

TEST_F(UndoStackTest, LargePayloadSpillsAndComesBackIntact) {
  std::vector<std::uint8_t> big(3u << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 131 + (i >> 12));
  ASSERT_EQ(stack_->BeginStoringPrimaryUndo(Mark(1, 16), 0), 0);
  stack_->GetUndoOStream()->WriteUInt32(std::uint32_t(big.size()));
  stack_->GetUndoOStream()->WriteBytes(big.data(), big.size());
  stack_->EndStoringPrimaryUndo();
  EXPECT_GE(stack_->SpilledBytes(), big.size());

  std::vector<std::uint8_t> back;
  handler_->hook = [&](bool, std::int32_t, std::int32_t, std::uint32_t*) {};
  class Reader : public IUndoable, public Fondix::IStdDataInterfaceImp {
   public:
    std::vector<std::uint8_t>* out;
    int Undo(std::int32_t, std::int32_t, std::uint32_t*) override {
      StdRef<IUndoStack> s = StdRef<IUndoStack>::Adopt(GetUndoStack());
      std::uint32_t n = 0;
      s->GetUndoIStream()->ReadUInt32(n);
      out->resize(n);
      return s->GetUndoIStream()->ReadBytes(out->data(), n);
    }
    int Redo(std::int32_t, std::int32_t, std::uint32_t*) override { return 0; }
  };
  StdRef<Reader> reader = StdRef<Reader>::Adopt(new Reader());
  reader->out = &back;
  reader->SetOwner(root_.get());
  ASSERT_EQ(stack_->BeginStoringPrimaryUndo({2, reader.get(), 16}, 0), 0);
  stack_->GetUndoOStream()->WriteUInt32(std::uint32_t(big.size()));
  stack_->GetUndoOStream()->WriteBytes(big.data(), big.size());
  stack_->EndStoringPrimaryUndo();
  ASSERT_EQ(stack_->Undo(2), 0);
  EXPECT_TRUE(back == big);
  stack_->Reset();
  EXPECT_EQ(stack_->SpilledBytes(), 0u);
  reader->SetOwner(nullptr);
}

// The payload of each record of a run (none for a header), opened on two
// threads at once.
std::vector<std::string> OpenAll(const IUndoRecordRun& run) {
  std::vector<std::string> out(run.Size());
  auto open = [&](std::size_t from) {
    StdRef<TUndoIStream> in = StdRef<TUndoIStream>::Adopt(new TUndoIStream());
    for (std::size_t i = from; i < run.Size(); i += 2) {
      std::u16string text;
      if (!run.Open(i, *in) || (run.Kind(i) != 0 && in->ReadWideString(text) != 0)) {
        out[i] = "<unreadable>";
        continue;
      }
      out[i].assign(text.begin(), text.end());
    }
  };
  std::thread other(open, 1);
  open(0);
  other.join();
  return out;
}

class UndoRunTest : public UndoStackTest {
 protected:
  // Runs are logged as "run<size>", then their records as they would be,
  // read through Open.
  void TakeRuns() {
    handler_->runHook = [this](bool redo, IUndoRecordRun& run) {
      handler_->log.push_back("run" + std::to_string(run.Size()));
      const std::vector<std::string> payloads = OpenAll(run);
      for (std::size_t i = 0; i < run.Size(); ++i)
        handler_->log.push_back((redo ? "R" : "U") + std::to_string(run.Kind(i)) + ":" +
                                payloads[i]);
      return true;
    };
  }
  // One step of a header and a record per (kind, payload).
  void StoreKinds(std::int32_t key, std::vector<std::pair<std::int32_t, std::u16string>> records) {
    TUndoStep step(stack_.get(), Mark(key, 0));
    ASSERT_TRUE(step.Opened());
    for (const auto& [kind, payload] : records) Sub(key, kind, payload);
  }
};

// Runs end where the handler changes; kinds mix in them, the step's
// header too; a lone record goes by itself. Undo hands runs newest first,
// Redo oldest first.
TEST_F(UndoRunTest, RunsOfOneHandlerAreHandedOverInReplayOrder) {
  StdRef<RecordingHandler> other = StdRef<RecordingHandler>::Adopt(new RecordingHandler());
  other->SetOwner(root_.get());
  TakeRuns();
  other->runHook = [](bool, IUndoRecordRun&) {
    ADD_FAILURE() << "a lone record came as a run";
    return false;
  };
  {
    TUndoStep step(stack_.get(), Mark(1, 0));
    Sub(1, 1, u"a");
    Sub(1, 1, u"b");
    Sub(1, 2, u"c");
    ASSERT_EQ(stack_->BeginStoringSubUndo({1, other.get(), 2}), 0);
    stack_->GetUndoOStream()->WriteWideString(u"d");
    stack_->EndStoringSubUndo();
    Sub(1, 2, u"e");
    Sub(1, 1, u"f");
  }
  ASSERT_EQ(stack_->Undo(1), 0);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"run2", "U1:f", "U2:e", "run4", "U2:c", "U1:b",
                                                     "U1:a", "U0:"}));
  EXPECT_EQ(other->log, std::vector<std::string>{"U2:d"});
  EXPECT_EQ(handler_->notes, std::vector<std::string>{"0,1"});
  EXPECT_EQ(other->notes, std::vector<std::string>{"0,1"});
  handler_->log.clear();
  ASSERT_EQ(stack_->Redo(1), 0);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"run4", "R0:", "R1:a", "R1:b", "R2:c", "run2",
                                                     "R2:e", "R1:f"}));
  EXPECT_EQ(other->log, (std::vector<std::string>{"U2:d", "R2:d"}));
  other->SetOwner(nullptr);
}

// A handler that declines gets each record as a stack without runs plays
// it.
TEST_F(UndoRunTest, DeclinedRunsGoOneRecordAtATime) {
  StoreKinds(1, {{3, u"a"}, {3, u"b"}, {3, u"c"}});
  int offered = 0;
  handler_->runHook = [&](bool, IUndoRecordRun& run) {
    offered += int(run.Size());
    return false;
  };
  ASSERT_EQ(stack_->Undo(1), 0);
  EXPECT_EQ(offered, 4);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U3:c", "U3:b", "U3:a", "U0:"}));
  ASSERT_EQ(stack_->Redo(1), 0);
  ASSERT_EQ(stack_->Undo(1), 0);
  EXPECT_EQ(handler_->log.size(), 12u);
}

// Records replayed alone within a run keep what one-at-a-time replay
// gives them: a flag or a flush drops the record, the rest stay for the
// way back; replaying alone a record before the last one is refused.
TEST_F(UndoRunTest, RecordsReplayedAloneInARunKeepTheirFlagsAndFlushes) {
  StoreKinds(1, {{4, u"keep"}, {4, u"flag"}, {4, u"bulk"}, {4, u"flush"}, {4, u"keep2"}});
  handler_->hook = [&](bool, std::int32_t key, std::int32_t, std::uint32_t* flag) {
    const std::string& entry = handler_->log.back();
    if (entry.ends_with(":flag")) *flag = 1;
    if (entry.ends_with(":flush")) {
      EXPECT_EQ(stack_->FlushUndoData(key, 1), 0);
    }
  };
  std::vector<int> answers;
  handler_->runHook = [&](bool, IUndoRecordRun& run) {
    const std::vector<std::string> payloads = OpenAll(run);
    for (std::size_t i = 0; i < run.Size(); ++i) {
      if (payloads[i] == "bulk")
        handler_->log.push_back("bulk");
      else
        answers.push_back(run.ReplayAlone(i));
    }
    answers.push_back(run.ReplayAlone(0));
    return true;
  };
  ASSERT_EQ(stack_->Undo(1), 0);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U4:keep2", "U4:flush", "bulk", "U4:flag",
                                                     "U4:keep", "U0:"}));
  EXPECT_EQ(answers, (std::vector<int>{0, 0, 0, 0, 0, 2}));
  handler_->log.clear();
  handler_->runHook = nullptr;
  ASSERT_EQ(stack_->Redo(1), 0);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"R0:", "R4:keep", "R4:bulk", "R4:keep2"}));
}

// A record large enough to go to the temporary file opens whole among the
// others of its run.
TEST_F(UndoRunTest, ASpilledRecordOpensWholeInItsRun) {
  const std::u16string large(kSpillThreshold, u'z');
  StoreKinds(1, {{5, u"a"}, {5, large}, {5, u"c"}});
  ASSERT_GT(stack_->SpilledBytes(), 0u);
  TakeRuns();
  ASSERT_EQ(stack_->Undo(1), 0);
  EXPECT_EQ(handler_->log,
            (std::vector<std::string>{"run4", "U5:c", "U5:" + std::string(kSpillThreshold, 'z'),
                                      "U5:a", "U0:"}));
}

struct TFailCase {
  const char* name;
  bool redo;   // the failing replay is a redo (after an undo that went well)
  bool inRun;  // a run throws, else a lone record of another handler
  // What both handlers replay: the records up to the throw, then those
  // put back the other way, newest first. "*" marks a record the run
  // replayed by itself.
  std::vector<std::string> log;
};

void PrintTo(const TFailCase& c, std::ostream* os) {
  *os << c.name;
}

class UndoFailTest : public UndoRunTest, public ::testing::WithParamInterface<TFailCase> {};

// A handler throws in the middle of a step: the records replayed before
// (alone, in runs taken whole, or named by the failing run) are replayed
// the other way, newest first; the one that threw is not. The step stays
// on its side, the other side is untouched, the handlers hear of the
// failure, and the next try replays the whole step as if nothing had
// happened.
TEST_P(UndoFailTest, AStepThatThrowsIsPutBackAndStaysOnItsSide) {
  const TFailCase& c = GetParam();
  std::vector<std::string> log;
  StdRef<RecordingHandler> other = StdRef<RecordingHandler>::Adopt(new RecordingHandler());
  other->SetOwner(root_.get());
  handler_->sink = other->sink = &log;
  {
    TUndoStep step(stack_.get(), Mark(1, 0));
    for (const char16_t* payload : {u"a", u"b", u"c", u"d"}) Sub(1, 4, payload);
    ASSERT_EQ(stack_->BeginStoringSubUndo({1, other.get(), 2}), 0);
    stack_->GetUndoOStream()->WriteWideString(u"x");
    stack_->EndStoringSubUndo();
    Sub(1, 4, u"e");
    Sub(1, 4, u"f");
  }
  StoreStep(1, {u"older"});
  ASSERT_EQ(stack_->Undo(1), 0);  // the newer step, on the redo side now
  if (c.redo) {
    ASSERT_EQ(stack_->Undo(1), 0);
  }
  log.clear();
  bool fail = true;
  // Runs: "c" replayed by the handler itself, the others alone; the
  // failing run throws at "b" (undo) or "f" (redo).
  handler_->runHook = [&](bool redo, IUndoRecordRun& run) {
    const std::vector<std::string> payloads = OpenAll(run);
    for (std::size_t i = 0; i < run.Size(); ++i) {
      if (fail && c.inRun && payloads[i] == (redo ? "f" : "b")) throw std::bad_alloc();
      if (payloads[i] == "c") {
        log.push_back((redo ? "R4:c" : "U4:c") + std::string("*"));
        EXPECT_EQ(run.Replayed(i), 0);
      } else {
        EXPECT_EQ(run.ReplayAlone(i), 0);
      }
    }
    return true;
  };
  other->hook = [&](bool, std::int32_t, std::int32_t, std::uint32_t*) {
    if (fail && !c.inRun) throw std::runtime_error("no room");
  };
  const unsigned undoSteps = stack_->StepCount(1, false), redoSteps = stack_->StepCount(1, true);
  handler_->notes.clear();
  EXPECT_EQ(c.redo ? stack_->Redo(1) : stack_->Undo(1), kUndoStepFailed);
  EXPECT_EQ(log, c.log);
  EXPECT_EQ(stack_->StepCount(1, false), undoSteps);
  EXPECT_EQ(stack_->StepCount(1, true), redoSteps);
  EXPECT_EQ(stack_->NextStepRecords(1, c.redo), 8u);
  EXPECT_EQ(handler_->notes, std::vector<std::string>{std::to_string(c.redo ? 1 : 0) + "," +
                                                      std::to_string(kUndoStepFailed)});

  // Once the cause is gone the step replays whole, and back again.
  fail = false;
  log.clear();
  EXPECT_EQ(c.redo ? stack_->Redo(1) : stack_->Undo(1), 0);
  EXPECT_EQ(log.size(), 8u);
  log.clear();
  EXPECT_EQ(c.redo ? stack_->Undo(1) : stack_->Redo(1), 0);
  const std::vector<std::string> back =
      c.redo
          ? std::vector<std::string>{"U4:f", "U4:e", "U2:x", "U4:d", "U4:c*", "U4:b", "U4:a", "U0:"}
          : std::vector<std::string>{"R0:",  "R4:a", "R4:b", "R4:c*",
                                     "R4:d", "R2:x", "R4:e", "R4:f"};
  EXPECT_EQ(log, back);
  EXPECT_EQ(stack_->StepCount(1, false) + stack_->StepCount(1, true), undoSteps + redoSteps);
  handler_->sink = other->sink = nullptr;
  other->SetOwner(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Places, UndoFailTest,
    ::testing::Values(
        TFailCase{
            "UndoARunThrows",
            false,
            true,
            {"U4:f", "U4:e", "U2:x", "U4:d", "U4:c*", "R4:c", "R4:d", "R2:x", "R4:e", "R4:f"}},
        TFailCase{"UndoALoneRecordThrows", false, false, {"U4:f", "U4:e", "U2:x", "R4:e", "R4:f"}},
        TFailCase{"RedoARunThrows",
                  true,
                  true,
                  {"R0:", "R4:a", "R4:b", "R4:c*", "R4:d", "R2:x", "R4:e", "U4:e", "U2:x", "U4:d",
                   "U4:c", "U4:b", "U4:a", "U0:"}},
        TFailCase{"RedoALoneRecordThrows",
                  true,
                  false,
                  {"R0:", "R4:a", "R4:b", "R4:c*", "R4:d", "R2:x", "U4:d", "U4:c", "U4:b", "U4:a",
                   "U0:"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A record dropped by its handler while the step played is put back with
// the others when the step fails, and stays in it.
TEST_F(UndoRunTest, ARecordDroppedBeforeAFailureIsPutBackWithTheStep) {
  StoreKinds(1, {{4, u"flag"}, {4, u"keep"}, {4, u"boom"}});
  bool fail = true;
  handler_->hook = [&](bool, std::int32_t, std::int32_t, std::uint32_t* flag) {
    const std::string& entry = handler_->log.back();
    if (entry.ends_with(":flag")) *flag = 1;
    if (fail && entry.ends_with(":boom")) throw std::bad_alloc();
  };
  EXPECT_EQ(stack_->Undo(1), kUndoStepFailed);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U4:boom"}));
  handler_->log.clear();
  fail = false;
  // The throw came first in replay order: nothing was replayed, nothing
  // dropped.
  EXPECT_EQ(stack_->NextStepRecords(1, false), 4u);
  StoreKinds(2, {{4, u"boom"}, {4, u"keep"}, {4, u"flag"}});
  fail = true;
  EXPECT_EQ(stack_->Undo(2), kUndoStepFailed);
  EXPECT_EQ(handler_->log,
            (std::vector<std::string>{"U4:flag", "U4:keep", "U4:boom", "R4:keep", "R4:flag"}));
  EXPECT_EQ(stack_->NextStepRecords(2, false), 4u);
  EXPECT_EQ(stack_->StepCount(2, true), 0u);
}

// A handler that replaces the record it drops by a step of its own (the
// way back of what it replayed) while the step plays: when the step fails,
// the record is replayed the other way, knowing it is put back, and the
// replacement goes.
TEST_F(UndoRunTest, AReplacementStoredBeforeAFailureGoesWithIt) {
  StoreStep(1, {u"older"});
  StoreKinds(1, {{4, u"boom"}, {4, u"swap"}});
  bool fail = true;
  std::vector<int> puttingBack;
  handler_->hook = [&](bool redo, std::int32_t key, std::int32_t, std::uint32_t* flag) {
    const std::string& entry = handler_->log.back();
    puttingBack.push_back(stack_->IsPuttingBack());
    if (entry == "U4:swap") {
      TUndoStep step(stack_.get(), Mark(key, 4), 1);
      stack_->GetUndoOStream()->WriteWideString(u"swapped");
      step.End();
      EXPECT_EQ(stack_->MoveUndoToRedo(key), 0);
      *flag = 1;
    }
    if (fail && entry.ends_with(":boom") && !redo) throw std::bad_alloc();
  };
  EXPECT_EQ(stack_->Undo(1), kUndoStepFailed);
  EXPECT_EQ(handler_->log, (std::vector<std::string>{"U4:swap", "U4:boom", "R4:swap"}));
  EXPECT_EQ(puttingBack, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(stack_->StepCount(1, false), 2u);
  EXPECT_EQ(stack_->StepCount(1, true), 0u);
  EXPECT_EQ(stack_->NextStepRecords(1, false), 3u);
  EXPECT_EQ(stack_->IsPuttingBack(), 1);
}

TEST(UndoStreams, EveryTypedValueRoundTripsAndReadsStayInsideTheRecord) {
  StdRef<TestRoot> root = StdRef<TestRoot>::Adopt(new TestRoot());
  root->InitUndoStack("t");
  StdRef<IUndoStack> stack = StdRef<IUndoStack>::Adopt(root->GetUndoStack());
  struct Check : public IUndoable, public Fondix::IStdDataInterfaceImp {
    std::vector<std::string> failures;
    void Expect(bool ok, const char* what) {
      if (!ok) failures.push_back(what);
    }
    int Undo(std::int32_t, std::int32_t, std::uint32_t*) override {
      StdRef<IUndoStack> s = StdRef<IUndoStack>::Adopt(GetUndoStack());
      TUndoIStream* in = s->GetUndoIStream();
      std::uint8_t b = 0;
      std::int32_t i = 0;
      std::uint32_t u = 0;
      double d = 0;
      char raw[3];
      Expect(in->ReadBool(b) == 0 && b == 1, "bool");
      Expect(in->ReadInt32(i) == 0 && i == -5, "int32");
      Expect(in->ReadUInt32(u) == 0 && u == 0xDEADBEEF, "uint32 patched");
      Expect(in->ReadDouble(d) == 0 && d == -0.125, "double");
      std::uint32_t len = 0;
      Expect(in->ReadWideString(nullptr, 0, len) == 0 && len == 4, "string length");
      char16_t small[4];
      Expect(in->ReadWideString(small, 4, len) == 10, "string needs length + 1");
      char16_t text[5];
      Expect(in->ReadWideString(text, 5, len) == 0 && std::u16string(text) == u"àbc€", "string");
      Expect(in->ReadBytes(raw, 3) == 0 && raw[2] == 'z', "bytes");
      // A count claiming more than the record holds is refused.
      std::u16string s2;
      Expect(in->ReadWideString(s2) == 2, "hostile count");
      Expect(in->Skip(1000) == Flumex::kFlxEnd, "skip past the end");
      Expect(in->SkipRecordRest() == 0 && in->Remaining() == 0, "skip rest");
      Expect(in->ReadBool(b) == Flumex::kFlxEnd, "read past the end");
      return 0;
    }
    int Redo(std::int32_t, std::int32_t, std::uint32_t*) override { return 0; }
  };
  StdRef<Check> check = StdRef<Check>::Adopt(new Check());
  check->SetOwner(root.get());
  ASSERT_EQ(stack->BeginStoringPrimaryUndo({1, check.get(), 3}, 0), 0);
  TUndoOStream* out = stack->GetUndoOStream();
  out->WriteBool(1);
  out->WriteInt32(-5);
  std::uint64_t at = 0;
  out->GetPosition(&at);
  out->WriteUInt32(0);
  out->WriteDouble(-0.125);
  out->WriteWideString(u"àbc€");
  out->WriteBytes("xyz", 3);
  out->WriteUInt32(0x7FFFFFFF);  // a string count with nothing behind it
  std::uint64_t end = 0;
  out->GetPosition(&end);
  out->SetPosition(at);
  out->WriteUInt32(0xDEADBEEF);
  out->SetPosition(end);
  EXPECT_EQ(out->SetPosition(end + 1), 2);
  stack->EndStoringPrimaryUndo();
  EXPECT_EQ(out->WriteBool(1), 2) << "no record open";
  ASSERT_EQ(stack->Undo(1), 0);
  EXPECT_TRUE(check->failures.empty()) << check->failures.front();
  check->SetOwner(nullptr);
}

// Model objects save themselves through the Flumex basic stream interfaces;
// the undo streams are such streams.
TEST(UndoStreams, AreFlumexBasicStreams) {
  StdRef<TestRoot> root = StdRef<TestRoot>::Adopt(new TestRoot());
  root->InitUndoStack("t");
  StdRef<IUndoStack> stack = StdRef<IUndoStack>::Adopt(root->GetUndoStack());
  struct Reader : public IUndoable, public Fondix::IStdDataInterfaceImp {
    std::u16string text;
    double value = 0;
    bool ok = false;
    int Undo(std::int32_t, std::int32_t, std::uint32_t*) override {
      StdRef<IUndoStack> s = StdRef<IUndoStack>::Adopt(GetUndoStack());
      StdRef<Flumex::IFlxIStream> raw =
          StdRef<Flumex::IFlxIStream>::Adopt(s->GetUndoIStream()->GetRawStream());
      void* basic = nullptr;
      ok = raw->QueryInterface(Flumex::IID_IFlxBasicIStream, &basic) == 0;
      auto in =
          StdRef<Flumex::IFlxBasicIStream>::Adopt(static_cast<Flumex::IFlxBasicIStream*>(basic));
      ok = ok && in->ReadString(text) == 0 && in->ReadDouble(&value) == 0;
      std::uint32_t more = 0;
      ok = ok && in->ReadInt(&more) == Flumex::kFlxEnd;
      return 0;
    }
    int Redo(std::int32_t, std::int32_t, std::uint32_t*) override { return 0; }
  };
  StdRef<Reader> reader = StdRef<Reader>::Adopt(new Reader());
  reader->SetOwner(root.get());
  ASSERT_EQ(stack->BeginStoringPrimaryUndo({1, reader.get(), 15}, 0), 0);
  Flumex::IFlxBasicOStream* out = stack->GetUndoOStream();
  EXPECT_EQ(out->WriteString(u"Vettore 12"), 0);
  EXPECT_EQ(out->WriteDouble(3.5), 0);
  stack->EndStoringPrimaryUndo();
  ASSERT_EQ(stack->Undo(1), 0);
  EXPECT_TRUE(reader->ok);
  EXPECT_EQ(reader->text, u"Vettore 12");
  EXPECT_EQ(reader->value, 3.5);
  reader->SetOwner(nullptr);
}

}  // namespace
}  // namespace Rewinda

namespace Rewinda {
namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, std::size_t zeroEvery, std::size_t zeroRun) {
  std::vector<std::uint8_t> out(size);
  for (std::size_t i = 0; i < size; ++i)
    out[i] = (zeroEvery && i % zeroEvery < zeroRun) ? 0 : std::uint8_t(1 + i % 251);
  return out;
}

TEST(UndoRecordFolding, RecordsComeBackByteForByteAndZerosFoldAway) {
  // most: a marker byte, the other bytes, and a zero byte and a count of
  // one to three bytes for each run of zeros; never more than the record
  // and its marker.
  struct TCase {
    const char* name;
    std::vector<std::uint8_t> raw;
    std::size_t most;
  } cases[] = {
      {"empty", {}, 0},
      {"one zero", {0}, 2},
      {"no zeros", Pattern(700, 0, 0), 701},
      {"all zeros, long run", std::vector<std::uint8_t>(100000, 0), 1 + 1 + 3},
      {"a wide name in a fixed field", Pattern(528, 528, 500), 1 + 1 + 2 + 28},
      {"isolated zeros", Pattern(1000, 2, 1), 1001},
      {"zeros at both ends",
       [] {
         auto v = Pattern(300, 0, 0);
         v.insert(v.begin(), 200, 0);
         v.insert(v.end(), 129, 0);
         return v;
       }(),
       1 + 3 + 300 + 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> kept, back;
    FoldRecord(c.raw, kept);
    EXPECT_LE(kept.size(), c.most);
    ASSERT_TRUE(UnfoldRecord(kept, back));
    EXPECT_TRUE(back == c.raw);
    // Appended after other bytes, the same form.
    std::vector<std::uint8_t> store{9, 9, 9};
    EXPECT_EQ(FoldRecordAppend(c.raw, store), kept.size());
    EXPECT_TRUE(std::equal(store.begin() + 3, store.end(), kept.begin(), kept.end()));
    // With its size known, and refused with another size.
    ASSERT_TRUE(UnfoldRecord(kept, c.raw.size(), back));
    EXPECT_TRUE(back == c.raw);
    EXPECT_FALSE(UnfoldRecord(kept, c.raw.size() + 1, back));
    if (!c.raw.empty()) {
      EXPECT_FALSE(UnfoldRecord(kept, c.raw.size() - 1, back));
    }
  }
}

TEST(UndoRecordFolding, BytesNotMadeByFoldingAreRefused) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {7, 1, 2},           // no such form
      {1, 5, 0},           // a run without its count
      {1, 0, 0x80, 0x80},  // a count cut short
      {1, 0, 0},           // a run of no zeros
  };
  for (const auto& kept : bad) {
    std::vector<std::uint8_t> back;
    EXPECT_FALSE(UnfoldRecord(kept, back));
  }
}

}  // namespace
}  // namespace Rewinda

namespace Rewinda {
namespace {

using Fondix::StdRef;

using Bytes = std::vector<std::uint8_t>;

// Payloads as the program's records are: runs of zeros between other bytes,
// sometimes none at all, sometimes nothing but zeros.
Bytes RandomPayload(std::mt19937& rng) {
  int shape = int(rng() % 8);
  std::size_t size = shape == 0 ? 0 : rng() % 700;
  if (rng() % 512 == 0) {
    shape = 3;  // no zeros: spilled to the temporary file
    size = kSpillThreshold + rng() % 5000;
  }
  Bytes out(size);
  for (std::size_t i = 0; i < size;) {
    const std::size_t run = 1 + rng() % (shape == 1 ? 300 : 12);
    const bool zeros = shape == 2 || (shape != 3 && rng() % 2 == 0);
    for (std::size_t k = 0; k < run && i < size; ++k, ++i)
      out[i] = zeros ? 0 : std::uint8_t(1 + rng() % 255);
  }
  return out;
}

// Compares the stack against a plain model: per key two sides of steps,
// each step its records' kinds and payloads. The handler checks every
// payload it is given and drops some records itself.
class UndoStackModelTest : public ::testing::Test {
 protected:
  struct Rec {
    std::int32_t kind;
    Bytes payload;
  };
  using Step = std::vector<Rec>;

  class Checker : public IUndoable, public Fondix::IStdDataInterfaceImp {
   public:
    std::vector<const Rec*> expected;  // in replay order
    std::vector<bool> drop;
    std::size_t next = 0;
    int Undo(std::int32_t, std::int32_t kind, std::uint32_t* flag) override {
      return Play(kind, flag);
    }
    int Redo(std::int32_t, std::int32_t kind, std::uint32_t* flag) override {
      return Play(kind, flag);
    }

   private:
    int Play(std::int32_t kind, std::uint32_t* flag) {
      StdRef<IUndoStack> stack = StdRef<IUndoStack>::Adopt(GetUndoStack());
      TUndoIStream* in = stack->GetUndoIStream();
      EXPECT_LT(next, expected.size());
      if (next >= expected.size()) return 2;
      const Rec& want = *expected[next];
      EXPECT_EQ(kind, want.kind);
      Bytes got(std::size_t(in->Remaining()));
      EXPECT_EQ(in->ReadBytes(got.data(), got.size()), 0);
      EXPECT_TRUE(got == want.payload) << "record " << next << " of " << expected.size();
      if (drop[next]) *flag = 1;
      ++next;
      return 0;
    }
  };

  void SetUp() override {
    root_->InitUndoStack("$UModel$");
    stack_ = StdRef<IUndoStack>::Adopt(root_->GetUndoStack());
    checker_->SetOwner(root_.get());
  }
  void TearDown() override {
    stack_->Reset();
    checker_->SetOwner(nullptr);
  }

  UndoRedoMark Mark(std::int32_t key, std::int32_t kind) { return {key, checker_.get(), kind}; }

  void Write(const Bytes& payload) {
    if (!payload.empty()) {
      ASSERT_EQ(stack_->GetUndoOStream()->WriteBytes(payload.data(), payload.size()), 0);
    }
  }

  void StoreStep(std::int32_t key) {
    Step step{{0, rng_() % 3 == 0 ? RandomPayload(rng_) : Bytes{}}};
    ASSERT_EQ(stack_->BeginStoringPrimaryUndo(Mark(key, 0), 0), 0);
    Write(step[0].payload);
    const int subs = int(rng_() % 6 == 0 ? 0 : rng_() % 40);
    for (int k = 0; k < subs; ++k) {
      Rec rec{1 + int(rng_() % 20), RandomPayload(rng_)};
      ASSERT_EQ(stack_->BeginStoringSubUndo(Mark(key, rec.kind)), 0);
      Write(rec.payload);
      if (rng_() % 10 == 0) {
        ASSERT_EQ(stack_->AbortStoring(), 0);  // a failed write: the record goes
        continue;
      }
      ASSERT_EQ(stack_->EndStoringSubUndo(), 0);
      step.push_back(std::move(rec));
    }
    EXPECT_EQ(stack_->EndStoringPrimaryUndo(), unsigned(step.size() - 1));
    auto& sides = model_[key];
    const bool empty = step.size() == 1 && step[0].payload.empty();
    if (!empty) sides[1].clear();
    sides[0].push_back(std::move(step));
  }

  void Replay(std::int32_t key, int side) {
    auto& sides = model_[key];
    if (sides[side].empty()) {
      EXPECT_EQ(side == 0 ? stack_->Undo(key) : stack_->Redo(key), 1);
      return;
    }
    Step step = std::move(sides[side].back());
    sides[side].pop_back();
    checker_->expected.clear();
    checker_->drop.clear();
    checker_->next = 0;
    // Now and then most records are dropped: the kept ones are packed anew.
    const bool most = rng_() % 4 == 0;
    std::vector<bool> dropped(step.size());
    for (std::size_t k = 0; k < step.size(); ++k) {
      const std::size_t at = side == 0 ? step.size() - 1 - k : k;
      dropped[at] = most ? rng_() % 4 != 0 : rng_() % 12 == 0;
      checker_->expected.push_back(&step[at]);
      checker_->drop.push_back(dropped[at]);
    }
    ASSERT_EQ(side == 0 ? stack_->Undo(key) : stack_->Redo(key), 0);
    EXPECT_EQ(checker_->next, step.size());
    Step kept;
    for (std::size_t k = 0; k < step.size(); ++k)
      if (!dropped[k]) kept.push_back(std::move(step[k]));
    if (!kept.empty()) sides[1 - side].push_back(std::move(kept));
  }

  void ExpectSameCounts() {
    for (const auto& [key, sides] : model_)
      for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(stack_->StepCount(key, side == 1), sides[side].size());
        EXPECT_EQ(stack_->NextStepRecords(key, side == 1),
                  sides[side].empty() ? 0u : sides[side].back().size());
      }
  }

  std::mt19937 rng_{20261216};
  StdRef<TestRoot> root_ = StdRef<TestRoot>::Adopt(new TestRoot());
  StdRef<IUndoStack> stack_;
  StdRef<Checker> checker_ = StdRef<Checker>::Adopt(new Checker());
  std::map<std::int32_t, std::array<std::vector<Step>, 2>> model_;
};

TEST_F(UndoStackModelTest, RandomStoresAndReplaysGiveBackEveryPayloadInOrder) {
  std::uint64_t spilled = 0;
  for (int op = 0; op < 600; ++op) {
    const std::int32_t key = 1 + std::int32_t(rng_() % 3);
    switch (rng_() % 5) {
      case 0:
      case 1:
        StoreStep(key);
        break;
      case 2:
      case 3:
        Replay(key, 0);
        break;
      default:
        Replay(key, 1);
        break;
    }
    if (HasFailure()) {
      FAIL() << "at operation " << op;
    }
    ExpectSameCounts();
    spilled = std::max(spilled, stack_->SpilledBytes());
  }
  EXPECT_GT(spilled, kSpillThreshold);
  // Every payload came back from its store or the temporary file, and the
  // file keeps no more than the steps still held.
  stack_->Reset();
  EXPECT_EQ(stack_->SpilledBytes(), 0u);
}

}  // namespace
}  // namespace Rewinda
