#pragma once
// Registry of entity codes: which entities carry a given code text.
//
// Several entities may carry the same code (a clone keeps its original's
// code), so the registry is a multimap of (code, data) pairs: removing one
// entity's code leaves the others registered.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Sigmex {

// A code text with its hash computed once; codes compare exactly.
class CHashedCode {
 public:
  CHashedCode() = default;
  explicit CHashedCode(std::u16string_view text);

  const std::u16string& Text() const { return text_; }
  std::size_t Hash() const { return hash_; }
  bool IsEmpty() const { return text_.empty(); }
  bool operator==(const CHashedCode& other) const {
    return hash_ == other.hash_ && text_ == other.text_;
  }

 private:
  std::u16string text_;
  std::size_t hash_ = 0;
};

struct CHashedCodeHash {
  std::size_t operator()(const CHashedCode& c) const { return c.Hash(); }
};

// Answers.
inline constexpr int kCodesOk = 0;
inline constexpr int kCodesNotFound = 1;
inline constexpr int kCodesBadArg = 10;

class CCodesRegistry {
 public:
  // The size is a hint for the expected number of codes.
  explicit CCodesRegistry(std::size_t sizeHint = 0);

  // Registers the pair; the same pair twice is kept once. 10 for an empty
  // code.
  int Add(const CHashedCode& code, uintptr_t data);
  // Removes the pair (code, data) only; 1 when it was not registered.
  int Remove(const CHashedCode& code, uintptr_t data);
  // Removes every pair of the code; 1 when there was none.
  int RemoveAll(const CHashedCode& code);
  // The data registered first among those still present; 1 when none.
  int Get(const CHashedCode& code, uintptr_t* data) const;
  std::size_t Count(const CHashedCode& code) const;
  // Number of (code, data) pairs.
  std::size_t Size() const { return pairs_; }
  void Clear() {
    map_.clear();
    pairs_ = 0;
  }

 private:
  // Each code's data in registration order, which gives Get a stable
  // answer; a code usually has one entity, rarely a few.
  std::unordered_map<CHashedCode, std::vector<uintptr_t>, CHashedCodeHash> map_;
  std::size_t pairs_ = 0;
};

}  // namespace Sigmex
