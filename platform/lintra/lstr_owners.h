/*
 * Wraps the string handles in classes that free them on destruction, so that callers need no
 * destroy calls. Both classes can be moved, which leaves the source with a null handle that reads
 * as empty; only the wide one can be copied. The methods forward to the LStr functions, and
 * results that come back as new handles are adopted by a new owner.
 */
#pragma once
// Owners of string handles: each frees its handle when it goes.
#include <string_view>
#include <utility>

#include "platform/lintra/lstr.h"

namespace Lintra {

// An 8-bit (Windows-1252) text, usually converted from UTF-16 for a file
// field or a search.
class CLAnsiStr {
 public:
  // Starts with no handle and no allocation; the reading methods answer as for an empty text.
  CLAnsiStr() = default;
  CLAnsiStr(const char16_t* wide, int length = -1) : h_(LStrAllocFromWSzStrA(wide, length)) {}
  // Takes over the handle: the caller must not destroy it afterwards.
  explicit CLAnsiStr(LStrHandleA adopt) : h_(adopt) {}
  CLAnsiStr(const CLAnsiStr&) = delete;
  CLAnsiStr& operator=(const CLAnsiStr&) = delete;
  CLAnsiStr(CLAnsiStr&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  CLAnsiStr& operator=(CLAnsiStr&& o) noexcept {
    // The old handle moves into o and is freed when o goes.
    std::swap(h_, o.h_);
    return *this;
  }
  ~CLAnsiStr() { LStrDestroyA(h_); }

  // Lent, not given away: the object still frees it.
  LStrHandleA Handle() const { return h_; }
  const char* c_str() const { return LStrCstrA(h_); }
  int Length() const { return LStrLengthA(h_); }
  std::string_view View() const { return {c_str(), static_cast<size_t>(Length())}; }
  void UpperCase() { LStrUpperCaseA(h_); }
  // 1-based position of sub, 0 when absent.
  int Pos(const char* sub) const { return LStrAnsiPosA(h_, sub); }

 private:
  LStrHandleA h_ = nullptr;
};

// A UTF-16 text. Copies get their own handle.
class CLWideStr {
 public:
  // Allocates even for an empty text, because Append answers 10 on a null handle.
  CLWideStr() : h_(LStrAllocW()) {}
  CLWideStr(const char16_t* text, int length = -1) : h_(LStrAllocFromWSzStrW(text, length)) {}
  // The length is passed along, so the view needs no terminator, but the copy stops at a zero
  // inside it.
  CLWideStr(std::u16string_view text)
      : h_(LStrAllocFromWSzStrW(text.data(), static_cast<int>(text.size()))) {}
  // From Windows-1252 bytes.
  CLWideStr(const char* ansi, int length) : h_(LStrAllocFromASzStrW(ansi, length)) {}
  explicit CLWideStr(LStrHandleW adopt) : h_(adopt) {}
  CLWideStr(const CLWideStr& o) : h_(LStrAllocCloneWW(o.h_)) {}
  CLWideStr& operator=(const CLWideStr& o) {
    // A moved-from object has no handle to assign into, so it gets a fresh clone. Self-assignment
    // ends in LStrAssignW, which returns early for the same handle.
    if (h_)
      LStrAssignW(h_, o.h_);
    else
      h_ = LStrAllocCloneWW(o.h_);
    return *this;
  }
  CLWideStr(CLWideStr&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  CLWideStr& operator=(CLWideStr&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  ~CLWideStr() { LStrDestroyW(h_); }

  LStrHandleW Handle() const { return h_; }
  const char16_t* c_str() const { return LStrCstrW(h_); }
  int Length() const { return LStrLengthW(h_); }
  bool IsEmpty() const { return Length() == 0; }
  // Points into the handle's text, so it must not outlive a change to it or this object.
  std::u16string_view View() const { return {c_str(), static_cast<size_t>(Length())}; }
  int Pos(const char16_t* sub) const { return LStrPosPtrW(h_, sub); }
  unsigned Append(std::u16string_view text) {
    return LStrAppendWSzStrW(h_, text.data(), static_cast<int>(text.size()));
  }
  CLWideStr Trim() const { return CLWideStr(LStrTrimW(h_)); }
  CLWideStr SubString(int start, int count) const {
    return CLWideStr(LStrSubStringW(h_, start, count));
  }
  bool operator==(std::u16string_view text) const { return View() == text; }

 private:
  LStrHandleW h_ = nullptr;
};

}  // namespace Lintra
