#pragma once
// Shared vocabulary of the lists: node handles, procedures and result codes.
//
// A node handle names one node of one list for the node's whole life and is
// never reused, in that list or in any other: callers keep handles as ids
// (run-time ids, entity ids) long after they got them. Handles are opaque
// numbers shaped as pointers; nothing ever dereferences them. Every
// operation taking a handle checks it first and answers kListDeadNode for a
// handle that names no live node of that list.
#include <cstdint>

namespace Tabrex {

struct TPtrListNodeType_Dummy;  // never defined: handles are opaque
struct TRecListNodeType_Dummy;  // never defined: handles are opaque

// Result codes of the list operations.
inline constexpr unsigned kListOk = 0;
inline constexpr unsigned kListEnd = 1;           // no such node: before the first, after the last
inline constexpr unsigned kListDeadNode = 2;      // handle of no live node of this list
inline constexpr unsigned kListBadArgument = 10;  // null pointer, index out of range, bad size
inline constexpr unsigned kListNoMemory = 30;

// "Delete to the end" as a count of nodes.
inline constexpr unsigned kListToEnd = 0xFFFFFFFFu;

// Called for every element that leaves a list with clearing asked for. The
// node is already out of the list (its handle is dead) when this runs; a
// record list's record stays readable until the procedure returns.
using TPtrListClearProc = void (*)(void* data, TPtrListNodeType_Dummy* node, void* user);
using TRecListClearProc = void (*)(void* record, TRecListNodeType_Dummy* node, void* user);

// Orders two elements: negative, 0 or positive as a sorts before, with or
// after b. user and flags are those given to the insertion.
using TPtrListCompareProc = int (*)(const void* a, const void* b, void* user, int flags);

// Visits one element; non-zero goes on, 0 stops the visit. The visited node
// may be removed by the procedure.
using TPtrListVisitProc = int (*)(void* data, TPtrListNodeType_Dummy* node, void* user);
using TRecListVisitProc = int (*)(void* record, TRecListNodeType_Dummy* node, void* user);

}  // namespace Tabrex
