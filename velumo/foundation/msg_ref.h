#pragma once
// Typed message ids. Every id the program fetches is a constant of the
// generated MsgIds.h, typed by the conversions of its text, so a number
// without a catalogue row, or arguments of the wrong kind, do not build.
#include <QString>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace velumo {

enum class MsgSetKind { Main, Cmd };

// A text argument of a message.
struct Text {
  std::u16string value;
  Text(const QString& s) : value(reinterpret_cast<const char16_t*>(s.utf16()), s.size()) {}
  Text(std::u16string_view s) : value(s) {}
  Text(const std::u16string& s) : value(s) {}
  Text(const char16_t* s) : value(s ? s : u"") {}
};

// Only the generated header and FromRange make ids.
struct CatalogueRow {
  explicit constexpr CatalogueRow() = default;
};
inline constexpr CatalogueRow kCatalogueRow{};

template <MsgSetKind S, class... Args>
class MsgRefT {
 public:
  constexpr MsgRefT(CatalogueRow, std::uint32_t id) : id_(id) {}
  constexpr std::uint32_t id() const { return id_; }
  constexpr bool valid() const { return id_ != kInvalid; }
  static constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

 private:
  std::uint32_t id_;
};

template <class... Args>
using MsgRef = MsgRefT<MsgSetKind::Main, Args...>;
template <class... Args>
using CmdMsgRef = MsgRefT<MsgSetKind::Cmd, Args...>;

namespace detail {
template <std::size_t N>
constexpr bool Contains(const std::uint32_t (&ids)[N], std::uint32_t id) {
  return std::binary_search(std::begin(ids), std::end(ids), id);
}
}  // namespace detail

}  // namespace velumo
