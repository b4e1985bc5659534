#include "velumo/foundation/catalogue/catalogue_table.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/avvix/format_checked.h"
#include "platform/avvix/msg_set.h"

namespace velumo::catalogue {
namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t from = 0;
  for (;;) {
    std::size_t tab = line.find('\t', from);
    cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (tab == std::string::npos) return cells;
    from = tab + 1;
  }
}

std::string Escape(const std::u16string& text) {
  std::string out;
  for (char c : Avvix::Utf16ToUtf8(text)) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

bool ValidArgs(const std::string& args) {
  if (args.empty()) return true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool kind = args[i] == 'i' || args[i] == 'u' || args[i] == 'f' || args[i] == 's';
    if (i % 2 == 0 ? !kind : args[i] != ',') return false;
  }
  return args.size() % 2 == 1;
}

bool ValidSet(const std::string& set) {
  if (set == "main" || set == "cmd") return true;
  if (set.rfind("cmd:", 0) != 0 || set.size() == 4 || set.size() > 14) return false;
  return std::all_of(set.begin() + 4, set.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ValidLanguage(const std::string& code) {
  return code.size() >= 2 && code.size() <= 8 && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// Command names are matched without regard to case by the command line.
std::u16string Fold(std::u16string s) {
  for (char16_t& c : s)
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
  return s;
}

bool IsCommandDefinition(const Row& row) {
  return row.set == "cmd" && row.id >= 1000;
}

std::u16string CommandName(const std::u16string& text) {
  return text.substr(0, text.find(u';'));
}

std::string TypeOfKind(char kind) {
  switch (kind) {
    case 'i':
      return "int";
    case 'u':
      return "unsigned";
    case 'f':
      return "double";
    default:
      return "Text";
  }
}

std::string RefType(const Row& row) {
  std::string t = row.set == "main" ? "MsgRef<" : "CmdMsgRef<";
  for (std::size_t i = 0; i < row.args.size(); i += 2) {
    if (i) t += ", ";
    t += TypeOfKind(row.args[i]);
  }
  return t + ">";
}

bool WriteIfChanged(const std::filesystem::path& path, const std::string& text,
                    std::string& error) {
  std::ifstream old(path, std::ios::binary);
  if (old) {
    std::string have((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    if (have == text) return true;
  }
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

bool ParseTable(const std::string& tsv, Table& table, std::string& error) {
  table = {};
  std::istringstream in(tsv);
  std::string line;
  std::size_t lineNo = 0;
  std::vector<std::string> header;
  std::set<std::pair<std::string, std::uint32_t>> seen;
  auto fail = [&](const std::string& why) {
    error = "messages.tsv:" + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells = SplitTabs(line);
    if (header.empty()) {
      header = cells;
      if (header.size() < 5 || header[0] != "set" || header[1] != "id" || header[2] != "args" ||
          header.back() != "note")
        return fail("the header must be: set, id, args, language codes..., note");
      for (std::size_t c = 3; c + 1 < header.size(); ++c) {
        if (!ValidLanguage(header[c])) return fail("bad language code '" + header[c] + "'");
        table.languages.push_back(header[c]);
      }
      continue;
    }
    if (cells.size() != header.size()) return fail("wrong number of cells");
    Row row;
    row.line = lineNo;
    row.set = cells[0];
    if (!ValidSet(row.set)) return fail("bad set '" + row.set + "'");
    if (cells[1].empty() || cells[1].size() > 10 ||
        !std::all_of(cells[1].begin(), cells[1].end(),
                     [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoull(cells[1]) > 0xFFFFFFFFull)
      return fail("bad id '" + cells[1] + "'");
    row.id = std::uint32_t(std::stoull(cells[1]));
    if (cells[2].empty()) return fail("empty args cell");
    row.args = cells[2] == "-" ? "" : cells[2];
    if (!ValidArgs(row.args)) return fail("bad args '" + cells[2] + "'");
    if (!seen.insert({row.set, row.id}).second)
      return fail("row " + row.set + " " + cells[1] + " repeats");
    for (std::size_t c = 3; c + 1 < cells.size(); ++c) {
      const std::string& code = header[c];
      if (cells[c].empty()) return fail(code + " text of " + cells[1] + " is empty");
      const std::string where = code + " text of " + cells[1];
      std::u16string raw, text;
      if (!Avvix::Utf8ToUtf16(cells[c], raw)) return fail(where + ": bad UTF-8");
      if (!Avvix::UnescapeMsgText(raw, text)) return fail(where + ": bad escape");
      if (text.size() > Avvix::kMaxMsgText) return fail(where + " is longer than 2047 characters");
      Avvix::ParsedFormat parsed = Avvix::ParseFormat(text);
      if (parsed.badOffset)
        return fail(where + ": conversion not allowed at " + std::to_string(*parsed.badOffset));
      std::string sig = Avvix::KindSignature(parsed.conversions);
      if (sig != row.args)
        return fail(where + " has conversions '" + sig + "', args say '" + row.args + "'");
      row.texts.push_back(std::move(text));
    }
    table.rows.push_back(std::move(row));
  }
  if (header.empty()) return fail("no header");
  for (std::size_t l = 0; l < table.languages.size(); ++l) {
    std::set<std::u16string> names;
    for (const Row& row : table.rows) {
      if (!IsCommandDefinition(row)) continue;
      lineNo = row.line;
      std::u16string name = CommandName(row.texts[l]);
      if (name.empty() || name.find_first_of(u" \t\r\n") != std::u16string::npos)
        return fail(table.languages[l] + " command name of " + std::to_string(row.id) +
                    " is not one word");
      if (!names.insert(Fold(name)).second)
        return fail(table.languages[l] + " command name of " + std::to_string(row.id) + " repeats");
    }
  }
  std::stable_sort(table.rows.begin(), table.rows.end(), [](const Row& a, const Row& b) {
    return a.set != b.set ? a.set < b.set : a.id < b.id;
  });
  return true;
}

namespace {

std::string FileHead(const Table& table, std::size_t language, const char* what) {
  return "#avvix 1\n; Velumo, language " + table.languages[language] + ", " + what +
         ". Generated from messages.tsv: do not edit.\n";
}

// The rows of one set as "id=text" lines.
void AppendRows(std::string& out, const Table& table, std::size_t language,
                const std::string& set) {
  for (const Row& row : table.rows)
    if (row.set == set) out += std::to_string(row.id) + "=" + Escape(row.texts[language]) + "\n";
}

}  // namespace

std::string MainFileText(const Table& table, std::size_t language) {
  std::string out = FileHead(table, language, "set main");
  AppendRows(out, table, language, "main");
  return out;
}

std::string CmdFileText(const Table& table, std::size_t language) {
  std::string out = FileHead(table, language, "command tables");
  AppendRows(out, table, language, "cmd");
  std::string section;
  for (const Row& row : table.rows) {
    if (row.set.rfind("cmd:", 0) != 0 || row.set == section) continue;
    section = row.set;
    out += '[';
    out.append(section, 4);
    out += "]\n";
    AppendRows(out, table, language, section);
  }
  return out;
}

std::string IdsHeaderText(const Table& table) {
  std::string out =
      "#pragma once\n// Generated by msgcat from messages.tsv: do not edit.\n"
      "#include \"velumo/foundation/msg_ref.h\"\n\n";
  auto ids = [&](const std::string& set, bool plainOnly) {
    std::string list;
    for (const Row& row : table.rows)
      if (row.set == set && (!plainOnly || row.args.empty()))
        list += (list.empty() ? "" : ", ") + std::to_string(row.id) + "u";
    return list.empty() ? std::string("0xFFFFFFFFu") : list;
  };
  auto constants = [&](const std::string& set) {
    for (const Row& row : table.rows)
      if (row.set == set)
        out += "inline constexpr " + RefType(row) + " m" + std::to_string(row.id) +
               "{kCatalogueRow, " + std::to_string(row.id) + "u};\n";
    out += "inline constexpr std::uint32_t kAllIds[] = {" + ids(set, false) + "};\n";
  };
  out += "namespace velumo::msg {\n";
  constants("main");
  out += "inline constexpr std::uint32_t kPlainIds[] = {" + ids("main", true) + "};\n";
  out += "}  // namespace velumo::msg\n\nnamespace velumo::cmd {\n";
  constants("cmd");
  out += "}  // namespace velumo::cmd\n";
  return out;
}

bool WriteCatalogue(const Table& table, const std::filesystem::path& support,
                    const std::filesystem::path& header, std::string& error) {
  for (std::size_t l = 0; l < table.languages.size(); ++l) {
    const std::string& code = table.languages[l];
    if (!WriteIfChanged(support / ("Velumo." + code), MainFileText(table, l), error) ||
        !WriteIfChanged(support / "Support" / "Cmds" / ("CMDTABLES." + code), CmdFileText(table, l),
                        error))
      return false;
  }
  return WriteIfChanged(header, IdsHeaderText(table), error);
}

}  // namespace velumo::catalogue
