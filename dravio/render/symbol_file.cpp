/*
 * Turns the text of a line-style or point-symbol definition file into fixed-size records and hands
 * them to the matching manager. Lines go one at a time into CSymbolFileParser: Feed trims and
 * filters them, and Take moves a state machine through header, version and the lines of each
 * definition. The first line that does not fit sets a lasting error, after which further lines are
 * refused. LoadFile adds to the manager only once the parser has finished without error, while the
 * two text functions run the same parser over memory.
 */
#include "dravio/render/symbol_file.h"

#include <charconv>
#include <optional>

#include "dravio/model/text_util.h"
#include "platform/flumex/streams.h"
#include "platform/flumex/text_line_reader.h"
#include "platform/lintra/charset.h"

namespace Dravio {

namespace {

constexpr std::u16string_view kLnHeader = u"[LnSymHeader]";
constexpr std::u16string_view kPtHeader = u"[PtSymHeader]";
// Bytes a significant line may take in the file (UTF-8 up to 4 a character).
constexpr size_t kMaxLineBytes = 4 * CAD_SYMBOL_FILE_LINE_LEN + 64;

// The pointer only selects the overload. Take passes a null one, so it must not be dereferenced.
std::u16string_view Header(const CADLnStyleDef*) {
  return kLnHeader;
}
std::u16string_view Header(const CADPtSymbolDef*) {
  return kPtHeader;
}

bool StartsWith(std::u16string_view s, std::u16string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Covers the space and all control characters below it, so tabs and a stray carriage return are
// trimmed as well.
bool IsBlank(char16_t c) {
  return c < 33;
}

// A "%ld" number at the front of s (leading blanks skipped, a sign taken);
// s moves past it. Empty when there is no number or it does not fit.
std::optional<long> ReadLong(std::u16string_view& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  size_t digits = i;
  long long value = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    value = value * 10 + (s[i] - u'0');
    // Checked after every digit, so value cannot overflow however long the number is. The sign is
    // applied later, so -2147483647 is the lowest number taken.
    if (value > 0x7FFFFFFFLL) return std::nullopt;
    ++i;
  }
  if (i == digits) return std::nullopt;
  // Reached only on success: a failed read leaves s where it was. What follows the number stays in
  // s, which lets callers read several numbers in a row.
  s.remove_prefix(i);
  return static_cast<long>(negative ? -value : value);
}

// "prefix%ld" with the number in [lo, hi].
std::optional<long> ReadField(std::u16string_view line, std::u16string_view prefix, long lo,
                              long hi) {
  if (!StartsWith(line, prefix)) return std::nullopt;
  line.remove_prefix(prefix.size());
  auto v = ReadLong(line);
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

// "[%ld]" with an id in range.
std::optional<long> ReadOpen(std::u16string_view line) {
  if (!StartsWith(line, u"[")) return std::nullopt;
  line.remove_prefix(1);
  auto v = ReadLong(line);
  if (!v || *v < 0 || *v > static_cast<long>(CAD_SYMBOL_MAX_ID) || !StartsWith(line, u"]"))
    return std::nullopt;
  return v;
}

bool ReadShape(CADLnStyleDef& def, std::u16string_view line) {
  auto v = ReadField(line, u"Size=", 0, CAD_LNSTYLE_MAX_SIZE);
  if (!v) return false;
  def.size = static_cast<uint16_t>(*v);
  return true;
}

bool ReadShape(CADPtSymbolDef& def, std::u16string_view line) {
  constexpr std::u16string_view prefix = u"BaseShapes=";
  if (!StartsWith(line, prefix)) return false;
  line.remove_prefix(prefix.size());
  uint8_t bits = 0;
  // Six numbers are required, and the i-th sets bit i when it is not zero. "BaseShapes=1 0 0 1 0
  // 0" gives 0x01 | 0x08 = 0x09, a dot and a square.
  for (unsigned i = 0; i < 6; ++i) {
    auto v = ReadLong(line);
    if (!v) return false;
    if (*v != 0) bits |= static_cast<uint8_t>(1u << i);
  }
  def.baseShapes = bits;
  return true;
}

// "Step%ld=%ld %ld %ld": a step of the current definition.
bool ReadStep(CADSymbolStep* steps, unsigned count, std::u16string_view line, unsigned* number) {
  if (!StartsWith(line, u"Step")) return false;
  line.remove_prefix(4);
  auto n = ReadLong(line);
  if (!n || *n < 1 || *n > static_cast<long>(count) || !StartsWith(line, u"=")) return false;
  line.remove_prefix(1);
  auto x = ReadLong(line);
  // Each read depends on the one before, so a value in pen means that x and y hold values too and
  // may be dereferenced in the range check.
  auto y = x ? ReadLong(line) : std::nullopt;
  auto pen = y ? ReadLong(line) : std::nullopt;
  if (!pen || *x < INT16_MIN || *x > INT16_MAX || *y < INT16_MIN || *y > INT16_MAX) return false;
  // Steps are numbered from 1 in the file: "Step3=100 -50 1" fills steps[2]. Nothing is written
  // before the whole line has passed its checks.
  CADSymbolStep& s = steps[*n - 1];
  s.x = static_cast<int16_t>(*x);
  s.y = static_cast<int16_t>(*y);
  s.flags = *pen != 0 ? CAD_STEP_PEN_DOWN : 0;
  *number = static_cast<unsigned>(*n);
  return true;
}

template <class Def>
int ParseText(std::string_view text, std::vector<Def>* out, size_t* errorLine) {
  CSymbolFileParser<Def> parser;
  while (!text.empty()) {
    // A last line without a newline gives npos; substr then takes the rest of the text and the
    // loop ends after feeding it.
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (parser.Feed(line) != 0) break;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (errorLine) *errorLine = parser.ErrorLine();
  int rc = parser.Finish();
  if (rc == 0 && out) *out = parser.Defs();
  return rc;
}

}  // namespace

template <class Def>
int CSymbolFileParser<Def>::Feed(std::string_view bytes) {
  if (error_) return error_;
  // Blank and comment lines count too, so the number matches the line in the file. It stands still
  // after an error, which keeps ErrorLine on the line that failed.
  ++lineNo_;
  // Bounds the work of decoding. The limit in characters comes after trimming and after the
  // comment test, so a comment may be longer than 256 characters.
  if (bytes.size() > kMaxLineBytes) return Fail();
  std::u16string decoded = Lintra::DecodeText(bytes);
  std::u16string_view line = decoded;
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  if (line.empty() || line.front() == u';') return 0;
  if (line.size() > CAD_SYMBOL_FILE_LINE_LEN) return Fail();
  return Take(line);
}

template <class Def>
int CSymbolFileParser<Def>::Take(std::u16string_view line) {
  auto complete = [&] {
    // With at most 65535 definitions from a file, their positions in it end at 65534, below
    // CAD_SYMBOL_NO_INDEX.
    if (defs_.size() >= CAD_SYMBOL_FILE_MAX_DEFS) return Fail();
    defs_.push_back(current_);
    state_ = State::kOpen;
    return 0;
  };
  switch (state_) {
    case State::kHeader:
      if (line != Header(static_cast<Def*>(nullptr))) return Fail();
      state_ = State::kVersion;
      return 0;
    case State::kVersion:
      if (!ReadField(line, u"Version=", 1, 1)) return Fail();
      state_ = State::kOpen;
      return 0;
    case State::kOpen: {
      auto id = ReadOpen(line);
      if (!id) return Fail();
      // Clears what the previous definition left, so an absent description or step reads as zeros.
      current_ = Def{};
      current_.id = static_cast<uint16_t>(*id);
      state_ = State::kDescr;
      return 0;
    }
    case State::kDescr:
      if (StartsWith(line, u"Descr=")) {
        CopyToFixed(current_.description, line.substr(6));
        state_ = State::kShape;
        return 0;
      }
      // The description is optional: a line that is not "Descr=" is tried at once as the shape
      // line.
      [[fallthrough]];
    case State::kShape:
      if (!ReadShape(current_, line)) return Fail();
      state_ = State::kStepCount;
      return 0;
    case State::kStepCount: {
      auto n = ReadField(line, u"StepCount=", 0, CAD_SYMBOL_MAX_STEPS);
      if (!n) return Fail();
      current_.stepCount = static_cast<uint16_t>(*n);
      // No step line follows a count of 0, so the definition is complete here.
      if (*n == 0) return complete();
      state_ = State::kSteps;
      return 0;
    }
    case State::kSteps: {
      unsigned number = 0;
      if (!ReadStep(current_.steps, current_.stepCount, line, &number)) return Fail();
      // The step whose number equals the count closes the definition, not the number of lines
      // read. With "StepCount=3", the line "Step3=" ends it and the next line must open a new one.
      return number == current_.stepCount ? complete() : 0;
    }
  }
  return Fail();
}

// The member templates are defined in this source file, so other files can link only against the
// two types instantiated here.
template class CSymbolFileParser<CADLnStyleDef>;
template class CSymbolFileParser<CADPtSymbolDef>;

int ParseLnStyleText(std::string_view text, std::vector<CADLnStyleDef>* out, size_t* errorLine) {
  return ParseText(text, out, errorLine);
}

int ParsePtSymbolText(std::string_view text, std::vector<CADPtSymbolDef>* out, size_t* errorLine) {
  return ParseText(text, out, errorLine);
}

namespace {

// Reads the file line by line; the definitions are added only when the
// whole file was read without error.
template <class Def, class Mgr>
int LoadFile(const char16_t* fileName, Mgr* mgr, size_t* errorLine) {
  *errorLine = 0;
  if (!fileName) return 10;
  auto stream = Fondix::StdRef<Flumex::IFlxBasicIStream>::Adopt(Flumex::CreateFileIStream());
  if (!stream) return 30;
  int rc = stream->SetFileName(fileName);
  if (rc == 0) rc = stream->Open(Flumex::kFlxModeRead);
  if (rc != 0) return rc;
  Flumex::CTextLineReader reader(stream.get(), kMaxLineBytes);
  CSymbolFileParser<Def> parser;
  std::string line;
  for (;;) {
    rc = reader.ReadLine(line);
    if (rc == Flumex::kFlxEnd) break;
    // Handled as a line over kMaxLineBytes: the parser counts it and the load ends with error 2 on
    // that line.
    if (rc == Flumex::kFlxFailed) {
      parser.FeedTooLong();
      break;
    }
    // Other stream errors go back unchanged, with the error line still 0 and nothing added.
    if (rc != 0) return rc;
    if (parser.Feed(line) != 0) break;
  }
  *errorLine = parser.ErrorLine();
  rc = parser.Finish();
  if (rc != 0) return rc;
  for (const Def& def : parser.Defs()) {
    rc = mgr->AddDef(&def);
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace

int CCADSymbolMgr::LoadLnStyles(const char16_t* fileName) {
  return LoadFile<CADLnStyleDef>(fileName, lnStyles_.get(), &errorLine_);
}

int CCADSymbolMgr::LoadPtSymbols(const char16_t* fileName) {
  return LoadFile<CADPtSymbolDef>(fileName, ptSymbols_.get(), &errorLine_);
}

}  // namespace Dravio
