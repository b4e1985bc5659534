#pragma once
// The line-style and point-symbol definition files: text lines, leading
// blanks and control characters skipped, empty and ";" lines ignored, then
// the header, "Version=1" and the definitions in their fixed order.
#include <cstddef>
#include <string_view>
#include <vector>

#include "dravio/render/symbol_defs.h"

namespace Dravio {

// Longest significant line, in characters.
inline constexpr size_t CAD_SYMBOL_FILE_LINE_LEN = 256;
// Most definitions one file may hold (indexes are 16-bit).
inline constexpr size_t CAD_SYMBOL_FILE_MAX_DEFS = 0xFFFF;

// Takes the lines of one file in order; complete definitions are collected
// until Finish.
template <class Def>
class CSymbolFileParser {
 public:
  // 0 to go on; 2 when the line does not fit its place (ErrorLine tells
  // which); further lines are then refused too.
  int Feed(std::string_view line);
  // A line too long to be read: refused as damaged.
  int FeedTooLong() {
    ++lineNo_;
    return error_ ? error_ : Fail();
  }
  // 0, or the error that stopped the reading. A definition cut off by the
  // end is dropped.
  int Finish() const { return error_; }
  size_t ErrorLine() const { return error_ ? lineNo_ : 0; }
  const std::vector<Def>& Defs() const { return defs_; }

 private:
  enum class State { kHeader, kVersion, kOpen, kDescr, kShape, kStepCount, kSteps };
  int Take(std::u16string_view line);
  int Fail() { return error_ = 2; }

  State state_ = State::kHeader;
  Def current_{};
  std::vector<Def> defs_;
  size_t lineNo_ = 0;
  int error_ = 0;
};

// Whole texts, as the fuzz target and tests give them: 0 or 2 with the
// definitions read when 0.
int ParseLnStyleText(std::string_view text, std::vector<CADLnStyleDef>* out, size_t* errorLine);
int ParsePtSymbolText(std::string_view text, std::vector<CADPtSymbolDef>* out, size_t* errorLine);

}  // namespace Dravio
