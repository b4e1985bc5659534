#pragma once
// Numbered texts of one language, read from our catalogue files:
//
//   #avvix 1
//   ; comment
//   4453=%ld: %s
//   [5502]
//   10=Primo punto:
//
// UTF-8 without BOM; "[name]" opens a section; escapes \n \r \t \\ only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fondix/guid.h"
#include "platform/fondix/std_interface.h"

namespace Avvix {

inline constexpr Fondix::Guid IID_IMsgSet{"{26B432D7-BD3F-45A7-92CE-757B24F26779}"};

// Longest text a set holds, without the terminating zero.
inline constexpr std::size_t kMaxMsgText = 2047;

// Expands the variables of a text handed out; out must not exceed
// capacity - 1 units.
using MsgVarProc = void (*)(std::u16string_view text, std::u16string& out, std::size_t capacity,
                            void* user);

class IMsgSet : public virtual Fondix::IStdInterface {
 public:
  virtual void SetVarCallback(MsgVarProc proc, void* user) = 0;
  // The lines outside any section. 0 read, 1 file missing or unreadable,
  // 2 malformed (the set is left empty).
  virtual int Load(const std::filesystem::path& path) = 0;
  // The lines of one section; 1 also when the section is absent.
  virtual int LoadPart(const std::filesystem::path& path, std::u16string_view section) = 0;
  // 0 and the expanded text, cut to capacity - 1 units and zero-ended;
  // 1 when the id is absent (buffer gets ""), 10 for a null buffer or no room.
  virtual int GetMsgText(std::uint32_t id, char16_t* buffer, std::size_t capacity) = 0;
  virtual int GetMsgText(std::uint32_t id, std::u16string& text) = 0;
  // The text as stored, without variable expansion (for the checked formatter).
  virtual int GetRawText(std::uint32_t id, std::u16string& text) = 0;
  virtual std::size_t Count() const = 0;
};

// Resolves the escapes \n \r \t \\ of a file text; false for any other.
bool UnescapeMsgText(std::u16string_view in, std::u16string& out);

// A new empty set with one reference, owned by the caller.
IMsgSet* AllocMsgSet();

}  // namespace Avvix
