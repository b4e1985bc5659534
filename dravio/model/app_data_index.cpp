#include "dravio/model/app_data_index.h"

#include <algorithm>

namespace Dravio {

namespace {
const char kGoneMark = 0;
}  // namespace

const void* const CAppDataIndex::kGone = &kGoneMark;

std::size_t CAppDataIndex::Hash(const Key& key) {
  std::uint64_t h =
      std::uint64_t(key.value) ^ (std::uint64_t(key.type) << 40) ^ (std::uint64_t(key.index) << 56);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

void CAppDataIndex::Add(const Key& key, const void* node) {
  if (!node) return;
  if (waiting_.capacity() == 0) waiting_.reserve(kBatch);
  waiting_.push_back({key, node});
  if (waiting_.size() >= kBatch) Flush();
}

void CAppDataIndex::Flush() {
  const std::size_t n = waiting_.size();
  if (n == 0) return;
  MakeRoom(n);
  // The entries a few adds ahead are on their way while one goes in.
  constexpr std::size_t kAhead = 8;
  const std::size_t mask = table_.size() - 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&table_[Hash(waiting_[i + kAhead].key) & mask]);
    Insert(waiting_[i].key, waiting_[i].node);
  }
  waiting_.clear();
}

void CAppDataIndex::Insert(const Key& key, const void* node) {
  const std::size_t mask = table_.size() - 1;
  Entry* gone = nullptr;
  for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
    Entry& e = table_[i];
    if (!e.node) {
      Entry& into = gone ? *gone : e;
      if (!gone) ++used_;
      into.key = key;
      into.node = node;
      ++live_;
      return;
    }
    if (e.node == kGone) {
      if (!gone) gone = &e;
    } else if (e.node == node && e.key == key) {
      return;
    }
  }
}

void CAppDataIndex::Remove(const Key& key, const void* node) {
  Visit(key, [node](const void* n) { return n != node; });
}

void CAppDataIndex::Put(const Key& key, const void* node) {
  const std::size_t mask = table_.size() - 1;
  std::size_t i = Hash(key) & mask;
  while (table_[i].node) i = (i + 1) & mask;
  table_[i] = {key, node};
  ++live_;
  ++used_;
}

bool CAppDataIndex::Overfull(std::size_t size, std::size_t used, std::size_t extra) {
  // At most half full: probes stay short.
  return size == 0 || 2 * (used + extra) > size;
}

std::size_t CAppDataIndex::GrownSize(std::size_t size, std::size_t live, std::size_t extra) {
  size = std::max<std::size_t>(16, size);
  while (size < 4 * (live + extra + 1)) size *= 2;
  return size;
}

void CAppDataIndex::MakeRoom(std::size_t extra) {
  if (Overfull(table_.size(), used_, extra)) Grow(extra);
}

void CAppDataIndex::Grow(std::size_t extra, std::size_t atLeast) {
  // Taken-out entries stay behind, and so do dead ones; the table holds four
  // times the live ones and never shrinks, so that a drawing emptied and
  // filled again (a large delete and its undo) does not grow it again step
  // by step.
  if (alive_) {
    for (Entry& e : table_) {
      if (e.node && e.node != kGone && !alive_(e.node, aliveUser_)) {
        e.node = kGone;
        --live_;
      }
    }
  }
  const std::size_t size = std::max(GrownSize(table_.size(), live_, extra), atLeast);
  std::vector<Entry> old(size);
  old.swap(table_);
  live_ = used_ = 0;
  for (const Entry& e : old)
    if (e.node && e.node != kGone) Put(e.key, e.node);
}

void CAppDataIndex::Reserve(std::size_t count) {
  Flush();
  // Grown once as for one batch of them all: four times the live entries,
  // so that a paste or an undo of as many again still fits.
  MakeRoom(count);
}

void CAppDataIndex::Clear() {
  table_.clear();
  table_.shrink_to_fit();
  waiting_.clear();
  live_ = used_ = 0;
}

}  // namespace Dravio
