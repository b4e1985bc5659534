#pragma once
// The slots of a vector set by code, without regard to case. Each code sits
// once in an open-addressed table under the hash of its folding, with its
// first slot; the codes themselves stay with the set, asked for only when
// two hashes agree. The rare further slots of a shared code are kept aside,
// each knowing its place there, so that taking one out costs the same
// however many share the code.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace VelumoLib {

class CodeIndex {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  // The code of a slot held, as its owner keeps it.
  using CodeOf = std::u16string_view (*)(const void* owner, uint32_t slot);

  // The slots of one code: first, then the others in no order.
  struct Group {
    uint32_t first = kNone;
    std::span<const uint32_t> more;
  };

  CodeIndex(CodeOf codeOf, const void* owner) : codeOf_(codeOf), owner_(owner) {}

  // Adds slot under code, which must be the code owner answers for it.
  void Add(std::u16string_view code, uint32_t slot);
  // Removes slot from code's slots, if it is there.
  void Remove(std::u16string_view code, uint32_t slot);
  // first is kNone when no slot has the code.
  Group Find(std::u16string_view code) const;
  // Room for count codes without growing.
  void Reserve(size_t count);
  void Clear();
  // The number of different codes held.
  size_t size() const { return size_; }

  struct Entry {
    uint32_t hash = 0;
    uint32_t first = kNone;  // kNone: free
    uint32_t more = kNone;   // in groups_, kNone when first is alone
  };

 private:
  // The hash of the folded code; codes that differ in the last of their
  // trailing digits alone share its upper bits.
  static uint32_t Hash(std::u16string_view code);
  // The entry of code, else the free entry where it would go.
  size_t Probe(uint32_t hash, std::u16string_view code) const;
  void Grow(size_t capacity);
  void Erase(size_t at);
  void DropGroup(Entry& e);

  CodeOf codeOf_;
  const void* owner_;
  std::vector<Entry> table_;  // a power of two long, at most half full
  uint32_t shift_ = 32;
  size_t size_ = 0;
  std::vector<std::vector<uint32_t>> groups_;
  std::vector<uint32_t> freeGroups_;
  std::vector<uint32_t> placeInGroup_;  // by slot, for the slots in a group's list
};

}  // namespace VelumoLib
