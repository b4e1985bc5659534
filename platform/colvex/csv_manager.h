#pragma once
// The CSV reader: a file of delimited rows streamed line by line, each row
// cut into fields by the separator and handed to a callback as typed values
// by the field definitions.
//
// Text: UTF-8 with or without its mark, UTF-16 with a mark, otherwise
// Windows-1252 (a line that is not well-formed UTF-8). Lines end in CR LF,
// LF or CR. Quotes as in RFC 4180: a quoted field may hold the separator,
// doubled quotes and line breaks. The first n physical lines are headers;
// blank lines are skipped. A row shorter than the definitions flags the
// missing fields empty; fields past the definitions are dropped. With a
// blank as separator and runs merged, a run of blanks is one separator and
// blanks at the ends of the line are ignored. Numbers are read in C
// notation, blanks around them allowed; with any separator but a comma a
// comma in a number field is its decimal mark (what spreadsheets write in
// languages that use one). A field that is not one finite number is
// flagged.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Colvex {

inline constexpr std::uint32_t kValueIgnore = 0;
inline constexpr std::uint32_t kValueNumber = 1;
inline constexpr std::uint32_t kValueText = 4;

// Field flags of a row.
inline constexpr std::uint8_t kFieldEmpty = 1;      // absent or blank in this row
inline constexpr std::uint8_t kFieldNotNumber = 2;  // text where a number belongs
inline constexpr std::uint8_t kFieldAbsent = 4;     // past the row's end (also empty)

// Answers of LoadCSV.
inline constexpr unsigned kCsvOk = 0;
inline constexpr unsigned kCsvStopped = 1;  // the callback answered 0
inline constexpr unsigned kCsvBadLine = 2;  // see ErrorLine and Error
inline constexpr unsigned kCsvBadArgument = 10;
inline constexpr unsigned kCsvReadFailed = 40;  // the file cannot be opened or read

// Longest line and field accepted, in characters.
inline constexpr std::size_t kMaxLineChars = 64 * 1024;
inline constexpr std::size_t kMaxFieldChars = 4 * 1024;

enum class TCsvError { kNone, kLineTooLong, kFieldTooLong, kNulCharacter, kUnterminatedQuote };

struct CSVFIELDDEF {
  std::uint32_t ValueType;  // kValueIgnore, kValueNumber or kValueText
  std::uint32_t Tag;        // the caller's, handed back with the value
};

struct CSVFIELDDATA {
  std::uint32_t Tag;
  std::uint8_t Flags;
  std::u16string_view Text;  // text fields; valid during the callback
  double Number;             // number fields; 0 when flagged
};

// line: the physical line the row starts on (1 = first line of the file).
// Answers 1 to go on, 0 to stop.
using CSVRowCallback = int (*)(unsigned line, unsigned fieldCount, const CSVFIELDDATA* fields,
                               void* user);

class CColvexMgr {
 public:
  CColvexMgr() = default;

  char16_t GetSeparator() const { return separator_; }
  // mergeBlankRuns: with a space or tab as separator, a run of blanks
  // counts as one separator.
  void SetSeparator(char16_t separator, bool mergeBlankRuns);
  unsigned GetHeaderLinesCount() const { return headerLines_; }
  void SetHeaderLinesCount(unsigned count) { headerLines_ = count; }
  void ClearFieldDefs() { defs_.clear(); }
  void AddFieldDef(const CSVFIELDDEF& def) { defs_.push_back(def); }
  const std::vector<CSVFIELDDEF>& FieldDefs() const { return defs_; }
  void SetRowRdCallback(CSVRowCallback callback, void* user) {
    callback_ = callback;
    user_ = user;
  }

  unsigned LoadCSV(const std::filesystem::path& file);
  // The same over bytes already in memory.
  unsigned LoadCSVBytes(std::string_view bytes);

  // Of the last load that answered kCsvBadLine (or was stopped): the line.
  unsigned ErrorLine() const { return errorLine_; }
  TCsvError Error() const { return error_; }
  // Lines read by the last load.
  unsigned LinesRead() const { return linesRead_; }

 private:
  class TLineFeed;
  unsigned Run(TLineFeed& feed);
  bool SplitRow(std::u16string_view row, std::vector<std::u16string>& fields) const;
  unsigned Fail(unsigned line, TCsvError error);

  char16_t separator_ = u',';
  bool mergeBlankRuns_ = true;
  unsigned headerLines_ = 0;
  std::vector<CSVFIELDDEF> defs_;
  CSVRowCallback callback_ = nullptr;
  void* user_ = nullptr;
  unsigned errorLine_ = 0;
  TCsvError error_ = TCsvError::kNone;
  unsigned linesRead_ = 0;
};

// A field read as a number: blanks around it skipped, one finite number in
// C notation, nothing else; with `decimalComma` a comma stands for the
// point. False otherwise.
bool ParseCsvNumber(std::u16string_view text, double* value, bool decimalComma = false);

}  // namespace Colvex
