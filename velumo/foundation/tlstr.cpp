/*
 * Wraps a Lintra string handle and forwards each edit to that library. Assign, Append, Insert and
 * Delete return the object itself, so calls can be chained. Text from a QString goes in as a view
 * with its length, and new handles from the library are wrapped by Adopt.
 */
#include "velumo/foundation/tlstr.h"

#include <span>
#include <vector>

namespace velumo {

void TLStr::Attach(Lintra::LStrHandleW handle, bool owned) {
  // Attaching the handle already held just changes the ownership flag; destroying it first would
  // leave h_ dangling.
  if (owned_ && h_ && h_ != handle) Lintra::LStrDestroyW(h_);
  h_ = handle;
  owned_ = owned;
}

TLStr& TLStr::Assign(const char16_t* text) {
  std::u16string_view v = text ? text : u"";
  Lintra::LStrAssignWSzStrW(Handle(), v.data(), int(v.size()));
  return *this;
}

TLStr& TLStr::operator=(const QString& text) {
  std::u16string_view v = View(text);
  Lintra::LStrAssignWSzStrW(Handle(), v.data(), int(v.size()));
  return *this;
}

TLStr& TLStr::Append(const char16_t* text) {
  if (text && *text) Lintra::LStrAppendWSzStrW(h_, text, -1);
  return *this;
}

TLStr& TLStr::Append(const TLStr& other) {
  Lintra::LStrAppendW(Handle(), other.Handle());
  return *this;
}

TLStr& TLStr::operator+=(const QString& text) {
  std::u16string_view v = View(text);
  Lintra::LStrAppendWSzStrW(h_, v.data(), int(v.size()));
  return *this;
}

TLStr& TLStr::Insert(const TLStr& text, int position) {
  Lintra::LStrInsertW(Handle(), text.Handle(), position);
  return *this;
}

TLStr& TLStr::Delete(int start, int count) {
  Lintra::LStrDeleteW(Handle(), start, count);
  return *this;
}

char16_t* TLStr::CharAddr(int position) {
  // This comes before the address is taken, as an earlier address could point at text the call has
  // replaced.
  Lintra::LStrUniqueW(Handle());
  return Lintra::LStrCharAddrAtW(Handle(), position);
}

bool TLStr::printf(std::u16string_view format, std::initializer_list<Avvix::FormatArg> args) {
  std::u16string out;
  bool ok = Avvix::FormatChecked(format,
                                 std::span<const Avvix::FormatArg>(args.begin(), args.size()), out);
  // Assigned even when formatting fails, so the former text is gone after a false result too.
  Lintra::LStrAssignWSzStrW(Handle(), out.data(), int(out.size()));
  return ok;
}

TLStr TLStr::SubString(int start, int count) const {
  return Adopt(Lintra::LStrSubStringW(h_, start, count));
}

TLStr TLStr::Trim() const {
  return Adopt(Lintra::LStrTrimW(h_));
}

TLStr TLStr::Concat(std::initializer_list<const char16_t*> texts) {
  TLStr r;
  // Append skips null, so a null entry adds nothing.
  for (const char16_t* t : texts) r.Append(t);
  return r;
}

}  // namespace velumo
