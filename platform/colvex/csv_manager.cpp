/*
 * Reads delimited text in three layers: TLineFeed pulls byte chunks from a file or from memory and
 * yields decoded physical lines, SplitRow cuts a row into fields, and Run joins lines into rows,
 * types the fields and calls the row callback. The two load methods differ in the chunk source
 * they give the feed. Separator, header count, definitions and callback are set beforehand and
 * stay in force for later loads, while Run resets the error state and the line count each time.
 */
#include "platform/colvex/csv_manager.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/lintra/charset.h"
#include "platform/varix/csv.h"

namespace Colvex {
namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool WellFormedUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is malformed; this test also keeps the loop below
    // inside the view.
    if (i + extra >= s.size()) return false;
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    std::uint32_t cp = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // min refuses overlong forms, such as C0 80 for zero; surrogates and values past the Unicode
    // range are refused as well.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The encoding is chosen line by line, so one stray Windows-1252 line does not change how the
// others are read. A pure ASCII line counts as UTF-8.
std::u16string DecodeLine(std::string_view bytes) {
  if (WellFormedUtf8(bytes)) {
    std::string marked = "\xEF\xBB\xBF";
    marked.append(bytes);
    return Lintra::DecodeText(marked);
  }
  return Lintra::AnsiToWide(bytes);
}

}  // namespace

// The physical lines of the text, decoded, from a source of byte chunks.
class CColvexMgr::TLineFeed {
 public:
  using TFill = std::function<std::size_t(char* buffer, std::size_t size)>;
  explicit TLineFeed(TFill fill) : fill_(std::move(fill)) {}

  enum class TLine { kLine, kEnd, kTooLong, kReadFailed };

  TLine Next(std::u16string& line) {
    line.clear();
    if (!started_) Start();
    if (failed_) return TLine::kReadFailed;
    bool any = false;
    if (encoding_ == kEight) {
      bytes_.clear();
      for (;;) {
        int c = Byte();
        if (c < 0) break;
        any = true;
        if (skipLf_) {
          // The line feed of a CR LF pair is dropped when the next line is read, not by looking
          // ahead. The flag lives in the object, so a pair split between two chunks still ends one
          // line.
          skipLf_ = false;
          if (c == '\n') continue;
        }
        if (c == '\n') break;
        if (c == '\r') {
          skipLf_ = true;
          break;
        }
        if (bytes_.size() >= kMaxLineChars) return TLine::kTooLong;
        bytes_.push_back(char(c));
      }
      if (failed_) return TLine::kReadFailed;
      if (!any) return TLine::kEnd;
      // Decoding waits for the whole line, so a chunk border inside a multi-byte character does no
      // harm.
      line = DecodeLine(bytes_);
      return TLine::kLine;
    }
    for (;;) {
      int a = Byte();
      if (a < 0) break;
      int b = Byte();
      if (b < 0) break;  // an odd last byte is no character
      any = true;
      // Bytes 41 00 in little-endian and 00 41 in big-endian order both give U+0041.
      const char16_t u = encoding_ == kUtf16Le ? char16_t(a | b << 8) : char16_t(b | a << 8);
      if (skipLf_) {
        skipLf_ = false;
        if (u == u'\n') continue;
      }
      if (u == u'\n') break;
      if (u == u'\r') {
        skipLf_ = true;
        break;
      }
      if (line.size() >= kMaxLineChars) return TLine::kTooLong;
      line.push_back(u);
    }
    if (failed_) return TLine::kReadFailed;
    return any ? TLine::kLine : TLine::kEnd;
  }

 private:
  enum TEncoding { kEight, kUtf16Le, kUtf16Be };

  void Start() {
    started_ = true;
    Refill();
    // Positions past the data give -1, which equals no byte value, so short or empty input matches
    // no mark.
    auto at = [this](std::size_t i) {
      return i < size_ ? static_cast<unsigned char>(buf_[i]) : -1;
    };
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
      pos_ = 3;
    } else if (at(0) == 0xFF && at(1) == 0xFE) {
      encoding_ = kUtf16Le;
      pos_ = 2;
    } else if (at(0) == 0xFE && at(1) == 0xFF) {
      encoding_ = kUtf16Be;
      pos_ = 2;
    }
  }

  void Refill() {
    buf_.resize(kChunkBytes);
    size_ = fill_(buf_.data(), buf_.size());
    // The fill function answers -1 for a read error and 0 for the end of the data. Dropping size_
    // to 0 keeps Byte from reading the buffer after a failure.
    if (size_ == std::size_t(-1)) {
      failed_ = true;
      size_ = 0;
    }
    pos_ = 0;
  }

  int Byte() {
    if (pos_ >= size_) {
      if (failed_ || eof_) return -1;
      Refill();
      if (size_ == 0) {
        eof_ = true;
        return -1;
      }
    }
    return static_cast<unsigned char>(buf_[pos_++]);
  }

  TFill fill_;
  std::vector<char> buf_;
  std::size_t size_ = 0, pos_ = 0;
  bool started_ = false, eof_ = false, failed_ = false, skipLf_ = false;
  TEncoding encoding_ = kEight;
  std::string bytes_;
};

void CColvexMgr::SetSeparator(char16_t separator, bool mergeBlankRuns) {
  separator_ = separator;
  mergeBlankRuns_ = mergeBlankRuns;
}

unsigned CColvexMgr::Fail(unsigned line, TCsvError error) {
  errorLine_ = line;
  error_ = error;
  return kCsvBadLine;
}

bool CColvexMgr::SplitRow(std::u16string_view row, std::vector<std::u16string>& fields) const {
  // row is made a view of this string below, so it must live until the split is done.
  std::u16string merged;
  if (separator_ == u' ' && mergeBlankRuns_) {
    // Runs of blanks outside quotes become one separator; the ends go.
    row = TrimBlanks(row);
    merged.reserve(row.size());
    bool quoted = false;
    for (char16_t c : row) {
      // A doubled quote flips the state twice and so leaves it unchanged. The row 1, three blanks,
      // "a  b" becomes 1, one blank, "a  b" with the quoted blanks kept.
      if (c == u'"') quoted = !quoted;
      if (!quoted && IsBlank(c)) {
        if (merged.empty() || merged.back() != u' ') merged.push_back(u' ');
        continue;
      }
      merged.push_back(c);
    }
    row = merged;
  }
  auto split = Varix::SplitCSVFields(separator_, row);
  if (!split) return false;
  fields = std::move(*split);
  return true;
}

unsigned CColvexMgr::Run(TLineFeed& feed) {
  errorLine_ = 0;
  error_ = TCsvError::kNone;
  linesRead_ = 0;
  std::u16string line, row;
  std::vector<std::u16string> fields;
  std::vector<CSVFIELDDATA> data(defs_.size());
  using TLine = TLineFeed::TLine;
  auto next = [&](std::u16string& out) -> TLine {
    const TLine got = feed.Next(out);
    // A line that is too long or fails to read is counted too, so linesRead_ is already its number
    // when an error is reported.
    if (got != TLine::kEnd) ++linesRead_;
    return got;
  };
  for (;;) {
    TLine got = next(line);
    if (got == TLine::kEnd) return kCsvOk;
    if (got == TLine::kReadFailed) return kCsvReadFailed;
    if (got == TLine::kTooLong) return Fail(linesRead_, TCsvError::kLineTooLong);
    const unsigned first = linesRead_;
    if (first <= headerLines_) continue;
    if (TrimBlanks(line).empty()) continue;
    row = line;
    // A quoted field may run on over line breaks.
    while (!SplitRow(row, fields)) {
      // With the quote itself as separator, reading further lines cannot help, so the row fails at
      // once.
      if (separator_ == u'"') return Fail(first, TCsvError::kUnterminatedQuote);
      got = next(line);
      if (got == TLine::kReadFailed) return kCsvReadFailed;
      if (got != TLine::kLine) return Fail(first, TCsvError::kUnterminatedQuote);
      // Bounds the joined row, so an unclosed quote cannot gather the rest of a large file. Line
      // breaks inside a field become a single line feed, whatever the file uses.
      if (row.size() + 1 + line.size() > kMaxLineChars) return Fail(first, TCsvError::kLineTooLong);
      row += u'\n';
      row += line;
    }
    if (row.find(u'\0') != std::u16string::npos) return Fail(first, TCsvError::kNulCharacter);
    for (const auto& f : fields)
      if (f.size() > kMaxFieldChars) return Fail(first, TCsvError::kFieldTooLong);
    // The callback gets one entry per definition, however long the row is. With three definitions,
    // the row "7,x" gives the third entry the flags 1 | 4 = 5. Ignored columns are flagged empty
    // even when they hold text.
    for (std::size_t i = 0; i < defs_.size(); ++i) {
      CSVFIELDDATA& d = data[i];
      d.Tag = defs_[i].Tag;
      d.Flags = 0;
      d.Number = 0.0;
      d.Text = {};
      // The view points into fields, which the next row replaces; this is why Text is valid only
      // during the callback.
      const std::u16string_view text =
          i < fields.size() ? TrimBlanks(fields[i]) : std::u16string_view();
      if (text.empty() || defs_[i].ValueType == kValueIgnore) {
        d.Flags = i < fields.size() ? kFieldEmpty : kFieldEmpty | kFieldAbsent;
        continue;
      }
      if (defs_[i].ValueType == kValueNumber) {
        if (!ParseCsvNumber(text, &d.Number, separator_ != u',')) {
          d.Number = 0.0;
          d.Flags = kFieldNotNumber;
        }
      }
      d.Text = text;
    }
    if (callback_ &&
        callback_(first, static_cast<unsigned>(data.size()), data.data(), user_) == 0) {
      // A stop records the line but leaves error_ at kNone.
      errorLine_ = first;
      return kCsvStopped;
    }
  }
}

unsigned CColvexMgr::LoadCSV(const std::filesystem::path& file) {
  if (file.empty()) return kCsvBadArgument;
  std::ifstream in(file, std::ios::binary);
  if (!in) return kCsvReadFailed;
  TLineFeed feed([&in](char* buffer, std::size_t size) -> std::size_t {
    // The last read usually comes up short and sets the fail bit, so only bad() counts as an
    // error; gcount() still gives the bytes received.
    in.read(buffer, std::streamsize(size));
    if (in.bad()) return std::size_t(-1);
    return std::size_t(in.gcount());
  });
  return Run(feed);
}

unsigned CColvexMgr::LoadCSVBytes(std::string_view bytes) {
  TLineFeed feed([&bytes](char* buffer, std::size_t size) -> std::size_t {
    const std::size_t n = std::min(size, bytes.size());
    std::copy_n(bytes.data(), n, buffer);
    // The view shrinks by what was copied, so once it is empty the function answers 0 and the feed
    // ends.
    bytes.remove_prefix(n);
    return n;
  });
  return Run(feed);
}

bool ParseCsvNumber(std::u16string_view text, double* value, bool decimalComma) {
  text = TrimBlanks(text);
  if (text.empty() || text.size() > 64) return false;
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t c : text) {
    // Without this test the narrowing cast could turn a foreign character into a digit: U+0131
    // would become 0x31, '1'.
    if (c > 0x7F) return false;
    // Both marks in one field ("1.234,5") leave two points: no number.
    narrow.push_back(decimalComma && c == u',' ? '.' : char(c));
  }
  std::string_view s = narrow;
  if (s.front() == '+') {
    // from_chars takes no leading plus, so it is removed here; a second sign is refused, or "+-5"
    // would pass as -5.
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  }
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up, so "12x" is no number. from_chars also accepts "inf" and
  // "nan", which isfinite turns away.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  if (value) *value = v;
  return true;
}

}  // namespace Colvex
