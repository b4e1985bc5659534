#include "platform/tabrex/slot_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Tabrex::CSlotSequence;

// Every index and every slot agree with the model, and the walk from any
// start gives the model's tail.
void ExpectSame(const CSlotSequence& seq, const std::vector<uint32_t>& model, uint32_t slotLimit) {
  ASSERT_EQ(seq.Size(), model.size());
  EXPECT_EQ(seq.ToVector(), model);
  for (uint32_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(seq.At(i), model[i]) << "index " << i;
    ASSERT_EQ(seq.IndexOf(model[i]), i) << "slot " << model[i];
  }
  std::vector<bool> held(slotLimit, false);
  for (uint32_t s : model) held[s] = true;
  for (uint32_t s = 0; s < slotLimit; ++s) {
    if (!held[s]) {
      ASSERT_EQ(seq.IndexOf(s), CSlotSequence::kNone) << "slot " << s;
    }
  }
  const uint32_t from = static_cast<uint32_t>(model.size() / 3);
  std::vector<uint32_t> walked;
  seq.ForEachFrom(from, [&](uint32_t s) {
    walked.push_back(s);
    return true;
  });
  EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin() + from, model.end()));
}

// A list of thousands edited where large lists are edited: at the front,
// the back, the middle, at random, in runs; each edit checked against a
// plain vector.
struct TEditRun {
  const char* name;
  uint32_t start;  // slots appended first
  int edits;
  uint32_t seed;
};

class SlotSequenceEditTest : public ::testing::TestWithParam<TEditRun> {};

TEST_P(SlotSequenceEditTest, EveryEditKeepsIndexesAndSlotsInStep) {
  const TEditRun run = GetParam();
  CSlotSequence seq;
  std::vector<uint32_t> model;
  std::vector<uint32_t> spare;
  uint32_t nextSlot = 0;
  for (uint32_t i = 0; i < run.start; ++i) {
    seq.Append(nextSlot);
    model.push_back(nextSlot++);
  }
  ExpectSame(seq, model, nextSlot);
  std::mt19937 rng(run.seed);
  for (int e = 0; e < run.edits; ++e) {
    const uint32_t n = static_cast<uint32_t>(model.size());
    const auto pick = [&](uint32_t bound) {
      return bound == 0 ? 0u : std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng);
    };
    switch (pick(7)) {
      case 0:
      case 1: {  // insert a new or reused slot anywhere
        uint32_t slot = nextSlot;
        if (!spare.empty()) {
          slot = spare.back();
          spare.pop_back();
        } else {
          ++nextSlot;
        }
        const uint32_t at = pick(n + 1);
        seq.Insert(at, slot);
        model.insert(model.begin() + at, slot);
        break;
      }
      case 2:
        if (n) {  // erase by index
          const uint32_t at = pick(n);
          EXPECT_EQ(seq.EraseAt(at), model[at]);
          spare.push_back(model[at]);
          model.erase(model.begin() + at);
        }
        break;
      case 3:
        if (n) {  // erase by slot
          const uint32_t at = pick(n);
          seq.EraseSlot(model[at]);
          spare.push_back(model[at]);
          model.erase(model.begin() + at);
        }
        break;
      case 4:
        if (n) {  // move
          const uint32_t from = pick(n), to = pick(n);
          seq.Move(from, to);
          const uint32_t slot = model[from];
          model.erase(model.begin() + from);
          model.insert(model.begin() + to, slot);
        }
        break;
      case 5:
        if (n > 1) {  // swap through Replace, as a list swaps
          const uint32_t i = pick(n), j = pick(n);
          const uint32_t a = seq.At(i), b = seq.At(j);
          seq.Replace(i, b);
          seq.Replace(j, a);
          std::swap(model[i], model[j]);
        }
        break;
      case 6:
        if (n) {  // a run out, short or long
          const uint32_t at = pick(n);
          const uint32_t count = std::min(n - at, pick(2) ? pick(8) + 1 : pick(3000) + 1);
          std::vector<uint32_t> gone;
          seq.EraseRange(at, count, &gone);
          EXPECT_TRUE(std::equal(gone.begin(), gone.end(), model.begin() + at));
          spare.insert(spare.end(), model.begin() + at, model.begin() + at + count);
          model.erase(model.begin() + at, model.begin() + at + count);
        }
        break;
    }
    if (e % 97 == 0) ExpectSame(seq, model, nextSlot);
  }
  ExpectSame(seq, model, nextSlot);
}

INSTANTIATE_TEST_SUITE_P(Runs, SlotSequenceEditTest,
                         ::testing::Values(TEditRun{"FromEmpty", 0, 3000, 1},
                                           TEditRun{"SmallList", 10, 2000, 2},
                                           TEditRun{"SeveralBlocks", 5000, 4000, 3},
                                           TEditRun{"ManyBlocks", 40000, 3000, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Edits where the blocks have their ends and their room: the first and
// last index, either side of block lengths (512, 1024), moves between the
// two ends (the undo of a large delete: append, then move to the front),
// runs that take whole blocks with parts of their neighbours; each checked
// against a plain vector.
struct TEndsRun {
  const char* name;
  uint32_t start;  // slots given at once first
  int edits;
  uint32_t seed;
};

class SlotSequenceEndsTest : public ::testing::TestWithParam<TEndsRun> {};

TEST_P(SlotSequenceEndsTest, EditsAtBlockEndsKeepIndexesAndSlotsInStep) {
  const TEndsRun run = GetParam();
  CSlotSequence seq;
  std::vector<uint32_t> model(run.start);
  std::iota(model.begin(), model.end(), 0u);
  seq.Assign(model);
  uint32_t nextSlot = run.start;
  std::vector<uint32_t> spare;
  std::mt19937 rng(run.seed);
  const auto pick = [&](uint32_t bound) {
    return bound == 0 ? 0u : std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng);
  };
  // An index below bound, mostly at an end or beside a block length.
  const auto place = [&](uint32_t bound) -> uint32_t {
    if (bound == 0) return 0;
    const uint32_t lengths[] = {512, 1024};
    uint32_t at = 0;
    switch (pick(6)) {
      case 0:
        at = pick(2);
        break;
      case 1:
        at = bound - 1 - std::min(bound - 1, pick(2));
        break;
      case 2:
      case 3: {
        const uint32_t length = lengths[pick(2)];
        at = (pick(bound / length + 1) * length + pick(3)) - 1;
        break;
      }
      default:
        at = pick(bound);
    }
    return std::min(at, bound - 1);
  };
  const auto newSlot = [&] {
    if (spare.empty()) return nextSlot++;
    const uint32_t slot = spare.back();
    spare.pop_back();
    return slot;
  };
  for (int e = 0; e < run.edits; ++e) {
    const uint32_t n = static_cast<uint32_t>(model.size());
    switch (pick(8)) {
      case 0:
      case 1: {  // in, at an end or anywhere
        const uint32_t slot = newSlot();
        const uint32_t at = pick(4) == 0 ? n : pick(3) == 0 ? 0 : place(n + 1);
        seq.Insert(at, slot);
        model.insert(model.begin() + at, slot);
        break;
      }
      case 2:
        if (n) {
          const uint32_t at = place(n);
          EXPECT_EQ(seq.EraseAt(at), model[at]);
          spare.push_back(model[at]);
          model.erase(model.begin() + at);
        }
        break;
      case 3:
        if (n) {
          const uint32_t at = place(n);
          seq.EraseSlot(model[at]);
          spare.push_back(model[at]);
          model.erase(model.begin() + at);
        }
        break;
      case 4:
      case 5:
        if (n) {  // between the ends most of the time
          const uint32_t kind = pick(3);
          const uint32_t from = kind == 0 ? n - 1 : kind == 1 ? 0 : place(n);
          const uint32_t to = kind == 0 ? 0 : kind == 1 ? n - 1 : place(n);
          seq.Move(from, to);
          const uint32_t slot = model[from];
          model.erase(model.begin() + from);
          model.insert(model.begin() + to, slot);
        }
        break;
      case 6:
        if (n) {
          const uint32_t at = place(n);
          const uint32_t counts[] = {1, 2, 511, 512, 513, 1024, 1500, pick(4000) + 1};
          const uint32_t count = std::min(n - at, counts[pick(8)]);
          std::vector<uint32_t> gone{99999999};  // kept: the run comes after it
          seq.EraseRange(at, count, &gone);
          ASSERT_EQ(gone.size(), count + 1u);
          EXPECT_TRUE(std::equal(gone.begin() + 1, gone.end(), model.begin() + at));
          spare.insert(spare.end(), model.begin() + at, model.begin() + at + count);
          model.erase(model.begin() + at, model.begin() + at + count);
        }
        break;
      case 7:
        if (n) {  // a slot replaced by one not held
          const uint32_t at = place(n);
          const uint32_t slot = newSlot();
          seq.Replace(at, slot);
          spare.push_back(model[at]);
          model[at] = slot;
        }
        break;
    }
    if (e % 61 == 0) ExpectSame(seq, model, nextSlot);
  }
  ExpectSame(seq, model, nextSlot);
}

INSTANTIATE_TEST_SUITE_P(Runs, SlotSequenceEndsTest,
                         ::testing::Values(TEndsRun{"Short", 3, 3000, 5},
                                           TEndsRun{"OneBlock", 700, 3000, 6},
                                           TEndsRun{"SeveralBlocks", 6000, 5000, 7},
                                           TEndsRun{"ManyBlocks", 30000, 4000, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// The patterns of a large delete and its undo: every first one out, then
// every one back at the front.
TEST(SlotSequenceTest, FrontRunsOutAndBackInKeepTheOrder) {
  constexpr uint32_t kCount = 20000;
  CSlotSequence seq;
  std::vector<uint32_t> model(kCount);
  std::iota(model.begin(), model.end(), 0u);
  seq.Assign(model);
  std::vector<uint32_t> gone;
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(seq.IndexOf(i), 0u);
    gone.push_back(seq.EraseAt(0));
  }
  EXPECT_TRUE(seq.Empty());
  for (uint32_t i = kCount; i-- > 0;) {
    seq.Insert(0, gone[i]);
    ASSERT_EQ(seq.IndexOf(gone[i]), 0u);
  }
  ExpectSame(seq, model, kCount);
}

TEST(SlotSequenceTest, ClearAndAssignForgetEverySlot) {
  CSlotSequence seq;
  const std::vector<uint32_t> first{5, 1, 9, 3};
  seq.Assign(first);
  ExpectSame(seq, first, 10);
  const std::vector<uint32_t> second{2, 9};
  seq.Assign(second);
  ExpectSame(seq, second, 10);
  seq.Clear();
  ExpectSame(seq, {}, 10);
  seq.Append(7);
  ExpectSame(seq, {7}, 10);
}

}  // namespace
