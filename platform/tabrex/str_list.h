#pragma once
// List of wide strings: the lines of a text file, the fields of a CSV row.
#include <string_view>

#include "platform/fondix/std_interface.h"

namespace Tabrex {

inline constexpr Fondix::Guid IID_IStrList{"{06C8D4C9-2F88-40F1-91EE-CD2B16C6B01D}"};

// Files larger than this are refused rather than read into memory.
inline constexpr unsigned long long kStrListMaxFileBytes = 256ull << 20;

class IStrList : public virtual Fondix::IStdDataInterface {
 public:
  // Replaces the content with the lines of a text file. Line ends are LF,
  // CR LF or CR; a last line without an end counts, an empty file has no
  // line. The text is UTF-8 or UTF-16 when it says so by a byte-order mark,
  // UTF-8 when it is valid UTF-8, Windows-1252 otherwise. Answers 0; 10 for
  // a null path; 30 when the file cannot be opened; 2 when it cannot be
  // read or is larger than kStrListMaxFileBytes (the list is then empty).
  virtual unsigned LoadFromFile(const char16_t* path) = 0;

  virtual unsigned Count() const = 0;
  // Zero-terminated text of line index, valid until the list changes; a bad
  // index answers 10 and a null text.
  virtual unsigned GetAt(unsigned index, const char16_t** text) const = 0;
  virtual std::u16string_view StringAt(unsigned index) const = 0;  // empty for a bad index
  virtual unsigned Append(std::u16string_view text) = 0;
  virtual unsigned RemoveAll() = 0;
};

}  // namespace Tabrex
