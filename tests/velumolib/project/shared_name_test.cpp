// The shared line style name of vector records against a plain string per
// record: the same texts read back whatever the order of changes, and
// records of one name hold one copy.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "velumolib/project/vector_record.h"

namespace VelumoLib {
namespace {

TEST(SharedNameTest, ReadsBackWhatAPlainStringPerRecordWouldHold) {
  // The list holds names that differ in case alone, a long one, letters outside ASCII and one with
  // a zero character inside. The explicit length 3 matters there: read as a zero-terminated
  // string, the name would end after "A".
  const std::vector<std::u16string> names = {u"CONTINUOUS",
                                             u"DASHED",
                                             u"dashed",
                                             u"",
                                             u"DASHDOT",
                                             std::u16string(127, u'X'),
                                             u"\u00e0\u00e8\u00ec",
                                             std::u16string(u"A\0B", 3)};
  std::vector<TSharedName> shared(50);
  // The model starts with the name a new TSharedName reads back.
  std::vector<std::u16string> model(50, u"CONTINUOUS");
  // The fixed seed repeats the same steps on each run, so a reported step can be reproduced.
  std::mt19937 random(7);
  for (int step = 0; step < 5000; ++step) {
    const std::size_t at = random() % shared.size();
    switch (random() % 3) {
      case 0: {
        const std::u16string& name = names[random() % names.size()];
        shared[at].Set(name);
        model[at] = name;
        break;
      }
      case 1: {
        // The source can be the target itself, so self-assignment is covered too.
        const std::size_t from = random() % shared.size();
        shared[at] = shared[from];
        model[at] = model[from];
        break;
      }
      default: {
        const std::size_t other = random() % shared.size();
        EXPECT_EQ(shared[at] == shared[other], model[at] == model[other]);
        break;
      }
    }
    // Each step checks just the record it picked. The loop after the steps compares all 50, which
    // would show a change that leaked into another record.
    ASSERT_EQ(shared[at].Get(), model[at]) << "step " << step;
  }
  for (std::size_t i = 0; i < shared.size(); ++i)
    EXPECT_EQ(shared[i], std::u16string_view(model[i]));
}

TEST(SharedNameTest, RecordsOfOneNameHoldOneCopyAndANewOneIsContinuous) {
  TSharedName a, b, c;
  EXPECT_EQ(a.Get(), u"CONTINUOUS");
  EXPECT_EQ(&a.Get(), &b.Get());
  a.Set(u"DASHED");
  // Joined at run time, this text lies in a different buffer from the literal, so sharing must go
  // by content.
  c.Set(std::u16string(u"DASH") + u"ED");
  EXPECT_EQ(&a.Get(), &c.Get());
  EXPECT_NE(&a.Get(), &b.Get());
  b = std::u16string_view(u"dashed");
  EXPECT_EQ(b.Get(), u"dashed") << "names differing in case are kept apart";
  EXPECT_FALSE(a == b);
}

TEST(SharedNameTest, ThreadsSettingNamesAtOnceShareTheirCopies) {
  constexpr int kThreads = 4;
  std::vector<const std::u16string*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &seen] {
      TSharedName n;
      for (int i = 0; i < 1000; ++i) n.Set(i % 2 ? u"HIDDEN" : u"CENTER");
      // Each thread writes its own element, so no lock is needed. The name object ends with its
      // thread, yet its text is read after the join, so a copy must outlive the last record using
      // it.
      seen[t] = &n.Get();
    });
  for (std::thread& t : threads) t.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  // The last round has i = 999, which is odd, and so sets HIDDEN.
  EXPECT_EQ(*seen[0], u"HIDDEN");
}

}  // namespace
}  // namespace VelumoLib
