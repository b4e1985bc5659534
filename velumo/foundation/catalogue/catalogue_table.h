#pragma once
// The message table messages.tsv and the files made from it: one main
// message file and one command table per language, and the typed ids header.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velumo::catalogue {

struct Row {
  std::string set;  // "main", "cmd" or "cmd:R"
  std::uint32_t id = 0;
  std::string args;                   // "" for none, else "i,s,i"
  std::vector<std::u16string> texts;  // unescaped, one per language
  std::size_t line = 0;
};

struct Table {
  std::vector<std::string> languages;  // codes, in column order
  std::vector<Row> rows;
};

// Parses and checks the whole table. On a refusal answers false and error
// names the line and the reason.
bool ParseTable(const std::string& tsv, Table& table, std::string& error);

// The file texts for one language.
std::string MainFileText(const Table& table, std::size_t language);
std::string CmdFileText(const Table& table, std::size_t language);
std::string IdsHeaderText(const Table& table);

// Writes <support>/Velumo.<code>, <support>/Support/Cmds/CMDTABLES.<code> and the
// header; files whose content is unchanged are left alone.
bool WriteCatalogue(const Table& table, const std::filesystem::path& support,
                    const std::filesystem::path& header, std::string& error);

}  // namespace velumo::catalogue
