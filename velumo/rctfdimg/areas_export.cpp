#include "velumo/rctfdimg/areas_export.h"

#include <xlsxwriter.h>

#include <QDesktopServices>
#include <QUrl>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "velumo/rctfdimg/areas_table.h"

namespace velumo {

namespace {

// Column widths of the grid in pixels; the document's follow them.
constexpr int kColumnPixels[TAreasTable::kColumns] = {44, 80, 280, 90, 50, 90, 90, 110};
constexpr int kTwipsPerPixel = 15;

// RTF text of a cell: the markup characters escaped, characters beyond
// ASCII as Unicode escapes with '?' for readers without them.
std::string RtfText(const QString& text) {
  std::string out;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += ' ';
    } else {
      out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "?";
    }
  }
  return out;
}

}  // namespace

bool WriteAreasXlsx(const TAreasTable& table, const std::filesystem::path& file) {
  lxw_workbook* book = workbook_new(file.c_str());
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  bool ok = sheet != nullptr;
  lxw_format* bold = workbook_add_format(book);
  if (bold) format_set_bold(bold);
  // Number formats by heading and decimals, made when first needed.
  std::map<std::pair<bool, int>, lxw_format*> numberFormats;
  auto numberFormat = [&](bool heading, int decimals) {
    lxw_format*& format = numberFormats[{heading, decimals}];
    if (!format && (format = workbook_add_format(book))) {
      if (heading) format_set_bold(format);
      const std::string pattern = decimals > 0 ? "0." + std::string(decimals, '0') : "0";
      format_set_num_format(format, pattern.c_str());
    }
    return format;
  };
  for (int c = 0; ok && c < TAreasTable::kColumns; ++c)
    worksheet_set_column(sheet, c, c, kColumnPixels[c] / 7.0, nullptr);
  for (int r = 0; ok && r < table.RowCount(); ++r) {
    for (int c = 0; ok && c < TAreasTable::kColumns; ++c) {
      const QString cell = table.SpreadsheetCell(r, c);
      const bool heading = r < 2 || c == 0;
      // A number the table computed is a number cell holding its full
      // value, shown with the grid's decimals; anything else is a text.
      if (table.IsNumber(r, c)) {
        const qsizetype point = cell.indexOf(QLatin1Char('.'));
        const int decimals = point < 0 ? 0 : int(cell.size() - point - 1);
        ok = worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), table.Value(r, c),
                                    numberFormat(heading, decimals)) == LXW_NO_ERROR;
        continue;
      }
      const QByteArray text = cell.toUtf8();
      ok = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.constData(),
                                  heading ? bold : nullptr) == LXW_NO_ERROR;
    }
  }
  // Closing writes the file and frees the workbook either way.
  const bool closed = workbook_close(book) == LXW_NO_ERROR;
  return ok && closed;
}

bool WriteAreasRtf(const TAreasTable& table, const std::filesystem::path& file) {
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs18\n";
  for (int r = 0; r < table.RowCount(); ++r) {
    rtf += "\\trowd\\trgaph70";
    int right = 0;
    for (int c = 0; c < TAreasTable::kColumns; ++c) {
      right += kColumnPixels[c] * kTwipsPerPixel;
      rtf += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
             std::to_string(right);
    }
    rtf += "\n";
    for (int c = 0; c < TAreasTable::kColumns; ++c) {
      const bool heading = r < 2 || c == 0;
      rtf += "\\pard\\intbl";
      rtf += c == 2 ? "\\ql " : "\\qc ";
      if (heading) rtf += "\\b ";
      rtf += RtfText(TAreasTable::PlainCell(table.Cell(r, c)));
      if (heading) rtf += "\\b0";
      rtf += "\\cell\n";
    }
    rtf += "\\row\n";
  }
  rtf += "}\n";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << rtf;
  out.close();
  return bool(out);
}

}  // namespace velumo
