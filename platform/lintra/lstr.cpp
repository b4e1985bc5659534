/*
 * Implements string handles as heap objects that each wrap one std::string or std::u16string.
 * Incoming pointer and length pairs pass through Span, and handles that are only read as wide text
 * through View, so null counts as empty. Most wide edits run inside Change, which answers 10 for a
 * null handle and 30 when memory runs out; allocating functions use Guard to answer null instead.
 * A handle belongs to whoever received it until the matching destroy function is called.
 */
#include "platform/lintra/lstr.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "platform/lintra/charset.h"

namespace Lintra {

struct TLStrA {
  std::string text;
};
struct TLStrW {
  std::u16string text;
};

namespace {

// The search for a zero stops at length, so text needs no terminator when a length is given: "ab",
// a zero and "cd" with length 5 give "ab". The view borrows the caller's memory.
template <class C>
std::basic_string_view<C> Span(const C* text, int length) {
  if (!text) return {};
  if (length < 0) return std::basic_string_view<C>(text);
  const C* end = std::find(text, text + length, C{});
  return {text, static_cast<size_t>(end - text)};
}

// Runs f, turning exhausted memory into a result.
template <class F>
auto Guard(F f, decltype(f()) onFailure) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return onFailure;
  }
}

// f gets the text by reference and may throw bad_alloc; its own result is ignored.
template <class H, class F>
unsigned Change(H h, F f) {
  if (!h) return 10;
  return Guard(
      [&] {
        f(h->text);
        return 0u;
      },
      30u);
}

std::u16string_view View(LStrHandleW h) {
  return h ? std::u16string_view(h->text) : u"";
}

// Turns a 0-based index into a 1-based position, so a match at index 0 gives 1 and 0 is left to
// mean absent.
int Pos(size_t found) {
  return found == std::string::npos ? 0 : static_cast<int>(found) + 1;
}

}  // namespace

LStrHandleA LStrAllocFromWSzStrA(const char16_t* text, int length) {
  return Guard([&] { return new TLStrA{WideToAnsi(Span(text, length))}; }, nullptr);
}

const char* LStrCstrA(LStrHandleA h) {
  return h ? h->text.c_str() : "";
}

int LStrLengthA(LStrHandleA h) {
  return h ? static_cast<int>(h->text.size()) : 0;
}

void LStrDestroyA(LStrHandleA h) {
  delete h;
}

LStrHandleA LStrUpperCaseA(LStrHandleA h) {
  if (h) UpperCaseAnsi(h->text);
  return h;
}

int LStrAnsiPosA(LStrHandleA h, const char* sub) {
  if (!h || !sub || !*sub) return 0;
  return Pos(h->text.find(sub));
}

LStrHandleW LStrAllocW() {
  return Guard([] { return new TLStrW{}; }, nullptr);
}

LStrHandleW LStrAllocFromWSzStrW(const char16_t* text, int length) {
  return Guard([&] { return new TLStrW{std::u16string(Span(text, length))}; }, nullptr);
}

LStrHandleW LStrAllocFromASzStrW(const char* text, int length) {
  return Guard([&] { return new TLStrW{AnsiToWide(Span(text, length))}; }, nullptr);
}

LStrHandleW LStrAllocCloneWW(LStrHandleW h) {
  return Guard([&] { return new TLStrW{std::u16string(View(h))}; }, nullptr);
}

void LStrDestroyW(LStrHandleW h) {
  delete h;
}

const char16_t* LStrCstrW(LStrHandleW h) {
  return h ? h->text.c_str() : u"";
}

int LStrLengthW(LStrHandleW h) {
  return h ? static_cast<int>(h->text.size()) : 0;
}

int LStrPosPtrW(LStrHandleW h, const char16_t* sub) {
  if (!h || !sub || !*sub) return 0;
  return Pos(h->text.find(sub));
}

unsigned LStrAssignW(LStrHandleW h, LStrHandleW src) {
  // Two null handles are equal too, so the handle is still tested to keep the answer 10.
  if (h == src) return h ? 0 : 10;
  return Change(h, [&](std::u16string& t) { t.assign(View(src)); });
}

unsigned LStrAssignWSzStrW(LStrHandleW h, const char16_t* text, int length) {
  std::u16string copy;  // text may point into h
  if (unsigned r = Guard(
          [&] {
            copy.assign(Span(text, length));
            return 0u;
          },
          30u))
    return r;
  // The swap cannot run out of memory, so h keeps its old text whenever 30 is returned.
  return Change(h, [&](std::u16string& t) { t.swap(copy); });
}

unsigned LStrAppendW(LStrHandleW h, LStrHandleW other) {
  // The temporary copy keeps the source intact while t grows, so a handle can be appended to
  // itself: "ab" becomes "abab".
  return Change(h, [&](std::u16string& t) { t.append(std::u16string(View(other))); });
}

unsigned LStrAppendWSzStrW(LStrHandleW h, const char16_t* text, int length) {
  return Change(h, [&](std::u16string& t) { t.append(std::u16string(Span(text, length))); });
}

unsigned LStrInsertW(LStrHandleW h, LStrHandleW other, int pos) {
  return Change(h, [&](std::u16string& t) {
    // In a text of 3 units, position 1 gives index 0, and 4 or 9 gives 3; positions below 1 insert
    // at the front.
    size_t at = pos < 1 ? 0 : std::min(static_cast<size_t>(pos - 1), t.size());
    t.insert(at, std::u16string(View(other)));
  });
}

unsigned LStrDeleteW(LStrHandleW h, int start, int count) {
  if (!h) return 10;
  // A range that touches nothing is a success, not an error. The check also keeps erase from
  // throwing for a start past the end; erase itself cuts the count, so start 4 and count 10 turn
  // "abcde" into "abc".
  if (start < 1 || count <= 0 || static_cast<size_t>(start) > h->text.size()) return 0;
  h->text.erase(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  return 0;
}

unsigned LStrUniqueW(LStrHandleW h) {
  return h ? 0 : 10;
}

char16_t* LStrCharAddrAtW(LStrHandleW h, int pos) {
  if (!h || pos < 1 || static_cast<size_t>(pos) > h->text.size()) return nullptr;
  // The address holds only until the text is changed through the handle or destroyed. Writing a
  // zero here does not shorten the length that LStrLengthW reports.
  return &h->text[static_cast<size_t>(pos - 1)];
}

LStrHandleW LStrSubStringW(LStrHandleW h, int start, int count) {
  std::u16string_view t = View(h);
  // substr throws for a start beyond the end, so such requests become an empty view first. The
  // caller still gets a new handle, which it must destroy.
  if (start < 1 || count <= 0 || static_cast<size_t>(start) > t.size())
    t = {};
  else
    t = t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  return Guard([&] { return new TLStrW{std::u16string(t)}; }, nullptr);
}

LStrHandleW LStrTrimW(LStrHandleW h) {
  // Only the view shrinks; h keeps its blanks.
  std::u16string_view t = View(h);
  while (!t.empty() && t.front() <= u' ') t.remove_prefix(1);
  while (!t.empty() && t.back() <= u' ') t.remove_suffix(1);
  return Guard([&] { return new TLStrW{std::u16string(t)}; }, nullptr);
}

}  // namespace Lintra
