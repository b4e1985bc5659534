/*
 * Maps folded codes to slots by open addressing, with a side list for codes several slots share.
 * Add, Remove and Find hash the code and let Probe locate its entry. Probe reads an entry's code
 * from the owner, so the owner must still answer for a slot while Remove takes it out.
 */
#include "velumolib/project/code_index.h"

#include <algorithm>

#include "platform/lintra/wide_text.h"
#include "velumolib/project/probe_table.h"

namespace VelumoLib {

uint32_t CodeIndex::Hash(std::u16string_view code) {
  // Folding keeps ASCII digits and makes none: the folded code ends in the
  // same digits.
  size_t digits = 0;
  // Nine digits reach at most 999999999, which fits 32 bits; earlier ones stay in the stem.
  while (digits < 9 && digits < code.size() && code[code.size() - 1 - digits] >= u'0' &&
         code[code.size() - 1 - digits] <= u'9')
    ++digits;
  if (digits == 0) return Lintra::FoldedHash(code);
  const size_t stem = code.size() - digits;
  uint32_t number = 0;
  for (size_t i = stem; i < code.size(); ++i) number = number * 10 + (code[i] - u'0');
  // For A12 the number is 12 with 2 digits: the term is 1 * 16 + 2 = 18 and the low bits are 4.
  // The digit count sets A12 apart from A012.
  const uint32_t h = Lintra::FoldedHash(code.substr(0, stem)) +
                     ((number >> 3) * 16 + uint32_t(digits)) * 0x9E3779B9u;
  return (h & ~7u) | (number & 7);
}

// Needs a free entry to stop at, so Find and Remove return early at size_ 0 and Add grows first.
size_t CodeIndex::Probe(uint32_t hash, std::u16string_view code) const {
  const size_t mask = table_.size() - 1;
  size_t at = ProbeTable::Home(hash, shift_);
  for (; table_[at].first != kNone; at = (at + 1) & mask) {
    const Entry& e = table_[at];
    if (e.hash == hash && Lintra::SameFolding(codeOf_(owner_, e.first), code)) break;
  }
  return at;
}

namespace {
uint32_t HashOf(const CodeIndex::Entry& e) {
  return e.hash;
}
bool IsFree(const CodeIndex::Entry& e) {
  return e.first == CodeIndex::kNone;
}
}  // namespace

void CodeIndex::Grow(size_t capacity) {
  ProbeTable::Grow(table_, shift_, capacity, HashOf, IsFree);
}

void CodeIndex::Reserve(size_t count) {
  Grow(2 * count);
}

void CodeIndex::Add(std::u16string_view code, uint32_t slot) {
  if (2 * (size_ + 1) > table_.size()) Grow(2 * (size_ + 1));
  const uint32_t hash = Hash(code);
  Entry& e = table_[Probe(hash, code)];
  if (e.first == kNone) {
    e = {hash, slot, kNone};
    ++size_;
    return;
  }
  if (slot >= placeInGroup_.size())
    placeInGroup_.resize(std::max<size_t>(size_t{slot} + 1, 2 * placeInGroup_.size()));
  uint32_t group = e.more;
  if (group == kNone) {
    if (freeGroups_.empty()) {
      // Room for its return first, so that dropping a group never fails.
      freeGroups_.reserve(groups_.size() + 1);
      groups_.emplace_back();
      freeGroups_.push_back(static_cast<uint32_t>(groups_.size() - 1));
    }
    group = freeGroups_.back();
  }
  std::vector<uint32_t>& more = groups_[group];
  placeInGroup_[slot] = static_cast<uint32_t>(more.size());
  more.push_back(slot);
  // Taken off the free list only now, so a failed push_back above leaves the entry and that list
  // as they were.
  if (e.more == kNone) {
    freeGroups_.pop_back();
    e.more = group;
  }
}

void CodeIndex::DropGroup(Entry& e) {
  freeGroups_.push_back(e.more);
  e.more = kNone;
}

void CodeIndex::Erase(size_t at) {
  ProbeTable::Erase(table_, shift_, at, HashOf, IsFree);
  --size_;
}

void CodeIndex::Remove(std::u16string_view code, uint32_t slot) {
  if (size_ == 0) return;
  const size_t at = Probe(Hash(code), code);
  Entry& e = table_[at];
  if (e.first == kNone) return;
  if (e.first == slot) {
    if (e.more == kNone) return Erase(at);
    std::vector<uint32_t>& more = groups_[e.more];
    e.first = more.back();
    more.pop_back();
    if (more.empty()) DropGroup(e);
    return;
  }
  if (e.more == kNone || slot >= placeInGroup_.size()) return;
  std::vector<uint32_t>& more = groups_[e.more];
  const uint32_t place = placeInGroup_[slot];
  // A slot's place is not cleared when it leaves a list, so an old one must be checked.
  if (place >= more.size() || more[place] != slot) return;
  // The last slot fills the gap: taking 7 out of 7, 9, 12 leaves 12, 9 and sets the place of 12 to
  // 0.
  const uint32_t moved = more.back();
  more[place] = moved;
  placeInGroup_[moved] = place;
  more.pop_back();
  if (more.empty()) DropGroup(e);
}

CodeIndex::Group CodeIndex::Find(std::u16string_view code) const {
  if (size_ == 0) return {};
  const Entry& e = table_[Probe(Hash(code), code)];
  if (e.first == kNone) return {};
  if (e.more == kNone) return {e.first, {}};
  // The span points into groups_, so use it before the next Add, Remove or Clear.
  return {e.first, groups_[e.more]};
}

void CodeIndex::Clear() {
  table_ = {};
  shift_ = 32;
  size_ = 0;
  groups_ = {};
  freeGroups_ = {};
  placeInGroup_ = {};
}

}  // namespace VelumoLib
