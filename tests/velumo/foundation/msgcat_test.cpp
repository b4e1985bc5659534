/*
 * Checks the parser of the message table and the texts generated from it. ParseTable turns
 * tab-separated rows into a Table or refuses them with a reason. From a good table come a main
 * file and a command file for a language, picked by its position in the header row, and a C++
 * header whose constants carry the argument types.
 */
#include <gtest/gtest.h>

#include "velumo/foundation/catalogue/catalogue_table.h"

namespace velumo::catalogue {
namespace {

const std::string kHeader = "set\tid\targs\tITA\tENG\tnote\n";

TEST(Msgcat, SmallTableGivesTheExpectedFiles) {
  Table t;
  std::string error;
  // The rows are out of order on purpose of the check below: 5502 stands before 110 but comes
  // after it in the command file, and the set cmd:5502 becomes the section [5502].
  ASSERT_TRUE(ParseTable(
      kHeader + "main\t4453\ti,s,i\t%ld: %s (%ld immagini)\t%ld: %s (%ld images)\tn\n"
                "main\t7100\t-\t&File\\tx\t&File\\\\y\tn\n"
                "cmd\t5502\t-\tLINEA;L;;;*CMDTABLES.ITA:5502\tLINE;L;;;*CMDTABLES.ENG:5502\tn\n"
                "cmd:5502\t10\t-\tPrimo punto:\tFirst point:\tn\n"
                "cmd\t110\t-\tComando:\tCommand:\tn\n",
      t, error))
      << error;
  EXPECT_EQ(t.languages, (std::vector<std::string>{"ITA", "ENG"}));
  EXPECT_EQ(MainFileText(t, 0),
            "#avvix 1\n; Velumo, language ITA, set main. Generated from messages.tsv: do not "
            "edit.\n4453=%ld: %s (%ld immagini)\n7100=&File\\tx\n");
  EXPECT_EQ(
      CmdFileText(t, 1),
      "#avvix 1\n; Velumo, language ENG, command tables. Generated from messages.tsv: do "
      "not edit.\n110=Command:\n5502=LINE;L;;;*CMDTABLES.ENG:5502\n[5502]\n10=First point:\n");
  std::string header = IdsHeaderText(t);
  // The args cell sets the template arguments: i,s,i gives int, Text, int, and a dash gives an
  // empty list.
  EXPECT_NE(header.find("inline constexpr MsgRef<int, Text, int> m4453{kCatalogueRow, 4453u};"),
            std::string::npos);
  EXPECT_NE(header.find("inline constexpr CmdMsgRef<> m110{kCatalogueRow, 110u};"),
            std::string::npos);
}

TEST(Msgcat, EachFaultIsRefusedNamingItsRow) {
  struct Case {
    const char* rows;
    const char* reason;
  };
  // One character more than the 2047 that a text may have.
  const std::string longText(2048, 'x');
  const std::string longRow = "main\t1\t-\t" + longText + "\tok\tn\n";
  // Both languages are checked against args, so a fault in one is enough. Command names must be
  // single words and are compared without regard to case: LINEA and linea clash even though their
  // English names differ.
  const Case cases[] = {
      {"main\t1\ti\ttesto %s\ttext %ld\tn\n", "has conversions 's', args say 'i'"},
      {"main\t1\ti,i\t%ld\t%ld %ld\tn\n", "has conversions 'i', args say 'i,i'"},
      {"main\t1\t-\tvalore %ld\tvalue\tn\n", "args say ''"},
      {"main\t1\ti\t%n\t%d\tn\n", "conversion not allowed"},
      {"main\t1\ti\t%*d\t%d\tn\n", "conversion not allowed"},
      {"main\t1\ts\t%1$s\t%s\tn\n", "conversion not allowed"},
      {"main\t1\t-\t\ttext\tn\n", "is empty"},
      {"main\t1\t-\ta\tb\tn\nmain\t1\t-\tc\td\tn\n", "repeats"},
      {"cmd\t5000\t-\tDUE PAROLE\tONE\tn\n", "not one word"},
      {"cmd\t5000\t-\tLINEA\tLINE\tn\ncmd\t5001\t-\tlinea\tPOLY\tn\n",
       "ITA command name of 5001 repeats"},
      {"main\t1\tx\ta\tb\tn\n", "bad args"},
      {"main\tx1\t-\ta\tb\tn\n", "bad id"},
      {"other\t1\t-\ta\tb\tn\n", "bad set"},
      {"main\t1\t-\ta\tn\n", "wrong number of cells"},
      {"main\t1\t-\tbad \\q\tb\tn\n", "bad escape"},
  };
  for (const Case& c : cases) {
    Table t;
    std::string error;
    EXPECT_FALSE(ParseTable(kHeader + c.rows, t, error)) << c.rows;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.rows << " -> " << error;
    // The reason alone is not enough: the error must also name the table file, so that the row can
    // be found.
    EXPECT_NE(error.find("messages.tsv:"), std::string::npos) << error;
  }
  Table t;
  std::string error;
  EXPECT_FALSE(ParseTable(kHeader + longRow, t, error));
  EXPECT_NE(error.find("longer than 2047"), std::string::npos) << error;
}

}  // namespace
}  // namespace velumo::catalogue
