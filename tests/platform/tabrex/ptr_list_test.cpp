/*
 * Tests the pointer list made by NewPtrList: its elements, the node handles that name them, its
 * error codes and its callbacks. Small numbers stand in for the stored pointers, so elements can
 * be compared by value. Several tests keep a vector of handle and number pairs, apply each change
 * to both sides and let ExpectConsistent compare index, data, neighbours and walk. Others record
 * what the clear procedure is given, since elements may leave with or without clearing, and the
 * last release clears what remains.
 */
#include "platform/tabrex/ptr_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tabrex.h"

namespace {

using Tabrex::IPtrList;
using Node = IPtrList::Node;
using ListRef = Fondix::StdRef<IPtrList>;

// NewPtrList returns a list that already carries one reference. Adopt takes that one over without
// adding another, so resetting the ref is the last release.
ListRef MakeList() {
  return ListRef::Adopt(Tabrex::NewPtrList());
}

// The number becomes the pointer's value and points at no object; callbacks must turn it back with
// Untag and not dereference it.
void* Tag(uintptr_t v) {
  return reinterpret_cast<void*>(v);
}
uintptr_t Untag(void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

// The list's elements in order, read by index.
std::vector<uintptr_t> Elements(IPtrList* list) {
  std::vector<uintptr_t> out;
  for (unsigned i = 0; i < list->Count(); ++i) out.push_back(Untag(list->ElementAt(i)));
  return out;
}

// Every node's index, data, neighbours and the walk agree with the order.
void ExpectConsistent(IPtrList* list, const std::vector<std::pair<Node*, uintptr_t>>& model) {
  ASSERT_EQ(list->Count(), model.size());
  // Follows NextNode in step with the index, so the links and the positions are checked against
  // each other. After the last node it must be null.
  Node* walk = list->FirstNode();
  for (unsigned i = 0; i < model.size(); ++i) {
    auto [node, data] = model[i];
    unsigned index = 0;
    ASSERT_EQ(list->GetNodeIndex(node, &index), Tabrex::kListOk);
    EXPECT_EQ(index, i);
    EXPECT_EQ(Untag(list->NodeElement(node)), data);
    EXPECT_EQ(Untag(list->ElementAt(i)), data);
    Node* at = nullptr;
    list->GetNodeAt(i, &at);
    EXPECT_EQ(at, node);
    EXPECT_EQ(walk, node);
    // The first node has no predecessor and must give null; the others must give the handle just
    // before them in the model.
    EXPECT_EQ(list->PrevNode(node), i ? model[i - 1].first : nullptr);
    walk = list->NextNode(walk);
  }
  EXPECT_EQ(walk, nullptr);
}

TEST(PtrList, FactoryAnswersTheInterfaceOfTheIdAndNullForOthers) {
  auto* list = static_cast<IPtrList*>(Tabrex::tabrexAllocIntf(Tabrex::IID_IPtrList));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetRefCount(), 1u);
  // QueryInterface adds a reference. That is why the list is still usable after the first Release,
  // and why a second one is needed to free it.
  void* again = nullptr;
  EXPECT_EQ(list->QueryInterface(Tabrex::IID_IPtrList, &again), Fondix::kQIOk);
  EXPECT_EQ(again, list);
  list->Release();
  EXPECT_EQ(list->CastToTopInterface(), static_cast<Fondix::IStdInterface*>(list));
  list->Release();
  EXPECT_EQ(Tabrex::tabrexAllocIntf(Fondix::Guid{"{11111111-2222-3333-4444-555555555555}"}),
            nullptr);
}

TEST(PtrList, HandlesKeepNamingTheirElementsThroughInsertsAndDeletes) {
  auto list = MakeList();
  std::vector<std::pair<Node*, uintptr_t>> model;
  for (uintptr_t v = 1; v <= 6; ++v) {
    Node* n = nullptr;
    ASSERT_EQ(list->Append(Tag(v), &n), Tabrex::kListOk);
    model.push_back({n, v});
  }
  // From 1 2 3 4 5 6 the steps give 10 1 2 3 4 5 6, then 10 1 2 11 3 4 5 6, then 10 2 11 3 4 5 6,
  // and at last 10 2 11 3 5 6. The handles stored at the start must still name their own numbers.
  Node* n = nullptr;
  ASSERT_EQ(list->Prepend(Tag(10), &n), Tabrex::kListOk);
  model.insert(model.begin(), {n, 10});
  ASSERT_EQ(list->InsertAt(3, Tag(11), &n), Tabrex::kListOk);
  model.insert(model.begin() + 3, {n, 11});
  ASSERT_EQ(list->RemoveAt(1), Tabrex::kListOk);
  model.erase(model.begin() + 1);
  // The list goes first because the handle is read from the model entry that the next line erases.
  ASSERT_EQ(list->RemoveNode(model[4].first), Tabrex::kListOk);
  model.erase(model.begin() + 4);
  ExpectConsistent(list.get(), model);
}

TEST(PtrList, DeadAndForeignHandlesAreRefusedEverywhere) {
  auto list = MakeList();
  auto other = MakeList();
  Node *dead = nullptr, *live = nullptr, *foreign = nullptr;
  list->Append(Tag(1), &dead);
  list->Append(Tag(2), &live);
  other->Append(Tag(3), &foreign);
  ASSERT_EQ(list->RemoveNode(dead), Tabrex::kListOk);
  Node* reused = nullptr;
  list->Append(Tag(4), &reused);  // takes the freed slot
  // The slot is the same but the handle is not; otherwise an old handle would silently name the
  // new element.
  EXPECT_NE(reused, dead);

  // A removed node, a node of another list, null, and two bit patterns that no list handed out.
  // The list has to refuse them without relying on what they point to.
  const Node* bad[] = {dead, foreign, nullptr, reinterpret_cast<Node*>(uintptr_t{1}),
                       reinterpret_cast<Node*>(~uintptr_t{0})};
  for (const Node* c : bad) {
    Node* node = const_cast<Node*>(c);
    SCOPED_TRACE(reinterpret_cast<uintptr_t>(node));
    EXPECT_EQ(list->CheckNode(node), Tabrex::kListDeadNode);
    // Filled beforehand, so that null afterwards proves the failing call wrote its result.
    void* data = Tag(99);
    EXPECT_EQ(list->GetNodeData(node, &data), Tabrex::kListDeadNode);
    EXPECT_EQ(data, nullptr);
    unsigned index = 0;
    EXPECT_EQ(list->GetNodeIndex(node, &index), Tabrex::kListDeadNode);
    // A failed lookup gives an index that cannot be mistaken for a position; 0 would look like the
    // first element.
    EXPECT_EQ(index, 0xFFFFFFFFu);
    Node* out = live;
    EXPECT_EQ(list->GetNextNode(node, &out), Tabrex::kListDeadNode);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(list->GetPrevNode(node, &out), Tabrex::kListDeadNode);
    EXPECT_EQ(list->SetNodeData(node, Tag(5)), Tabrex::kListDeadNode);
    EXPECT_EQ(list->RemoveNode(node), Tabrex::kListDeadNode);
    EXPECT_EQ(list->ExchangeWithNext(node), Tabrex::kListDeadNode);
    EXPECT_EQ(list->ExchangeWithPrev(node), Tabrex::kListDeadNode);
    EXPECT_EQ(list->MoveToFront(node), Tabrex::kListDeadNode);
    EXPECT_EQ(list->MoveToEnd(node), Tabrex::kListDeadNode);
    EXPECT_EQ(list->MoveToIndex(node, 0), Tabrex::kListDeadNode);
  }
  // None of the refused calls may have changed the list: 2 and the later 4 are still there in
  // order.
  EXPECT_EQ(Elements(list.get()), (std::vector<uintptr_t>{2, 4}));
  // The foreign handle was refused for belonging elsewhere, not for being dead, and its own list
  // still accepts it.
  EXPECT_EQ(other->CheckNode(foreign), Tabrex::kListOk);
}

TEST(PtrList, IndexAndEndErrors) {
  auto list = MakeList();
  void* data = Tag(1);
  EXPECT_EQ(list->GetAt(0, &data), Tabrex::kListBadArgument);
  EXPECT_EQ(data, nullptr);
  Node* n = reinterpret_cast<Node*>(Tag(1));
  EXPECT_EQ(list->GetFirstNode(&n), Tabrex::kListEnd);
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(list->GetLastNode(&n), Tabrex::kListEnd);
  // An empty list has one place to insert, index 0, so 1 is already out of range.
  EXPECT_EQ(list->InsertAt(1, Tag(1)), Tabrex::kListBadArgument);
  EXPECT_EQ(list->RemoveAt(0), Tabrex::kListBadArgument);
  // Emptying an empty list is a success, unlike removing by an index that does not exist.
  EXPECT_EQ(list->RemoveAll(), Tabrex::kListOk);
  list->Append(Tag(1), &n);
  EXPECT_EQ(list->SetAt(1, Tag(2)), Tabrex::kListBadArgument);
  // The handle is argument and result at once, so n no longer names the node after this call; it
  // is fetched again before the exchanges.
  EXPECT_EQ(list->GetNextNode(n, &n), Tabrex::kListEnd);
  list->GetFirstNode(&n);
  // A single node has no neighbour on either side. The handle is good, so the answer is kListEnd
  // and not kListDeadNode.
  EXPECT_EQ(list->ExchangeWithNext(n), Tabrex::kListEnd);
  EXPECT_EQ(list->ExchangeWithPrev(n), Tabrex::kListEnd);
  EXPECT_EQ(list->GetAt(0, nullptr), Tabrex::kListBadArgument);
  EXPECT_EQ(list->SetOption(8, 1), Tabrex::kListBadArgument);
  EXPECT_EQ(list->SetOption(1, 256), Tabrex::kListOk);
  unsigned v = 0;
  EXPECT_EQ(list->GetOption(1, &v), Tabrex::kListOk);
  EXPECT_EQ(v, 256u);
  // Both bounds count as within: one element fits 1 to 1 but not 2 to 5.
  EXPECT_EQ(list->IsCountWithin(1, 1), Tabrex::kListOk);
  EXPECT_EQ(list->IsCountWithin(2, 5), Tabrex::kListEnd);
}

// Random inserts, removals and moves against a plain vector: after every
// step each handle must give its element and its index.
TEST(PtrList, IndexCacheFollowsEveryKindOfChange) {
  auto list = MakeList();
  std::vector<std::pair<Node*, uintptr_t>> model;
  std::mt19937 rng(12345);
  uintptr_t next = 1;
  for (int step = 0; step < 3000; ++step) {
    // The argument must not be zero, so callers pass the size plus one or make sure that the model
    // holds something.
    auto pick = [&](size_t n) { return static_cast<unsigned>(rng() % n); };
    // Three of the eleven values insert one element each, while one removes a single element and
    // one removes two on average. The length therefore wanders near the short end, where edge
    // positions come up often. An empty model always inserts.
    unsigned op = pick(11);
    if (model.empty() || op < 3) {
      unsigned at = pick(model.size() + 1);
      Node* n = nullptr;
      ASSERT_EQ(list->InsertAt(at, Tag(next), &n), Tabrex::kListOk);
      // The value goes up with each insert, so no two elements share a number and a mix-up shows.
      model.insert(model.begin() + at, {n, next++});
      continue;
    }
    unsigned i = pick(model.size());
    Node* node = model[i].first;
    switch (op) {
      case 3:
        ASSERT_EQ(list->RemoveNode(node), Tabrex::kListOk);
        model.erase(model.begin() + i);
        break;
      case 4: {
        unsigned count = 1 + pick(3);
        ASSERT_EQ(list->RemoveRange(i, count), Tabrex::kListOk);
        // The range may run past the end, and the list cuts it off. The model has to do the same:
        // with 4 elements, i = 3 and count = 3, the end is min(4, 6) = 4 and one element goes.
        model.erase(model.begin() + i, model.begin() + std::min<size_t>(model.size(), i + count));
        break;
      }
      case 5:
        // The last node has nothing to change places with and would answer kListEnd, so the step
        // is skipped.
        if (i + 1 < model.size()) {
          ASSERT_EQ(list->ExchangeWithNext(node), Tabrex::kListOk);
          std::swap(model[i], model[i + 1]);
        }
        break;
      case 6:
        if (i > 0) {
          ASSERT_EQ(list->ExchangeWithPrev(node), Tabrex::kListOk);
          std::swap(model[i], model[i - 1]);
        }
        break;
      case 7: {
        // The index is the place after the node is taken out, which is why the model erases first
        // and then inserts at to without adjusting it.
        unsigned to = pick(model.size());
        ASSERT_EQ(list->MoveToIndex(node, to), Tabrex::kListOk);
        auto item = model[i];
        model.erase(model.begin() + i);
        model.insert(model.begin() + to, item);
        break;
      }
      case 8:
        ASSERT_EQ(list->MoveToFront(node), Tabrex::kListOk);
        // node was copied out of the model above, so it stays usable after its entry is erased.
        model.erase(model.begin() + i);
        model.insert(model.begin(), {node, Untag(list->NodeElement(node))});
        break;
      case 9:
        // Element i becomes the first and those before it follow at the end: 1 2 3 rotated by 1
        // gives 2 3 1. An i of 0 changes nothing.
        ASSERT_EQ(list->Rotate(i), Tabrex::kListOk);
        std::rotate(model.begin(), model.begin() + i, model.end());
        break;
      default:
        ASSERT_EQ(list->MoveToEnd(node), Tabrex::kListOk);
        model.erase(model.begin() + i);
        model.push_back({node, Untag(list->NodeElement(node))});
        break;
    }
    // Ask one node's index each step so that stale cached positions show.
    if (!model.empty()) {
      // A single random node is asked, so positions worked out earlier are left in place across
      // several changes instead of being renewed at each step.
      unsigned probe = pick(model.size()), index = 0;
      ASSERT_EQ(list->GetNodeIndex(model[probe].first, &index), Tabrex::kListOk);
      ASSERT_EQ(index, probe);
    }
  }
  ExpectConsistent(list.get(), model);
}

struct ClearLog {
  // May stay null; RecordClear then skips its check of the handle.
  IPtrList* list = nullptr;
  std::vector<uintptr_t> cleared;
  std::vector<Node*> nodes;
  bool nodesDead = true;
};

void RecordClear(void* data, Node* node, void* user) {
  auto* log = static_cast<ClearLog*>(user);
  log->cleared.push_back(Untag(data));
  log->nodes.push_back(node);
  // By the time the procedure runs, its node must already be out of the list, so the handle has to
  // be refused.
  if (log->list && log->list->CheckNode(node) != Tabrex::kListDeadNode) log->nodesDead = false;
}

TEST(PtrList, ClearProcedureRunsOnceForEachElementThatLeavesWithClearing) {
  struct Case {
    const char* name;
    void (*remove)(IPtrList*);
    std::vector<uintptr_t> cleared;
    // Also what the last release must clear, so each element is accounted for, cleared by the
    // removal or at the end.
    std::vector<uintptr_t> left;
  };
  const Case cases[] = {
      {"RemoveAt", [](IPtrList* l) { l->RemoveAt(1); }, {2}, {1, 3, 4, 5}},
      {"RemoveNode", [](IPtrList* l) { l->RemoveNode(l->LastNode()); }, {5}, {1, 2, 3, 4}},
      {"RemoveRange", [](IPtrList* l) { l->RemoveRange(1, 2); }, {2, 3}, {1, 4, 5}},
      {"RemoveRange to end",
       [](IPtrList* l) { l->RemoveRange(2, Tabrex::kListToEnd); },
       {3, 4, 5},
       {1, 2}},
      {"RemoveRange past end", [](IPtrList* l) { l->RemoveRange(3, 9); }, {4, 5}, {1, 2, 3}},
      {"RemoveAll", [](IPtrList* l) { l->RemoveAll(); }, {1, 2, 3, 4, 5}, {}},
      {"without clearing", [](IPtrList* l) { l->RemoveAt(0, 0); }, {}, {2, 3, 4, 5}},
      {"SetAt does not clear", [](IPtrList* l) { l->SetAt(0, Tag(9)); }, {}, {9, 2, 3, 4, 5}},
      {"CopyFrom clears first",
       [](IPtrList* l) {
         // The source has no clear procedure, so its release at the end of the lambda records
         // nothing. The target keeps its own, which is why 7 is cleared later on.
         auto src = MakeList();
         src->Append(Tag(7));
         l->CopyFrom(src.get());
       },
       {1, 2, 3, 4, 5},
       {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list keeps a pointer to log. Declared first, log is destroyed after the list and
    // outlives its last callback.
    ClearLog log;
    auto list = MakeList();
    log.list = list.get();
    list->SetClearProc(RecordClear, &log);
    for (uintptr_t v = 1; v <= 5; ++v) list->Append(Tag(v));
    c.remove(list.get());
    EXPECT_EQ(log.cleared, c.cleared);
    EXPECT_TRUE(log.nodesDead);
    EXPECT_EQ(Elements(list.get()), c.left);
    // The list is about to be released, so RecordClear should only record and not ask it about
    // handles; the log is emptied to show the last release alone.
    log.list = nullptr;
    log.cleared.clear();
    list.reset();  // the last release clears what is left
    EXPECT_EQ(log.cleared, c.left);
  }
}

TEST(PtrList, StdClassFreeClearsEveryElement) {
  ClearLog log;
  IPtrList* list = Tabrex::NewPtrList();
  list->SetClearProc(RecordClear, &log);
  list->Append(Tag(1));
  list->Append(Tag(2));
  // With a second reference held, a plain Release would not be the last one; StdClassFree must
  // clear the elements all the same.
  list->AddRef();
  Fondix::StdClassFree(list);
  EXPECT_EQ(log.cleared, (std::vector<uintptr_t>{1, 2}));
}

// A clear procedure may use its list while the list goes.
TEST(PtrList, ClearProcedureMayCallTheListWhileItIsReleased) {
  struct Seen {
    IPtrList* list;
    std::vector<unsigned> counts;
  } seen{Tabrex::NewPtrList(), {}};
  seen.list->SetClearProc(
      [](void*, Node*, void* user) {
        auto* s = static_cast<Seen*>(user);
        // The list is emptied before the first callback, so both calls see a count of 0 and not 1
        // or 2.
        s->counts.push_back(s->list->Count());
        Node* n = nullptr;
        s->list->Append(nullptr, &n);  // a list being emptied still answers
        // The 0 removes without clearing. With clearing, this procedure would be called for the
        // node it just added, add another, and never end.
        s->list->RemoveNode(n, 0);
      },
      &seen);
  seen.list->Append(Tag(1));
  seen.list->Append(Tag(2));
  seen.list->Release();
  EXPECT_EQ(seen.counts, (std::vector<unsigned>{0, 0}));
}

TEST(PtrList, DropNullDataRemovesNullsWithoutClearing) {
  ClearLog log;
  auto list = MakeList();
  list->SetClearProc(RecordClear, &log);
  std::vector<Node*> nodes;
  // The nulls stand alone and side by side, so a removal that skips the element after a removed
  // one would leave one behind.
  for (uintptr_t v : {1, 0, 2, 0, 0, 3}) {
    Node* n = nullptr;
    list->Append(Tag(v), &n);
    nodes.push_back(n);
  }
  ASSERT_EQ(list->DropNullData(), Tabrex::kListOk);
  EXPECT_TRUE(log.cleared.empty());
  // The nodes that stay keep their handles while their indices close up: the last goes from 5 to
  // 2.
  ExpectConsistent(list.get(), {{nodes[0], 1}, {nodes[2], 2}, {nodes[5], 3}});
  EXPECT_EQ(list->CheckNode(nodes[1]), Tabrex::kListDeadNode);
}

int CompareValues(const void* a, const void* b, void* user, int flags) {
  // The user pointer carries the call counter, and flags must arrive as the 7 given to
  // InsertSorted.
  ++*static_cast<int*>(user);
  EXPECT_EQ(flags, 7);
  // Order by the tens digit only, so equal keys are distinguishable.
  auto ka = Untag(const_cast<void*>(a)) / 10, kb = Untag(const_cast<void*>(b)) / 10;
  return ka < kb ? -1 : ka > kb ? 1 : 0;
}

TEST(PtrList, SortedInsertKeepsOrderAndInsertionOrderOfEqualKeys) {
  auto list = MakeList();
  int calls = 0;
  for (uintptr_t v : {30, 10, 20, 31, 11, 50, 32, 0, 40})
    ASSERT_EQ(list->InsertSorted(Tag(v), CompareValues, &calls, 7), Tabrex::kListOk);
  // 30, 31 and 32 share the key 3 and stand in the order they were inserted, so a new element goes
  // behind its equals. The same holds for 10 and 11.
  EXPECT_EQ(Elements(list.get()), (std::vector<uintptr_t>{0, 10, 11, 20, 30, 31, 32, 40, 50}));
  EXPECT_GT(calls, 0);
  Node* n = nullptr;
  EXPECT_EQ(list->InsertSorted(Tag(1), nullptr, nullptr, 0, &n), Tabrex::kListBadArgument);
  EXPECT_EQ(n, nullptr);
}

TEST(PtrList, EnumStopsOnZeroAndSurvivesRemovalOfTheVisitedNode) {
  auto list = MakeList();
  for (uintptr_t v = 1; v <= 6; ++v) list->Append(Tag(v));
  struct Visit {
    IPtrList* list;
    std::vector<uintptr_t> seen;
  } visit{list.get(), {}};
  // Removes every even element while visiting it.
  auto removeEven = [](void* data, Node* node, void* user) -> int {
    auto* v = static_cast<Visit*>(user);
    v->seen.push_back(Untag(data));
    // Enum must find its way on from a node that is gone: after 2 is removed, 3 still has to be
    // visited, and 6 is removed as the last node.
    if (Untag(data) % 2 == 0) v->list->RemoveNode(node);
    return 1;
  };
  EXPECT_EQ(list->Enum(removeEven, &visit), Tabrex::kListOk);
  EXPECT_EQ(visit.seen, (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Elements(list.get()), (std::vector<uintptr_t>{1, 3, 5}));
  visit.seen.clear();
  auto stopAt3 = [](void* data, Node*, void* user) -> int {
    static_cast<Visit*>(user)->seen.push_back(Untag(data));
    // Gives 0 at 3, which ends the walk after that element was seen; 5 is not reached and Enum
    // answers kListEnd.
    return Untag(data) != 3;
  };
  EXPECT_EQ(list->Enum(stopAt3, &visit), Tabrex::kListEnd);
  EXPECT_EQ(visit.seen, (std::vector<uintptr_t>{1, 3}));
  EXPECT_EQ(list->Enum(nullptr, nullptr), Tabrex::kListBadArgument);
}

TEST(PtrList, AppendListCopiesPointersAlsoFromItself) {
  auto a = MakeList();
  auto b = MakeList();
  a->Append(Tag(1));
  b->Append(Tag(2));
  b->Append(Tag(3));
  ASSERT_EQ(a->AppendList(b.get()), Tabrex::kListOk);
  // The list is both source and target here. Only the three elements present at the start may be
  // copied, or the loop would chase its own growth.
  ASSERT_EQ(a->AppendList(a.get()), Tabrex::kListOk);
  EXPECT_EQ(Elements(a.get()), (std::vector<uintptr_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(Elements(b.get()), (std::vector<uintptr_t>{2, 3}));
  EXPECT_EQ(a->AppendList(nullptr), Tabrex::kListBadArgument);
}

}  // namespace
