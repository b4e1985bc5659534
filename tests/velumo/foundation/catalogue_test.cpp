// The generated message files, read as the program reads them, against the
// table they come from.
#include <fstream>
#include <iterator>
#include <set>

#include "platform/avvix/format_checked.h"
#include "platform/fondix/std_ref.h"
#include "platform/varix/ini_file.h"
#include "shell_fixture.h"
#include "velumo/foundation/catalogue/catalogue_table.h"
#include "velumo/foundation/messages.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;
using Fondix::StdRef;

// Opens the file in binary so that the parser sees its bytes unchanged. A parse error is only
// recorded, not fatal, so the caller still receives whatever was read.
catalogue::Table SourceTable() {
  std::ifstream in(testing::RepositoryRoot() / "velumo/foundation/catalogue/messages.tsv",
                   std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string tsv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  catalogue::Table table;
  std::string error;
  EXPECT_TRUE(catalogue::ParseTable(tsv, table, error)) << error;
  return table;
}

const fs::path kSupport = VELUMO_STAGED_SUPPORT_DIR;

TEST(Catalogue, EveryRowExistsInEveryLanguageWithItsArguments) {
  catalogue::Table table = SourceTable();
  // Without this an empty table would pass, since the loops below would have nothing to check.
  ASSERT_GE(table.languages.size(), 2u);
  for (const std::string& code : table.languages) {
    StdRef<Avvix::IMsgSet> main = StdRef<Avvix::IMsgSet>::Adopt(AllocMsgSet());
    StdRef<Avvix::IMsgSet> cmd = StdRef<Avvix::IMsgSet>::Adopt(AllocMsgSet());
    ASSERT_EQ(main->Load(kSupport / ("Velumo." + code)), 0) << code;
    ASSERT_EQ(cmd->Load(kSupport / "Support/Cmds" / ("CMDTABLES." + code)), 0) << code;
    // Made anew for each language: a command name must be unique within its language but may
    // return in another.
    std::set<std::u16string> names;
    for (const catalogue::Row& row : table.rows) {
      std::u16string text;
      int rc;
      if (row.set == "main") {
        rc = main->GetRawText(row.id, text);
      } else if (row.set == "cmd") {
        rc = cmd->GetRawText(row.id, text);
      } else {
        // Any set other than main and cmd names a section of the command file after a prefix of
        // four characters, which substr(4) drops. It is loaded alone into its own message set, so
        // its ids cannot be answered by another section.
        StdRef<Avvix::IMsgSet> part = StdRef<Avvix::IMsgSet>::Adopt(AllocMsgSet());
        std::string section = row.set.substr(4);
        ASSERT_EQ(part->LoadPart(kSupport / "Support/Cmds" / ("CMDTABLES." + code),
                                 std::u16string(section.begin(), section.end())),
                  0);
        rc = part->GetRawText(row.id, text);
      }
      ASSERT_EQ(rc, 0) << code << " " << row.set << " " << row.id;
      EXPECT_FALSE(text.empty()) << code << " " << row.id;
      Avvix::ParsedFormat parsed = Avvix::ParseFormat(text);
      EXPECT_FALSE(parsed.badOffset) << code << " " << row.id;
      // The conversions found in the translated text must match the argument column, or a typed
      // message would be formatted with the wrong arguments.
      EXPECT_EQ(Avvix::KindSignature(parsed.conversions), row.args) << code << " " << row.id;
      // From id 1000 on, the text up to the first semicolon is the command's name; with no
      // semicolon the whole text counts. The name must be one word, and a second use of it makes
      // insert return false.
      if (row.set == "cmd" && row.id >= 1000) {
        std::u16string name = text.substr(0, text.find(u';'));
        EXPECT_EQ(name.find(u' '), std::u16string::npos) << code << " " << row.id;
        EXPECT_TRUE(names.insert(name).second) << code << " " << row.id;
      }
    }
    std::u16string text;
    // Asked for by number and not through the table, so removing one of these rows from the table
    // still fails here.
    for (std::uint32_t id :
         {100u, 101u, 102u, 110u, 120u, 121u, 122u, 123u, 124u, 125u, 126u, 127u})
      EXPECT_EQ(cmd->GetRawText(id, text), 0) << code << " cmd " << id;
  }
}

TEST(Catalogue, EveryLanguageOfTheDefaultSettingsHasItsFiles) {
  Varix::TIniFile defaults(kSupport / "Zeffrom.ini");
  // A missing count reads as 0 and stops the test, instead of letting the loop run zero times and
  // pass.
  std::int32_t count = defaults.ReadInteger(u"StartUp", u"LanguageCount", 0);
  ASSERT_GE(count, 2);
  for (std::int32_t n = 1; n <= count; ++n) {
    std::string key = "Language" + std::to_string(n);
    std::u16string code =
        LanguageCode(defaults.ReadString(u"StartUp", std::u16string(key.begin(), key.end()), u""));
    // Checked before the code is narrowed to char and built into file names.
    ASSERT_TRUE(IsLanguageCode(code)) << n;
    std::string c(code.begin(), code.end());
    EXPECT_TRUE(fs::is_regular_file(kSupport / ("Velumo." + c))) << c;
    EXPECT_TRUE(fs::is_regular_file(kSupport / "Support/Cmds" / ("CMDTABLES." + c))) << c;
    EXPECT_TRUE(fs::is_regular_file(kSupport / "Support/Hatches" / ("PatRegistry." + c))) << c;
    std::string help = "Help/" + c + "/index.html";
    EXPECT_TRUE(fs::is_regular_file(kSupport / help)) << help;
  }
}

// The application-command table: 108 registration ids, each with a name.
TEST(Catalogue, EveryApplicationCommandHasAName) {
  // Both ends of a run are included, so {5000, 5016} gives 17 ids and {5018, 5018} one; 5017 and
  // 5601 are gaps.
  const std::pair<std::uint32_t, std::uint32_t> runs[] = {
      {5000, 5016}, {5018, 5018}, {5100, 5108}, {5200, 5206}, {5300, 5313},
      {5400, 5407}, {5500, 5514}, {5600, 5600}, {5602, 5622}, {5800, 5803},
      {5900, 5906}, {6000, 6001}, {1000, 1001}};
  std::size_t count = 0;
  for (auto [first, last] : runs)
    for (std::uint32_t id = first; id <= last; ++id, ++count)
      EXPECT_TRUE(detail::Contains(cmd::kAllIds, id)) << id;
  // Guards the list of runs itself: an id dropped from it by mistake would otherwise go unnoticed.
  EXPECT_EQ(count, 108u);
}

TEST(Catalogue, TypedIdsCarryTheSignaturesOfTheTable) {
  // Settled at compile time, so a row whose arguments change stops the build here.
  static_assert(std::is_same_v<decltype(msg::m4460), const MsgRef<int, int>>);
  static_assert(std::is_same_v<decltype(msg::m7100), const MsgRef<>>);
  static_assert(std::is_same_v<decltype(cmd::m121), const CmdMsgRef<int>>);
  EXPECT_EQ(msg::m7100.id(), 7100u);
  EXPECT_TRUE(msg::FromRange(15010, 1).valid());
  // The id is the base plus the offset: 15010 + 1.
  EXPECT_EQ(msg::FromRange(15010, 1).id(), 15011u);
  EXPECT_FALSE(msg::FromRange(15010, 9).valid()) << "no row";
  // 4459 + 1 is 4460, the message shown above to take two ints.
  EXPECT_FALSE(msg::FromRange(4459, 1).valid()) << "a row with arguments is not a plain text";
  // In 32 bits 0xFFFFFFF0 + 0x20 comes to 0x10, so the sum alone would look like a small ordinary
  // id.
  EXPECT_FALSE(msg::FromRange(0xFFFFFFF0u, 0x20).valid()) << "wraps around";
}

}  // namespace
}  // namespace velumo
