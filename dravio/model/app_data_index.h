#pragma once
// Entities by one of their application data words: (kind, word index,
// value) to list nodes, several nodes per key allowed. One flat table with
// open addressing, so that a look-up touches a line or two of memory. Adds
// wait in a batch and go into the table together, so that a bulk of them
// (a drawing made again by an undo) does not wait on the table's memory one
// by one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Dravio {

class CAppDataIndex {
 public:
  struct Key {
    unsigned type = 0;
    unsigned index = 0;
    std::uintptr_t value = 0;
    bool operator==(const Key&) const = default;
  };

  // Answers whether a node still lives; entries of nodes that died may then
  // stay until a visit or a growth of the table finds them.
  using Alive = bool (*)(const void* node, void* user);
  void SetAlive(Alive alive, void* user) {
    alive_ = alive;
    aliveUser_ = user;
  }

  // Adds node under key unless it is there already.
  void Add(const Key& key, const void* node);
  // Puts the waiting adds into the table.
  void Flush();
  // Calls keep(node) for every node under key; those it answers false for
  // leave the index.
  template <class Keep>
  void Visit(const Key& key, Keep keep);
  // Takes node out from under key, if it is there.
  void Remove(const Key& key, const void* node);
  void Clear();
  // Room for `count` more entries, made at once: a drawing filled in bulk
  // sizes the table once, without the tables between, as a growth would
  // for one batch of them all.
  void Reserve(std::size_t count);
  // Entries the table has room for.
  std::size_t Capacity() const { return table_.size(); }
  // Entries held, those not yet found dead included.
  std::size_t Size() {
    Flush();
    return live_;
  }

 private:
  struct Entry {
    Key key;
    const void* node = nullptr;  // null: empty; kGone: taken out
  };
  static const void* const kGone;
  static constexpr std::size_t kBatch = 1024;
  static std::size_t Hash(const Key& key);
  static bool Overfull(std::size_t size, std::size_t used, std::size_t extra);
  // The size a table grows to for `extra` more entries.
  static std::size_t GrownSize(std::size_t size, std::size_t live, std::size_t extra);
  // Grows when `extra` more entries would fill the table over half.
  void MakeRoom(std::size_t extra);
  // Room for `extra` more entries, `atLeast` entries in all; drops dead and
  // taken-out ones.
  void Grow(std::size_t extra, std::size_t atLeast = 0);
  void Insert(const Key& key, const void* node);
  void Put(const Key& key, const void* node);

  std::vector<Entry> table_;  // size a power of two, or empty
  std::vector<Entry> waiting_;
  std::size_t live_ = 0;
  std::size_t used_ = 0;  // live and taken-out entries
  Alive alive_ = nullptr;
  void* aliveUser_ = nullptr;
};

template <class Keep>
void CAppDataIndex::Visit(const Key& key, Keep keep) {
  if (!waiting_.empty()) Flush();
  if (table_.empty()) return;
  const std::size_t mask = table_.size() - 1;
  for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
    Entry& e = table_[i];
    if (!e.node) return;
    if (e.node == kGone || !(e.key == key)) continue;
    if (!keep(e.node)) {
      e.node = kGone;
      --live_;
    }
  }
}

}  // namespace Dravio
