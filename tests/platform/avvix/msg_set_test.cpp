/*
 * Writes small message files into a temporary folder, loads them into a message set and looks
 * texts up by number. Load takes the lines before the first section, LoadPart one named section,
 * and each replaces what the set held. Lookups answer 0 when found and 1 when absent, while a
 * malformed file answers 2 and leaves the set empty.
 */
#include "platform/avvix/msg_set.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/fondix/std_ref.h"
#include "support/temp_folder.h"

namespace Avvix {
namespace {

namespace fs = std::filesystem;

class MsgSetTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& text) { return temp_.Write("set.ITA", text); }
  velumo::testing::TempFolder temp_{"avvix"};
  // Refers into temp_, so it must stay declared after it: members are initialised in declaration
  // order.
  const fs::path& dir_ = temp_.Path();
  Fondix::StdRef<IMsgSet> set_ = Fondix::StdRef<IMsgSet>::Adopt(AllocMsgSet());
};

TEST_F(MsgSetTest, LoadsMainLinesAndOneSection) {
  fs::path p = Write(
      "#avvix 1\n; comment\n7100=&File\n4453=%ld: %s\\n\\tend \\\\\n[5502]\n10=Primo punto:\n"
      "[other]\n10=Altro\n");
  ASSERT_EQ(set_->Load(p), 0);
  std::u16string t;
  EXPECT_EQ(set_->GetMsgText(7100, t), 0);
  EXPECT_EQ(t, u"&File");
  EXPECT_EQ(set_->GetMsgText(4453, t), 0);
  EXPECT_EQ(t, u"%ld: %s\n\tend \\");
  // Number 10 stands only inside sections, which Load leaves out; hence the count of 2.
  EXPECT_EQ(set_->GetMsgText(10, t), 1);
  EXPECT_EQ(set_->Count(), 2u);

  ASSERT_EQ(set_->LoadPart(p, u"5502"), 0);
  EXPECT_EQ(set_->GetMsgText(10, t), 0);
  EXPECT_EQ(t, u"Primo punto:");
  EXPECT_EQ(set_->GetMsgText(7100, t), 1);
  EXPECT_EQ(set_->LoadPart(p, u"absent"), 1);
}

TEST_F(MsgSetTest, MalformedFilesLeaveTheSetEmpty) {
  const std::string longText(2048, 'x');
  const char* bad[] = {
      "7100=no header\n",
      "#avvix 1\n7100=a\n7100=b\n",
      "#avvix 1\nabc=a\n",
      "#avvix 1\n7100 no equals\n",
      "#avvix 1\n7100=bad \\q escape\n",
      "#avvix 1\n7100=bad utf8 \xC3\n",
      "#avvix 1\n[bad name]\n",
      "#avvix 1\n[s]\n[s]\n",
      "#avvix 1\n99999999999=a\n",
  };
  for (const char* text : bad) {
    // A good load first, so that the zero count below shows the failed load cleared the old text.
    ASSERT_EQ(set_->Load(Write("#avvix 1\n1=ok\n")), 0);
    EXPECT_EQ(set_->Load(Write(text)), 2) << text;
    EXPECT_EQ(set_->Count(), 0u) << text;
  }
  // 2048 characters are refused; one fewer, on the next line, is accepted.
  EXPECT_EQ(set_->Load(Write("#avvix 1\n1=" + longText + "\n")), 2);
  EXPECT_EQ(set_->Load(Write("#avvix 1\n1=" + longText.substr(1) + "\n")), 0);
  EXPECT_EQ(set_->Load(dir_ / "missing"), 1);
}

void Doubler(std::u16string_view text, std::u16string& out, std::size_t capacity, void*) {
  out = std::u16string(text) + std::u16string(text);
  // One place is kept for the terminator: with a capacity of 5, "abcabc" is cut to "abca".
  if (out.size() > capacity - 1) out.resize(capacity - 1);
}

TEST_F(MsgSetTest, VariableProcRunsOnEveryTextAndCapacityCuts) {
  ASSERT_EQ(set_->Load(Write("#avvix 1\n1=abc\n")), 0);
  set_->SetVarCallback(Doubler, nullptr);
  std::u16string t;
  set_->GetMsgText(1, t);
  EXPECT_EQ(t, u"abcabc");
  set_->GetRawText(1, t);
  EXPECT_EQ(t, u"abc");
  char16_t buf[5];
  EXPECT_EQ(set_->GetMsgText(1, buf, 5), 0);
  EXPECT_EQ(std::u16string(buf), u"abca");
  EXPECT_EQ(set_->GetMsgText(2, buf, 5), 1);
  // The previous call left "abca" here, so a missing number must empty the buffer itself.
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(set_->GetMsgText(1, nullptr, 5), 10);
}

}  // namespace
}  // namespace Avvix
