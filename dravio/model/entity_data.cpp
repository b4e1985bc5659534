/*
 * Reads, writes and compares packed line styles, which keep either a name or a number in the same
 * field, and lets records share them. The named flag decides which reading applies.
 * CADLineStyleRef::Set finds a shared copy and Get reads it back, with a static zeroed style
 * answering for a null pointer.
 */
#include "dravio/model/entity_data.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "dravio/model/shared_copies.h"
#include "dravio/model/text_util.h"

namespace Dravio {

uint32_t CADLineStyleNumber(const CADLineStyle& style) {
  uint32_t number;
  std::memcpy(&number, style.Name, sizeof number);
  return number;
}

void CADLineStyleSetNumber(CADLineStyle& style, uint32_t number) {
  // Clears the named flag and the bytes behind the number, so equal numbers give identical bytes
  // for the byte-wise match in CADLineStyleRef::Set.
  std::memset(&style, 0, sizeof style);
  std::memcpy(style.Name, &number, sizeof number);
}

namespace {
// The style is packed and may lie on any byte: its name is read and written
// as bytes through an aligned copy.
struct TStyleName {
  char16_t Chars[CAD_LNSTYLE_NAME_LEN];
};

unsigned char* NameBytes(CADLineStyle& style) {
  return reinterpret_cast<unsigned char*>(&style) + offsetof(CADLineStyle, Name);
}

TStyleName NameOf(const CADLineStyle& style) {
  TStyleName name;
  // The const_cast just lets NameBytes serve both directions; nothing is written through it here.
  std::memcpy(name.Chars, NameBytes(const_cast<CADLineStyle&>(style)), sizeof name.Chars);
  return name;
}
}  // namespace

void CADLineStyleSetName(CADLineStyle& style, std::u16string_view name) {
  style.Flags = CAD_LNSTYLE_NAMED;
  TStyleName field;
  CopyToFixed(field.Chars, name);
  std::memcpy(NameBytes(style), field.Chars, sizeof field.Chars);
}

bool CADLineStyleEqual(const CADLineStyle& a, const CADLineStyle& b) {
  bool named = (a.Flags & CAD_LNSTYLE_NAMED) != 0;
  // A named style never equals a numbered one, whatever their name bytes hold.
  if (named != ((b.Flags & CAD_LNSTYLE_NAMED) != 0)) return false;
  if (!named) return CADLineStyleNumber(a) == CADLineStyleNumber(b);
  const TStyleName nameA = NameOf(a), nameB = NameOf(b);
  return EqualNoCase(FixedText(nameA.Chars), FixedText(nameB.Chars));
}

bool CADLineStyleIsNamed(const CADLineStyle& style, std::u16string_view name) {
  if (!(style.Flags & CAD_LNSTYLE_NAMED)) return false;
  const TStyleName own = NameOf(style);
  return EqualNoCase(FixedText(own.Chars), name);
}

namespace {
const CADLineStyle kNumberZero{};
}  // namespace

const CADLineStyle& CADLineStyleRef::Get() const {
  return Shared ? *Shared : kNumberZero;
}

void CADLineStyleRef::Set(const CADLineStyle& style) {
  Shared = TSharedCopies<CADLineStyle>::Find(style);
}

}  // namespace Dravio
