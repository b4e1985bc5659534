// msgcat <messages.tsv> <support folder> <MsgIds.h>
// Checks the message table and writes the message files of every language
// and the typed ids header; any fault stops the build naming its row.
#include <fstream>
#include <iostream>
#include <iterator>

#include "velumo/foundation/catalogue/catalogue_table.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: msgcat <messages.tsv> <support folder> <MsgIds.h>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "msgcat: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string tsv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  velumo::catalogue::Table table;
  std::string error;
  if (!velumo::catalogue::ParseTable(tsv, table, error) ||
      !velumo::catalogue::WriteCatalogue(table, argv[2], argv[3], error)) {
    std::cerr << "msgcat: " << error << "\n";
    return 1;
  }
  return 0;
}
