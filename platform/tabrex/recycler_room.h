#pragma once
// Room in the recycler made ahead of a large piece of work: the fresh
// slabs it lacks, first touched by the caller, e.g. on all cores, so that
// the work does not wait on the system page after page on one thread.
#include <cstddef>
#include <functional>
#include <span>

namespace Tabrex {

// Each slab the recycler cuts blocks from, and its alignment.
inline constexpr std::size_t kRecyclerSlabBytes = std::size_t{2} << 20;

// Given the starts of fresh slabs, kRecyclerSlabBytes each, to write with
// zeros before any block is cut from them.
using TRecyclerTouch = std::function<void(std::span<void* const> slabs)>;

// Room for about `bytes` of new blocks, as far as the free memory the
// recycler holds falls short: fresh slabs, handed to `touch`, then cut
// after the memory held now. Nothing in a build without slabs.
void PrepareRecyclerRoom(std::size_t bytes, const TRecyclerTouch& touch);

}  // namespace Tabrex
