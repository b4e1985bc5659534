#pragma once
// The program's string handle: Lintra's wide string with 1-based positions,
// lossless conversion to and from QString, and a printf that goes through
// the checked formatter (message texts are data, never trusted formats).
#include <QString>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/avvix/format_checked.h"
#include "platform/lintra/lstr_owners.h"

namespace velumo {

class TLStr {
 public:
  TLStr() : h_(Lintra::LStrAllocW()) {}
  TLStr(const char16_t* text, int length = -1)
      : h_(Lintra::LStrAllocFromWSzStrW(text ? text : u"", text ? length : 0)) {}
  TLStr(std::u16string_view text)
      : h_(Lintra::LStrAllocFromWSzStrW(text.data(), int(text.size()))) {}
  TLStr(const QString& text) : TLStr(View(text)) {}
  TLStr(const Lintra::CLWideStr& text) : TLStr(text.View()) {}
  // From Windows-1252 bytes.
  TLStr(const char* ansi, int length) : h_(Lintra::LStrAllocFromASzStrW(ansi, length)) {}
  TLStr(const TLStr& o) : h_(Lintra::LStrAllocCloneWW(o.h_)) {}
  TLStr& operator=(const TLStr& o) {
    if (this != &o) Lintra::LStrAssignW(h_, o.h_);
    return *this;
  }
  ~TLStr() {
    if (owned_ && h_) Lintra::LStrDestroyW(h_);
  }
  // Wraps a handle: owned, it is destroyed with this object; otherwise it
  // stays its owner's.
  void Attach(Lintra::LStrHandleW handle, bool owned);

  const char16_t* c_str() const { return Lintra::LStrCstrW(h_); }
  int Length() const { return Lintra::LStrLengthW(h_); }
  bool IsEmpty() const { return Length() == 0; }
  Lintra::LStrHandleW Handle() const { return h_; }
  std::u16string_view View() const { return {c_str(), std::size_t(Length())}; }
  Lintra::CLWideStr ToCLWideStr() const { return Lintra::CLWideStr(View()); }
  std::u16string ToU16() const { return std::u16string(View()); }
  QString ToQString() const { return QString(reinterpret_cast<const QChar*>(c_str()), Length()); }
  bool operator==(const char16_t* text) const { return View() == (text ? text : u""); }
  // 1-based position of text, 0 when absent.
  int Pos(const char16_t* text) const { return text ? Lintra::LStrPosPtrW(h_, text) : 0; }

  TLStr& Assign(const char16_t* text);
  TLStr& operator=(const QString& text);
  TLStr& Append(const char16_t* text);
  TLStr& Append(const TLStr& other);
  TLStr& operator+=(const QString& text);
  TLStr& Insert(const TLStr& text, int position);
  TLStr& Delete(int start, int count);
  // Writable character at a 1-based position; null outside the text.
  char16_t* CharAddr(int position);

  // Replaces the text with format filled by args; false (and the bare
  // format followed by the arguments) when they do not match.
  bool printf(std::u16string_view format, std::initializer_list<Avvix::FormatArg> args);
  TLStr& sprintf(std::u16string_view format, std::initializer_list<Avvix::FormatArg> args) {
    printf(format, args);
    return *this;
  }

  TLStr SubString(int start, int count) const;
  TLStr Trim() const;
  static TLStr Concat(std::initializer_list<const char16_t*> texts);

 private:
  static std::u16string_view View(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())};
  }
  static TLStr Adopt(Lintra::LStrHandleW handle) {
    TLStr r;
    r.Attach(handle, true);
    return r;
  }
  Lintra::LStrHandleW h_;
  bool owned_ = true;
};

inline TLStr operator+(const TLStr& a, const TLStr& b) {
  TLStr r(a);
  r.Append(b);
  return r;
}

// a when a < b, else b (so equal or unordered values give b).
inline double DMin(double a, double b) {
  return a < b ? a : b;
}
// a when a > b, else b.
inline double DMax(double a, double b) {
  return a > b ? a : b;
}

}  // namespace velumo
