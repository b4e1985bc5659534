#pragma once
// A set of small values by tag: settings a window keeps for its tools.
#include <cstddef>
#include <cstdint>

#include "platform/fondix/std_interface.h"

namespace Tabrex {

inline constexpr Fondix::Guid IID_ITaggedValSet{"{F36AAFF1-8A06-4215-B93E-98EFB55ACD4B}"};

#pragma pack(push, 1)
// One value with its tag; self-sized, 24 bytes. The set keeps the record
// as given: which member of Value holds the number is the caller's.
struct TaggedValSetValue {
  uint32_t Size;  // 24
  uint32_t Tag;
  uint32_t Reserved[2];
  union {
    double F64;
    int32_t I32;  // in the first 4 bytes
  } Value;
};
#pragma pack(pop)
using TaggedValueRecord = TaggedValSetValue;
inline constexpr uint32_t kTaggedValSetValueSize = 24;
static_assert(sizeof(TaggedValSetValue) == kTaggedValSetValueSize);
static_assert(offsetof(TaggedValSetValue, Tag) == 4 && offsetof(TaggedValSetValue, Value) == 16);

class ITaggedValSet : public virtual Fondix::IStdDataInterface {
 public:
  // Copies the value stored under tag into value (whose Size must be 24,
  // else 10); 1 and value untouched when the set has no such tag. stored,
  // when given, receives the set's own record (null when there is none)
  // for a change in place; it stays valid until the tag is removed.
  virtual unsigned GetValue(uint32_t tag, TaggedValSetValue* value,
                            TaggedValSetValue** stored = nullptr) = 0;
  // Stores a copy under value->Tag, replacing what was there. Size not 24: 10.
  virtual unsigned SetValue(const TaggedValSetValue* value) = 0;
  // 1 when the set has no such tag.
  virtual unsigned RemoveValue(uint32_t tag) = 0;
  virtual unsigned Count() const = 0;
};

}  // namespace Tabrex
