#include "dravio/model/entity_data.h"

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
  std::memset(&style, 0, sizeof style);
  std::memcpy(style.Name, &number, sizeof number);
}

void CADLineStyleSetName(CADLineStyle& style, std::u16string_view name) {
  style.Flags = CAD_LNSTYLE_NAMED;
  CopyToFixed(style.Name, name);
}

bool CADLineStyleEqual(const CADLineStyle& a, const CADLineStyle& b) {
  bool named = (a.Flags & CAD_LNSTYLE_NAMED) != 0;
  if (named != ((b.Flags & CAD_LNSTYLE_NAMED) != 0)) return false;
  if (!named) return CADLineStyleNumber(a) == CADLineStyleNumber(b);
  return EqualNoCase(FixedText(a.Name), FixedText(b.Name));
}

bool CADLineStyleIsNamed(const CADLineStyle& style, std::u16string_view name) {
  return (style.Flags & CAD_LNSTYLE_NAMED) && EqualNoCase(FixedText(style.Name), name);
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
