#pragma once
// Numbered texts of the current language: the main message set and the
// command tables, fetched by the typed ids of MsgIds.h.
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/avvix/format_checked.h"
#include "platform/avvix/msg_set.h"
#include "velumo/foundation/MsgIds.h"
#include "velumo/foundation/msg_ref.h"
#include "velumo/foundation/tlstr.h"

namespace velumo {

// Both sets exist from InitLanguage to FreeMsgSets; null otherwise.
extern Avvix::IMsgSet* MainMsgSet;
extern Avvix::IMsgSet* CmdMsgSet;

// Lookups use a buffer of this many characters.
inline constexpr std::size_t kMsgCapacity = 2048;

// Loads both sets of the language the settings name. A missing main message
// file or an unreadable command table ends the process with code 1.
void InitLanguage();
void FreeMsgSets();
// A new empty set whose texts expand the program's variables.
Avvix::IMsgSet* AllocMsgSet();

// The language entry n ("Language<n>" of "StartUp") and its code: the text
// after the first '|' (the whole text without one), at most 255 characters.
std::u16string LanguageEntry(std::int32_t n);
std::u16string LanguageCode(std::u16string_view entry);

// Replaces "%%APPNAME%%" and "%%APPVER%%" by the edition word and the version
// text; any other name between the markers vanishes with them. The result is
// cut to capacity - 1 characters.
std::u16string ExpandMsgVariable(std::u16string_view text, std::size_t capacity = kMsgCapacity);

// The text of a message without arguments; empty when the set or the id is
// missing.
QString GetMsg(MsgRef<> id);
TLStr GetCmdMsg(CmdMsgRef<> id);

namespace detail {
std::u16string RawText(Avvix::IMsgSet* set, std::uint32_t id);
QString Fill(Avvix::IMsgSet* set, std::uint32_t id, const std::vector<Avvix::FormatArg>& args);

inline Avvix::FormatArg ToArg(int v) {
  return std::int64_t(v);
}
inline Avvix::FormatArg ToArg(unsigned v) {
  return std::uint64_t(v);
}
inline Avvix::FormatArg ToArg(double v) {
  return v;
}
inline Avvix::FormatArg ToArg(const Text& v) {
  return v.value;
}
}  // namespace detail

// A message with arguments: the kinds are checked when the call is compiled,
// the text's conversions when it is filled.
template <class... Args>
QString FormatMsg(MsgRef<Args...> id, std::type_identity_t<Args>... args) {
  return detail::Fill(MainMsgSet, id.id(), {detail::ToArg(args)...});
}
template <class... Args>
TLStr FormatCmdMsg(CmdMsgRef<Args...> id, std::type_identity_t<Args>... args) {
  return TLStr(detail::Fill(CmdMsgSet, id.id(), {detail::ToArg(args)...}));
}

namespace msg {
// Messages numbered from a base (kind names, labels): the id when the
// catalogue has a row without arguments for base + offset, else an invalid
// id, which fetches the empty text.
inline MsgRef<> FromRange(std::uint32_t base, std::uint32_t offset) {
  std::uint32_t id = base + offset;
  bool known = id >= base && detail::Contains(kPlainIds, id);
  return MsgRef<>(kCatalogueRow, known ? id : MsgRef<>::kInvalid);
}
}  // namespace msg

}  // namespace velumo
