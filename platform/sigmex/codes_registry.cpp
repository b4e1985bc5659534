/*
 * Keeps, for each code text, the list of data values registered under it, in the order they came.
 * Add and the removers change the lists and the running total of pairs together, so Size needs no
 * counting. Lookups compare hash and text, and Get answers with the oldest value left.
 */
#include "platform/sigmex/codes_registry.h"

#include <algorithm>
#include <functional>

namespace Sigmex {

CHashedCode::CHashedCode(std::u16string_view text)
    : text_(text), hash_(std::hash<std::u16string_view>{}(text)) {}

CCodesRegistry::CCodesRegistry(std::size_t sizeHint) {
  if (sizeHint > 0) map_.reserve(sizeHint);
}

int CCodesRegistry::Add(const CHashedCode& code, uintptr_t data) {
  if (code.IsEmpty()) return kCodesBadArg;
  std::vector<uintptr_t>& list = map_[code];
  if (std::find(list.begin(), list.end(), data) != list.end()) return kCodesOk;
  list.push_back(data);
  ++pairs_;
  return kCodesOk;
}

int CCodesRegistry::Remove(const CHashedCode& code, uintptr_t data) {
  auto it = map_.find(code);
  if (it == map_.end()) return kCodesNotFound;
  std::vector<uintptr_t>& list = it->second;
  auto pos = std::find(list.begin(), list.end(), data);
  if (pos == list.end()) return kCodesNotFound;
  list.erase(pos);
  --pairs_;
  // Get reads front() without testing for an empty list, so a list that runs empty has to leave
  // the map.
  if (list.empty()) map_.erase(it);
  return kCodesOk;
}

int CCodesRegistry::RemoveAll(const CHashedCode& code) {
  auto it = map_.find(code);
  if (it == map_.end()) return kCodesNotFound;
  // Taken before the erase, which invalidates the iterator.
  pairs_ -= it->second.size();
  map_.erase(it);
  return kCodesOk;
}

int CCodesRegistry::Get(const CHashedCode& code, uintptr_t* data) const {
  if (data == nullptr) return kCodesBadArg;
  auto it = map_.find(code);
  if (it == map_.end()) return kCodesNotFound;
  *data = it->second.front();
  return kCodesOk;
}

std::size_t CCodesRegistry::Count(const CHashedCode& code) const {
  auto it = map_.find(code);
  return it == map_.end() ? 0 : it->second.size();
}

}  // namespace Sigmex
