/*
 * Checks CListOrder, a sequence of slot numbers, against a plain std::vector that gets the same
 * edits. Both go to ExpectSame, which compares them by index, by slot and by a partial walk. While
 * the slots are exactly 0, 1, 2 and so on, the order reports itself as Counted, and the first
 * tests pin down which edits keep that state and which end it. The last test mixes random edits,
 * so that the order is compared over long histories. An edit must reach the order and its model
 * alike before they are compared.
 */
#include "platform/tabrex/list_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

using Tabrex::CListOrder;

std::vector<uint32_t> Iota(uint32_t n) {
  std::vector<uint32_t> v(n);
  std::iota(v.begin(), v.end(), 0u);
  return v;
}

// Each slot in the model must be below slotLimit, because held is indexed by slot. The slots below
// the limit that the model lacks must answer kNone, so a limit above the highest slot also tests
// numbers that were not handed out.
void ExpectSame(const CListOrder& order, const std::vector<uint32_t>& model, uint32_t slotLimit) {
  ASSERT_EQ(order.Size(), model.size());
  EXPECT_EQ(order.ToVector(), model);
  std::vector<bool> held(slotLimit, false);
  for (uint32_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(order.At(i), model[i]) << "index " << i;
    ASSERT_EQ(order.IndexOf(model[i]), i) << "slot " << model[i];
    held[model[i]] = true;
  }
  for (uint32_t s = 0; s < slotLimit; ++s) {
    if (!held[s]) {
      ASSERT_EQ(order.IndexOf(s), CListOrder::kNone) << "slot " << s;
    }
  }
  // Start the walk in the middle to test that it honours its start: with 7 elements it begins at
  // index 3 and must yield the last four. An empty model gives 0 and an empty walk.
  const uint32_t from = static_cast<uint32_t>(model.size() / 2);
  std::vector<uint32_t> walked;
  order.ForEachFrom(from, [&](uint32_t s) {
    walked.push_back(s);
    return true;
  });
  // Passing both end iterators makes std::equal compare the lengths too, so a walk that ends early
  // or runs on fails.
  EXPECT_TRUE(std::equal(walked.begin(), walked.end(), model.begin() + from, model.end()));
}

TEST(ListOrder, AppendsInSlotOrderStayCountedAndAnswerLikeASequence) {
  CListOrder order;
  for (uint32_t s = 0; s < 1000; ++s) order.Insert(s, s);
  EXPECT_TRUE(order.Counted());
  ExpectSame(order, Iota(1000), 1100);
  // Taking the end off keeps it counted, and hands the slots back in order.
  std::vector<uint32_t> gone;
  order.EraseRange(990, 10, &gone);
  EXPECT_TRUE(order.Counted());
  EXPECT_EQ(gone, std::vector<uint32_t>({990, 991, 992, 993, 994, 995, 996, 997, 998, 999}));
  ExpectSame(order, Iota(990), 1100);
  // An assigned order in slot order goes back to a count.
  order.Assign(Iota(7));
  EXPECT_TRUE(order.Counted());
  ExpectSame(order, Iota(7), 20);
}

// The first edit of each kind that a count cannot hold, from a counted
// order of 20, checked against a plain vector.
struct TFirstEdit {
  const char* name;
  // Must make the same change to the order and to the vector, since the test compares the two
  // afterwards.
  void (*edit)(CListOrder&, std::vector<uint32_t>&);
};

class ListOrderFirstEditTest : public ::testing::TestWithParam<TFirstEdit> {};

TEST_P(ListOrderFirstEditTest, LeavesTheCountWithTheSameOrder) {
  CListOrder order;
  for (uint32_t s = 0; s < 20; ++s) order.Insert(s, s);
  std::vector<uint32_t> model = Iota(20);
  GetParam().edit(order, model);
  EXPECT_FALSE(order.Counted());
  // The limit of 40 lies above 33, the highest slot the edits bring in, and also covers slots that
  // an edit took out.
  ExpectSame(order, model, 40);
}

INSTANTIATE_TEST_SUITE_P(Edits, ListOrderFirstEditTest,
                         ::testing::Values(
                             TFirstEdit{"InsertAtFront",
                                        [](CListOrder& o, std::vector<uint32_t>& m) {
                                          // Slot 20 is the next number in turn, but at the front
                                          // it breaks the rule that index equals slot.
                                          o.Insert(0, 20);
                                          m.insert(m.begin(), 20);
                                        }},
                             TFirstEdit{"AppendOfAnotherSlot",
                                        [](CListOrder& o, std::vector<uint32_t>& m) {
                                          // The position is the end, yet the slot is 33 where a
                                          // count could only go on with 20.
                                          o.Insert(20, 33);
                                          m.push_back(33);
                                        }},
                             TFirstEdit{"EraseInside",
                                        [](CListOrder& o, std::vector<uint32_t>& m) {
                                          std::vector<uint32_t> gone;
                                          // The arguments are a start and a length, so slots 3 to
                                          // 6 go; the vector's erase takes an open end, hence 7.
                                          o.EraseRange(3, 4, &gone);
                                          EXPECT_EQ(gone, std::vector<uint32_t>({3, 4, 5, 6}));
                                          m.erase(m.begin() + 3, m.begin() + 7);
                                        }},
                             TFirstEdit{"Replace",
                                        [](CListOrder& o, std::vector<uint32_t>& m) {
                                          // Slot 5 leaves the order here, so ExpectSame also
                                          // checks that its index is now kNone.
                                          o.Replace(5, 25);
                                          m[5] = 25;
                                        }},
                             TFirstEdit{"Move",
                                        [](CListOrder& o, std::vector<uint32_t>& m) {
                                          // The target index applies after the element is taken
                                          // out: slot 2 ends at index 17, between slots 17 and 18.
                                          o.Move(2, 17);
                                          const uint32_t s = m[2];
                                          m.erase(m.begin() + 2);
                                          m.insert(m.begin() + 17, s);
                                        }},
                             TFirstEdit{"AssignOutOfOrder",
                                        [](CListOrder& o, std::vector<uint32_t>& m) {
                                          std::reverse(m.begin(), m.end());
                                          o.Assign(m);
                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListOrder, RandomEditsAgreeWithAPlainVector) {
  // Fixed seeds repeat the same edits on each run, so a failure can be reproduced.
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    CListOrder order;
    std::vector<uint32_t> model;
    // Slots below next are either in the model or in spare, never in both, so an insert cannot
    // bring in a slot that the order already holds.
    std::vector<uint32_t> spare;
    uint32_t next = 0;
    for (int edit = 0; edit < 3000; ++edit) {
      const uint32_t n = static_cast<uint32_t>(model.size());
      // An empty order can only take an insert; the other kinds draw an index modulo n, which must
      // not be zero.
      const int kind = n == 0 ? 0 : static_cast<int>(rng() % 10);
      if (kind < 6) {
        // Mostly appends of new slots, now and then a reused one or one
        // inside.
        uint32_t slot = next;
        if (!spare.empty() && rng() % 4 == 0) {
          slot = spare.back();
          spare.pop_back();
        } else {
          ++next;
        }
        // The modulus is n + 1 because the end is a valid place to insert.
        const uint32_t at = rng() % 8 == 0 ? static_cast<uint32_t>(rng() % (n + 1)) : n;
        order.Insert(at, slot);
        model.insert(model.begin() + at, slot);
      } else if (kind < 8) {
        const uint32_t at = rng() % 3 == 0 ? static_cast<uint32_t>(rng() % n) : n - 1;
        // Cut to what is left after at: with n = 5 and at = 4 the count is 1, whatever was drawn.
        const uint32_t count = std::min<uint32_t>(n - at, 1 + rng() % 3);
        std::vector<uint32_t> gone;
        order.EraseRange(at, count, &gone);
        // Compare before the model erases, while it still holds the slots that should have been
        // handed back.
        ASSERT_TRUE(std::equal(gone.begin(), gone.end(), model.begin() + at));
        spare.insert(spare.end(), gone.begin(), gone.end());
        model.erase(model.begin() + at, model.begin() + at + count);
      } else if (kind == 8) {
        const uint32_t from = static_cast<uint32_t>(rng() % n),
                       to = static_cast<uint32_t>(rng() % n);
        order.Move(from, to);
        const uint32_t s = model[from];
        model.erase(model.begin() + from);
        model.insert(model.begin() + to, s);
      } else {
        order.Clear();
        spare.clear();
        // Numbering starts again at 0 after a clear, so the appends that follow can be in slot
        // order once more.
        next = 0;
        model.clear();
      }
      // The comparison goes through the whole order, so it runs on every 97th edit only. The limit
      // next + 1 adds a slot that was not used since the last clear.
      if (edit % 97 == 0) ExpectSame(order, model, next + 1);
    }
    ExpectSame(order, model, next + 1);
  }
}

}  // namespace
