/*
 * Keeps command ids as a bit array and combines whole sets byte by byte. Ids out of range are
 * turned away before any indexing, so the unused bits stay clear and comparing bytes compares ids.
 */
#include "velumo/foundation/fenzo_cmd_set.h"

#include <algorithm>

namespace velumo {

void TFenzoCmdSet::Clear() {
  bits_.fill(0);
}

bool TFenzoCmdSet::Include(std::uint16_t id) {
  if (!InRange(id)) return false;
  // Id 10 lies in byte 1 under mask 0x20.
  std::uint8_t& byte = bits_[id / 8];
  const bool was = (byte & Mask(id)) != 0;
  byte |= Mask(id);
  return was;
}

bool TFenzoCmdSet::Exclude(std::uint16_t id) {
  if (!InRange(id)) return false;
  std::uint8_t& byte = bits_[id / 8];
  const bool was = (byte & Mask(id)) != 0;
  byte &= std::uint8_t(~Mask(id));
  return was;
}

bool TFenzoCmdSet::Contains(std::uint16_t id) const {
  return InRange(id) && (bits_[id / 8] & Mask(id)) != 0;
}

// True means only that the sets differed: adding a smaller subset changes nothing and still gives
// true.
bool TFenzoCmdSet::Union(const TFenzoCmdSet& other) {
  if (bits_ == other.bits_) return false;
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
  return true;
}

bool TFenzoCmdSet::Difference(const TFenzoCmdSet& other) {
  // Compared before the loop; two equal sets leave this one empty and still give false.
  const bool same = bits_ == other.bits_;
  for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] &= std::uint8_t(~other.bits_[i]);
  return !same;
}

bool TFenzoCmdSet::Any() const {
  return std::any_of(bits_.begin(), bits_.end(), [](std::uint8_t b) { return b != 0; });
}

bool TFenzoCmdSet::ContainsAll(const TFenzoCmdSet& other) const {
  for (std::size_t i = 0; i < bits_.size(); ++i)
    if ((other.bits_[i] & ~bits_[i]) != 0) return false;
  return true;
}

}  // namespace velumo
