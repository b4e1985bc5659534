#include "velumolib/project/code_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "index_slots.h"
#include "platform/lintra/wide_text.h"

namespace VelumoLib {
namespace {

// The codes by slot, as a vector set keeps them in its records.
struct TCodes {
  std::vector<std::u16string> bySlot;
  static std::u16string_view Of(const void* self, uint32_t slot) {
    return static_cast<const TCodes*>(self)->bySlot[slot];
  }
};

TEST(CodeIndex, CaseVariantsShareOneGroupUntilTheLastGoes) {
  TCodes codes;
  codes.bySlot = {u"Sill", u"SILL", u"sill", u"Straße", u"STRASSE", u"\u212A1", u"k1", u""};
  CodeIndex index(&TCodes::Of, &codes);
  for (uint32_t s = 0; s < codes.bySlot.size(); ++s) index.Add(codes.bySlot[s], s);
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(SlotsOf(index, u"sILL"), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(SlotsOf(index, u"strasse"), (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(SlotsOf(index, u"K1"), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(SlotsOf(index, u""), (std::vector<uint32_t>{7}));
  EXPECT_TRUE(SlotsOf(index, u"Sil").empty());
  index.Remove(u"Sill", 0);  // the first goes: another takes its place
  EXPECT_EQ(SlotsOf(index, u"sill"), (std::vector<uint32_t>{1, 2}));
  index.Remove(u"Sill", 3);    // not one of its slots: nothing changes
  index.Remove(u"Jamb", 1);    // a code not held
  index.Remove(u"Straße", 1);  // another code's slot
  EXPECT_EQ(SlotsOf(index, u"sill"), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(SlotsOf(index, u"STRASSE"), (std::vector<uint32_t>{3, 4}));
  index.Remove(u"sill", 2);
  index.Remove(u"SILL", 1);
  EXPECT_TRUE(SlotsOf(index, u"sill").empty());
  EXPECT_EQ(index.size(), 3u);
  index.Clear();
  EXPECT_TRUE(SlotsOf(index, u"k1").empty());
  EXPECT_EQ(index.size(), 0u);
  index.Add(codes.bySlot[6], 6);  // usable again after a clear
  EXPECT_EQ(SlotsOf(index, u"\u212A1"), (std::vector<uint32_t>{6}));
}

// Random additions, removals and code changes against a multimap of the
// folded codes: codes from a small pool of case variants (ASCII and not,
// some folding to ASCII) and a large one of numbered codes, so that groups
// form and dissolve, the table grows and probe runs are cut in the middle.
struct TRandomRun {
  const char* name;
  uint32_t numbered;  // numbered codes beside the pool
  size_t reserve;
  uint32_t seed;
};

class CodeIndexRandomTest : public ::testing::TestWithParam<TRandomRun> {};

TEST_P(CodeIndexRandomTest, AgreesWithAMultimapOfFoldedCodes) {
  const TRandomRun run = GetParam();
  const std::vector<std::u16string> pool{u"V1",
                                         u"v1",
                                         u"Sill",
                                         u"SILL",
                                         u"ß",
                                         u"SS",
                                         u"ss",
                                         u"\u212A",
                                         u"K",
                                         u"\u017Fill",
                                         u"É9",
                                         u"é9",
                                         u"\u0001",
                                         u"",
                                         u"Straße",
                                         u"STRASSE",
                                         u"ΣΊΣΥΦΟΣ",
                                         u"σίσυφος",
                                         std::u16string(63, u'q'),
                                         std::u16string(63, u'Q')};
  std::mt19937 random(run.seed);
  auto pickCode = [&] {
    if (run.numbered == 0 || random() % 2) return pool[random() % pool.size()];
    std::u16string code = random() % 2 ? u"V" : u"v";
    for (char c : std::to_string(random() % run.numbered)) code.push_back(char16_t(c));
    return code;
  };
  TCodes codes;
  CodeIndex index(&TCodes::Of, &codes);
  if (run.reserve) index.Reserve(run.reserve);
  std::map<std::u16string, std::set<uint32_t>> model;  // by folded code
  std::vector<uint32_t> held, spare;
  for (int step = 0; step < 30000; ++step) {
    const uint32_t op = random() % 8;
    if (op < 4 || held.empty()) {
      uint32_t slot;
      if (!spare.empty() && random() % 2) {
        slot = spare.back();
        spare.pop_back();
      } else {
        slot = static_cast<uint32_t>(codes.bySlot.size());
        codes.bySlot.emplace_back();
      }
      codes.bySlot[slot] = pickCode();
      index.Add(codes.bySlot[slot], slot);
      model[Lintra::FoldCase(codes.bySlot[slot])].insert(slot);
      held.push_back(slot);
    } else {
      const size_t at = random() % held.size();
      const uint32_t slot = held[at];
      std::u16string& code = codes.bySlot[slot];
      index.Remove(code, slot);
      model[Lintra::FoldCase(code)].erase(slot);
      if (op < 6) {  // gone
        held[at] = held.back();
        held.pop_back();
        spare.push_back(slot);
      } else {  // a new code for the same slot
        code = pickCode();
        index.Add(code, slot);
        model[Lintra::FoldCase(code)].insert(slot);
      }
    }
    if (step % 499 == 0 || step == 29999) {
      size_t distinct = 0;
      for (const auto& [folded, slots] : model) {
        ASSERT_EQ(SlotsOf(index, folded), std::vector<uint32_t>(slots.begin(), slots.end()))
            << "step " << step;
        distinct += !slots.empty();
      }
      ASSERT_EQ(index.size(), distinct) << "step " << step;
      for (const std::u16string& code : pool)
        ASSERT_EQ(SlotsOf(index, code).size(), model[Lintra::FoldCase(code)].size());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, CodeIndexRandomTest,
                         ::testing::Values(TRandomRun{"PoolOnly", 0, 0, 11},
                                           TRandomRun{"ManyCodes", 8000, 0, 12},
                                           TRandomRun{"ManyCodesReserved", 8000, 20000, 13},
                                           TRandomRun{"FewNumbered", 50, 0, 14}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace VelumoLib
