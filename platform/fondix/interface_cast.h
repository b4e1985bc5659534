#pragma once
// dynamic_cast between the interfaces of one object, remembered by the
// object's virtual table. Interfaces inherit their bases virtually, so a
// cross cast walks the whole class graph and compares type names across
// libraries: about a thousand instructions, paid per object where a
// drawing of 100,000 objects is filled or drawn. The result of a cast
// depends only on the complete type and on which of its parts the pointer
// names, and the virtual table pointer tells both: the offset found once
// serves every later object of that type.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Fondix {

template <class To, class From>
To* InterfaceCast(From* p) {
  static_assert(std::is_polymorphic_v<From>);
  if (!p) return nullptr;
  struct Entry {
    const void* vtable = nullptr;
    std::ptrdiff_t offset = 0;
    bool found = false;
  };
  constexpr std::size_t kEntries = 8;
  thread_local Entry cache[kEntries];
  const void* vtable = *reinterpret_cast<const void* const*>(p);
  Entry& e = cache[(reinterpret_cast<std::uintptr_t>(vtable) >> 4) % kEntries];
  auto* bytes = reinterpret_cast<char*>(const_cast<std::remove_cv_t<From>*>(p));
  if (e.vtable == vtable) return e.found ? reinterpret_cast<To*>(bytes + e.offset) : nullptr;
  To* to = dynamic_cast<To*>(p);
  e.vtable = vtable;
  e.found = to != nullptr;
  e.offset = to ? reinterpret_cast<const char*>(to) - bytes : 0;
  return to;
}

}  // namespace Fondix
