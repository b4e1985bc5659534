// The CSV reader over small texts: encodings, line ends, quotes, short and
// long rows, blank and header lines, numbers, separators and the limits.
#include "platform/colvex/csv_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace Colvex {
namespace {

// One row as the callback saw it: its line and, per field, "T:" text,
// "N:" number, "-" empty, "/" past the row's end or "?" not a number.
struct TRow {
  unsigned line;
  std::vector<std::string> fields;
  // Lets EXPECT_EQ compare whole vectors of rows, lines and fields together.
  bool operator==(const TRow&) const = default;
};

// Makes text comparable and printable as ASCII: other code units become their hex value in angle
// brackets, so U+00E0 gives "<00E0>" and a failure shows exactly which unit was read.
std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      // Room for the widest result: two brackets, four hex digits and the terminator.
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%04X>", unsigned(c));
      out += hex;
    }
  }
  return out;
}

struct TRecorder {
  std::vector<TRow> rows;
  // What the callback returns to the manager: non-zero goes on with the next row, 0 stops the
  // load.
  int answer = 1;
  // Static, so that it fits a plain function pointer; the recorder itself comes back through the
  // user pointer given to SetRowRdCallback.
  static int Callback(unsigned line, unsigned count, const CSVFIELDDATA* fields, void* user) {
    auto* self = static_cast<TRecorder*>(user);
    TRow row{line, {}};
    for (unsigned i = 0; i < count; ++i) {
      const CSVFIELDDATA& f = fields[i];
      // Tested before kFieldEmpty, since an absent field carries both flags; in the other order a
      // short row would be recorded as "-" instead of "/".
      if (f.Flags & kFieldAbsent) {
        EXPECT_TRUE(f.Flags & kFieldEmpty);
        row.fields.push_back("/");
      } else if (f.Flags & kFieldEmpty) {
        row.fields.push_back("-");
      } else if (f.Flags & kFieldNotNumber) {
        // A refused number is recorded by its flag alone, and its Number is not looked at.
        row.fields.push_back("?");
      } else if (f.Tag == 1) {
        // Tag 1 is the code column set up by CodeXY. The recorder relies on that tag to choose
        // between Text and Number, so new field definitions must keep to it.
        row.fields.push_back("T:" + Narrow(f.Text));
      } else {
        char text[64];
        // %g keeps six significant digits, so 12345.25 is recorded as "N:12345.2"; expected values
        // must be written in that rounded form.
        std::snprintf(text, sizeof text, "N:%g", f.Number);
        row.fields.push_back(text);
      }
    }
    self->rows.push_back(std::move(row));
    return self->answer;
  }
};

// Fields: code (text, tag 1), X and Y (numbers, tags 2 and 3).
void CodeXY(CColvexMgr& m) {
  // The order of the definitions is the order of the columns, and their number fixes the row's
  // width: with these three, "A,1" gets an absent third field and "A,1,2,3,4" loses its last two.
  m.ClearFieldDefs();
  m.AddFieldDef({kValueText, 1});
  m.AddFieldDef({kValueNumber, 2});
  m.AddFieldDef({kValueNumber, 3});
}

// Loads the bytes through a new manager and returns the recorded rows. Without an answer pointer
// it expects kCsvOk itself; a caller that passes one receives the result code and must check it.
std::vector<TRow> Read(const std::string& bytes, char16_t separator = u',', unsigned header = 0,
                       unsigned* answer = nullptr) {
  CColvexMgr m;
  m.SetSeparator(separator, true);
  m.SetHeaderLinesCount(header);
  CodeXY(m);
  TRecorder r;
  m.SetRowRdCallback(&TRecorder::Callback, &r);
  const unsigned a = m.LoadCSVBytes(bytes);
  if (answer) {
    *answer = a;
  } else {
    EXPECT_EQ(a, kCsvOk);
  }
  return r.rows;
}

TEST(CsvManagerTest, ANewManagerReadsCommasWithoutHeadersOrFields) {
  CColvexMgr m;
  EXPECT_EQ(m.GetSeparator(), u',');
  EXPECT_EQ(m.GetHeaderLinesCount(), 0u);
  EXPECT_TRUE(m.FieldDefs().empty());
}

TEST(CsvManagerTest, RowsOfSmallTexts) {
  using F = std::vector<std::string>;
  const struct {
    const char* name;
    // A std::string, not a char pointer: the UTF-16 texts contain zero bytes and are built with an
    // explicit length.
    std::string text;
    // Also bears on numbers: with a semicolon or a tab "1,5" reads as 1.5, while with a comma it
    // is two fields.
    char16_t separator;
    unsigned header;
    std::vector<TRow> rows;
  } cases[] = {
      {"plain LF",
       "A,1,2\nB,3,4\n",
       u',',
       0,
       {{1, F{"T:A", "N:1", "N:2"}}, {2, F{"T:B", "N:3", "N:4"}}}},
      {"CR LF and no last break",
       "A,1,2\r\nB,3,4",
       u',',
       0,
       {{1, F{"T:A", "N:1", "N:2"}}, {2, F{"T:B", "N:3", "N:4"}}}},
      {"CR alone",
       "A,1,2\rB,3,4\r",
       u',',
       0,
       {{1, F{"T:A", "N:1", "N:2"}}, {2, F{"T:B", "N:3", "N:4"}}}},
      {"header lines are physical lines",
       "Code,X,Y\n\nA,1,2\n",
       u',',
       2,
       {{3, F{"T:A", "N:1", "N:2"}}}},
      {"blank lines skipped", "\n  \nA,1,2\n\n", u',', 0, {{3, F{"T:A", "N:1", "N:2"}}}},
      {"short row flags the missing fields", "A,1\n", u',', 0, {{1, F{"T:A", "N:1", "/"}}}},
      {"an empty field is empty, not missing", "A,,2\n", u',', 0, {{1, F{"T:A", "-", "N:2"}}}},
      {"long row drops the extra fields", "A,1,2,3,4\n", u',', 0, {{1, F{"T:A", "N:1", "N:2"}}}},
      {"quotes hold separators and doubled quotes",
       "\"A,\"\"b\"\"\",1,2\n",
       u',',
       0,
       {{1, F{"T:A,\"b\"", "N:1", "N:2"}}}},
      {"a quoted field over two lines",
       "\"A\nB\",1,2\nC,3,4\n",
       u',',
       0,
       {{1, F{"T:A\nB", "N:1", "N:2"}}, {3, F{"T:C", "N:3", "N:4"}}}},
      {"blanks around numbers", "A, 1.5 ,\t-2e3\n", u',', 0, {{1, F{"T:A", "N:1.5", "N:-2000"}}}},
      {"leading plus", "A,+1,+.5\n", u',', 0, {{1, F{"T:A", "N:1", "N:0.5"}}}},
      {"not numbers",
       "A,1;5,abc\nB,nan,inf\nC,1e400,1,5\n",
       u',',
       0,
       {{1, F{"T:A", "?", "?"}}, {2, F{"T:B", "?", "?"}}, {3, F{"T:C", "?", "N:1"}}}},
      {"comma decimal and trailing text", "A,1,5x\n", u',', 0, {{1, F{"T:A", "N:1", "?"}}}},
      {"semicolons", "A;1;2\n", u';', 0, {{1, F{"T:A", "N:1", "N:2"}}}},
      {"wrong separator gives one field", "A;1;2\n", u',', 0, {{1, F{"T:A;1;2", "/", "/"}}}},
      {"semicolons with decimal commas",
       "A;1,5;-2,25\nB; 3,0 ;1.5\n",
       u';',
       0,
       {{1, F{"T:A", "N:1.5", "N:-2.25"}}, {2, F{"T:B", "N:3", "N:1.5"}}}},
      {"tabs with decimal commas", "A\t1,5\t2\n", u'\t', 0, {{1, F{"T:A", "N:1.5", "N:2"}}}},
      {"both marks in one field", "A;1.234,5;2\n", u';', 0, {{1, F{"T:A", "?", "N:2"}}}},
      {"a comma in a text stays", "A,1;1,5;2\n", u';', 0, {{1, F{"T:A,1", "N:1.5", "N:2"}}}},
      {"tabs keep empty fields", "A\t\t2\n", u'\t', 0, {{1, F{"T:A", "-", "N:2"}}}},
      {"runs of blanks are one separator",
       "  A   1 \t 2  \n",
       u' ',
       0,
       {{1, F{"T:A", "N:1", "N:2"}}}},
      {"pipes", "A|1|2\n", u'|', 0, {{1, F{"T:A", "N:1", "N:2"}}}},
      {"UTF-8 with its mark",
       "\xEF\xBB\xBF\xC3\xA0,1,2\n",
       u',',
       0,
       {{1, F{"T:<00E0>", "N:1", "N:2"}}}},
      {"UTF-8 without a mark", "\xE2\x82\xAC,1,2\n", u',', 0, {{1, F{"T:<20AC>", "N:1", "N:2"}}}},
      {"Windows-1252", "\xE0\x80,1,2\n", u',', 0, {{1, F{"T:<00E0><20AC>", "N:1", "N:2"}}}},
      {"UTF-16 LE with its mark",
       std::string("\xFF\xFE"
                   "A\0,\0"
                   "1\0,\0"
                   "2\0\r\0\n\0",
                   16),
       u',',
       0,
       {{1, F{"T:A", "N:1", "N:2"}}}},
      {"UTF-16 BE with its mark",
       std::string("\xFE\xFF\0A\0,\0"
                   "1\0,\0"
                   "2",
                   12),
       u',',
       0,
       {{1, F{"T:A", "N:1", "N:2"}}}},
      {"empty file", "", u',', 0, {}},
      {"headers only", "Code,X,Y\n", u',', 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.text, c.separator, c.header), c.rows);
  }
}

TEST(CsvManagerTest, BadLinesAreRefusedWithTheirLine) {
  const struct {
    const char* name;
    std::string text;
    unsigned line;
    TCsvError error;
  } cases[] = {
      {"unterminated quote", "A,1,2\n\"B,3,4\nC,5,6\n", 2, TCsvError::kUnterminatedQuote},
      {"NUL: UTF-16 without its mark",
       std::string("A,1,2\nB\0,\0"
                   "3\n",
                   12),
       2, TCsvError::kNulCharacter},
      {"field too long", "A,1,2\n" + std::string(kMaxFieldChars + 1, 'x') + ",1,2\n", 2,
       TCsvError::kFieldTooLong},
      {"line too long", "A,1,2\n" + std::string(kMaxLineChars + 1, '1') + "\n", 2,
       TCsvError::kLineTooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CColvexMgr m;
    CodeXY(m);
    TRecorder r;
    m.SetRowRdCallback(&TRecorder::Callback, &r);
    // A bad line ends the load, but rows already handed to the callback are not taken back.
    EXPECT_EQ(m.LoadCSVBytes(c.text), kCsvBadLine);
    EXPECT_EQ(m.ErrorLine(), c.line);
    EXPECT_EQ(m.Error(), c.error);
    EXPECT_EQ(r.rows.size(), 1u);  // the good line before it was delivered
  }
}

TEST(CsvManagerTest, TheCallbackStopsTheLoad) {
  CColvexMgr m;
  CodeXY(m);
  TRecorder r;
  r.answer = 0;
  m.SetRowRdCallback(&TRecorder::Callback, &r);
  EXPECT_EQ(m.LoadCSVBytes("A,1,2\nB,3,4\n"), kCsvStopped);
  EXPECT_EQ(r.rows.size(), 1u);
  // After a stop, ErrorLine gives the line of the row whose callback returned 0.
  EXPECT_EQ(m.ErrorLine(), 1u);
}

TEST(CsvManagerTest, FilesAreStreamedAcrossChunks) {
  velumo::testing::TempFolder folder("colvex");
  const auto path = folder.Path() / "points.csv";
  {
    // Binary, so that the CR LF pairs are written as they stand; the inner scope closes the stream
    // before LoadCSV opens the file.
    std::ofstream out(path, std::ios::binary);
    // About 447,000 bytes in all, with row lengths that grow with i, so that read boundaries can
    // fall at varied places within a row.
    for (int i = 0; i < 20000; ++i) out << "P" << i << "," << i << ".25," << -i << "\r\n";
  }
  CColvexMgr m;
  CodeXY(m);
  TRecorder r;
  m.SetRowRdCallback(&TRecorder::Callback, &r);
  ASSERT_EQ(m.LoadCSV(path), kCsvOk);
  // Must stop the test on a mismatch, since the next line indexes into the rows.
  ASSERT_EQ(r.rows.size(), 20000u);
  EXPECT_EQ(r.rows[12345], (TRow{12346, {"T:P12345", "N:12345.2", "N:-12345"}}));
  EXPECT_EQ(m.LoadCSV(folder.Path() / "missing.csv"), kCsvReadFailed);
  // An empty path is a bad argument, told apart from a file that cannot be read.
  EXPECT_EQ(m.LoadCSV({}), kCsvBadArgument);
}

// Blanks around a number are accepted but not inside it. "1,5" is refused here, although loading
// with semicolons reads it as 1.5. Words, hex and values beyond a double's range are refused too.
TEST(CsvManagerTest, NumbersAreReadStrictly) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"12", true, 12},  {" -0.5 ", true, -0.5}, {"1e3", true, 1000},
               {"+2", true, 2},   {"", false, 0},         {"1,5", false, 0},
               {"nan", false, 0}, {"-inf", false, 0},     {"0x10", false, 0},
               {"1 2", false, 0}, {"+-1", false, 0},      {"1e999", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::u16string text;
    // Widening byte by byte is enough because the texts are plain ASCII.
    for (const char* p = c.text; *p; ++p) text.push_back(char16_t(*p));
    double v = 0;
    EXPECT_EQ(ParseCsvNumber(text, &v), c.ok);
    // The value is compared only on success; what a refusal leaves in v is not pinned.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

}  // namespace
}  // namespace Colvex
