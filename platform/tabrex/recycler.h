#pragma once
// Memory of small objects kept for reuse by size, merged with its
// neighbours only by a release. Models that free and make again hundreds of
// thousands of records at once (a large delete and its undo) then take them
// back at the cost of a list pop, where the general heap would sort the
// merged holes back into its bins on every allocation.
#include <cstddef>
#include <new>

namespace Tabrex {

class CRecycler {
 public:
  static constexpr std::size_t kLargest = 2048;  // larger sizes go to the heap

  // size bytes, zeroed when asked; throws std::bad_alloc on failure. Each
  // thread keeps a few given-back blocks of each size and a stretch of
  // memory cut for it, and meets the others once a batch; the figures
  // below, a release and new limits first take the calling thread's back.
  static void* Take(std::size_t size, bool zeroed = false);
  // Memory from Take of the same size.
  static void Give(void* p, std::size_t size) noexcept;
  // Bytes of given-back blocks kept in memory for reuse since the last
  // release, and the most kept (under the address sanitizer they are
  // poisoned until taken again). A block cut from a slab is always listed for
  // reuse; past the limit an emptied slab gives its pages back to the
  // system, its blocks leave the lists and it is cut again, zeroed.
  static std::size_t KeptBytes() noexcept;
  static std::size_t KeptLimit() noexcept;
  // Frees the heap's kept blocks, gives back the pages of slabs that no
  // block in use touches and lets the heap give its free pages back: for
  // the end of a large piece of work (a project closed). Those pages are
  // kept as runs any size is cut from, their blocks listed no more.
  // Emptied memory stays in place up to SpareLimit() bytes, for the next
  // piece of work. The calling thread's own blocks go back first; other
  // threads keep theirs.
  static void Release() noexcept;
  // Bytes of emptied memory the last release left in place, and the most.
  static std::size_t SpareBytes() noexcept;
  static std::size_t SpareLimit() noexcept;
  // Address space of the slabs blocks are cut from: it grows only when no
  // block given back has the size asked for and no run is left to cut it
  // from.
  static std::size_t SlabBytes() noexcept;
  // Bytes the records of given-back memory take themselves: the slabs'
  // heads of their lists (linked through the blocks) and the runs.
  static std::size_t ListBytes() noexcept;
  // Other limits (the spare one at most the kept one), e.g. small ones for
  // tests; emptied slabs past the new kept limit give their pages back at
  // once.
  static void SetLimits(std::size_t kept, std::size_t spare) noexcept;
};

// Base of classes whose objects come from the recycler. Deleting through a
// base pointer needs a virtual destructor, as usual, so that the size is the
// whole object's.
struct TRecycled {
  static void* operator new(std::size_t size) { return CRecycler::Take(size); }
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p, std::size_t size) noexcept { CRecycler::Give(p, size); }
  // Only for a constructor that throws after a nothrow new.
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
};

}  // namespace Tabrex
