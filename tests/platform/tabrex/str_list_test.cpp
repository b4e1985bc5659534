/*
 * Checks that a string list splits text files of several encodings and line ends into UTF-16
 * lines, and how it answers bad input. The fixture gives a test its own temporary folder; the
 * loading test writes raw bytes there, loads them and compares the strings read back one by one.
 */
#include "platform/tabrex/str_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tabrex.h"

namespace {

using ListRef = Fondix::StdRef<Tabrex::IStrList>;

std::vector<std::u16string> Lines(Tabrex::IStrList* list) {
  std::vector<std::u16string> out;
  for (unsigned i = 0; i < list->Count(); ++i) out.emplace_back(list->StringAt(i));
  return out;
}

class StrListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps the folders of this fixture's tests apart within one run.
    dir_ = std::filesystem::temp_directory_path() /
           ("tabrex_str_list_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::u16string Write(const std::string& bytes) {
    auto path = dir_ / "lines.txt";
    // Binary mode keeps CR and LF bytes as given. The temporary stream closes at the end of this
    // statement, so the bytes are written out before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.u16string();
  }
  std::filesystem::path dir_;
};

TEST_F(StrListFile, LoadsLinesOfEveryEncodingAndLineEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
  };
  // Cases with zero bytes pass their length, 10, because a plain literal would end at the first
  // zero. In the Windows-1252 case E9 is followed by ';', which is not valid UTF-8.
  const Case cases[] = {
      {"empty file", "", {}},
      {"LF, last line without end", "a\nb", {u"a", u"b"}},
      {"CR LF and CR", "a\r\nb\rc\r\n", {u"a", u"b", u"c"}},
      {"empty lines count", "a\n\n\nb\n", {u"a", u"", u"", u"b"}},
      {"UTF-8", "caf\xC3\xA9;\xE2\x82\xAC\n", {u"café;€"}},
      {"UTF-8 with mark", "\xEF\xBB\xBFz\n", {u"z"}},
      {"Windows-1252", "caf\xE9;\x80\n", {u"café;€"}},
      {"UTF-16 LE with mark", std::string("\xFF\xFEh\0i\0\n\0j\0", 10), {u"hi", u"j"}},
      {"UTF-16 BE with mark", std::string("\xFE\xFF\0h\0\r\0\n\0k", 10), {u"h", u"k"}},
  };
  // One list serves all cases, so each load must also replace the lines of the case before.
  auto list = ListRef::Adopt(Tabrex::NewStrList());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(list->LoadFromFile(Write(c.bytes).c_str()), 0u);
    EXPECT_EQ(Lines(list.get()), c.lines);
  }
}

TEST_F(StrListFile, ErrorsLeaveAnEmptyList) {
  auto list = ListRef::Adopt(Tabrex::NewStrList());
  list->Append(u"old");
  EXPECT_EQ(list->LoadFromFile(nullptr), 10u);
  EXPECT_EQ(list->LoadFromFile((dir_ / "missing.txt").u16string().c_str()), 30u);
  EXPECT_EQ(list->Count(), 0u);
  // Starts non-null, so the check below proves that a failed GetAt clears it.
  const char16_t* text = u"x";
  EXPECT_EQ(list->GetAt(0, &text), 10u);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(list->StringAt(3), u"");
  list->Append(u"one");
  ASSERT_EQ(list->GetAt(0, &text), 0u);
  EXPECT_EQ(std::u16string(text), u"one");
}

}  // namespace
