#pragma once
// A set of command ids 1..65000, one bit each.
#include <array>
#include <cstdint>

namespace velumo {

class TFenzoCmdSet {
 public:
  static constexpr std::uint16_t kMaxId = 65000;

  TFenzoCmdSet() { Clear(); }
  virtual ~TFenzoCmdSet() = default;

  virtual void Clear();
  // Answers whether the id was in already; an id outside 1..65000 is refused.
  virtual bool Include(std::uint16_t id);
  // Answers whether the id was in.
  virtual bool Exclude(std::uint16_t id);
  virtual bool Contains(std::uint16_t id) const;
  // Both answer false when the two sets held the same ids.
  virtual bool Union(const TFenzoCmdSet& other);
  virtual bool Difference(const TFenzoCmdSet& other);
  virtual bool Any() const;
  virtual bool ContainsAll(const TFenzoCmdSet& other) const;

  bool operator==(const TFenzoCmdSet& other) const { return bits_ == other.bits_; }

 private:
  static bool InRange(std::uint16_t id) { return id >= 1 && id <= kMaxId; }
  // Id n is bit 7 - n % 8 of byte n / 8.
  static std::uint8_t Mask(std::uint16_t id) { return std::uint8_t(0x80u >> (id % 8)); }
  std::array<std::uint8_t, kMaxId / 8 + 1> bits_;
};

}  // namespace velumo
