/*
 * Tests the record list, which owns fixed-size records and hands out their addresses, where the
 * pointer list stores pointers given to it. New records must be zeroed, and a record keeps its
 * address and handle while others are inserted, moved or removed. The record size is set by
 * NewRecList, Init or CopyFrom, and the tests show when it may change. Clear procedures receive
 * the record itself, so they can read its fields while it is removed.
 */
#include "platform/tabrex/rec_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/tabrex/tabrex.h"

namespace {

using Tabrex::IRecList;
using Node = IRecList::Node;
using ListRef = Fondix::StdRef<IRecList>;

// An odd-sized record with a field that needs alignment.
struct Rec {
  double value;
  // Where double takes 8 bytes, the fields end at byte 21 and sizeof rounds up to 24, so the
  // record size includes padding.
  char name[13];
};

ListRef MakeList() {
  return ListRef::Adopt(Tabrex::NewRecList(sizeof(Rec)));
}

// Points at the record inside the list, so writing through it changes the list.
Rec* At(IRecList* list, unsigned i) {
  return static_cast<Rec*>(list->ElementAt(i));
}

std::vector<double> Values(IRecList* list) {
  std::vector<double> out;
  for (unsigned i = 0; i < list->Count(); ++i) out.push_back(At(list, i)->value);
  return out;
}

TEST(RecList, NewRecordsAreZeroAlignedAndKeepTheirAddress) {
  auto list = MakeList();
  ASSERT_EQ(list->GetRecordSize(), sizeof(Rec));
  std::vector<std::pair<Node*, Rec*>> made;
  for (int i = 0; i < 1000; ++i) {
    Node* node = nullptr;
    void* record = nullptr;
    // Inserting in front shifts every position; addresses must not move.
    ASSERT_EQ(i % 2 ? list->PrependEmpty(&node, &record) : list->AppendEmpty(&node, &record),
              Tabrex::kListOk);
    auto* rec = static_cast<Rec*>(record);
    // The caller may place any ordinary type in a record, so addresses need the strictest standard
    // alignment, not just that of double.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rec) % alignof(std::max_align_t), 0u);
    const Rec zero{};
    EXPECT_EQ(std::memcmp(rec, &zero, sizeof(Rec)), 0);
    rec->value = i;
    made.push_back({node, rec});
  }
  // Even numbers were appended and odd ones prepended, so this removes the back half. The records
  // in front must keep both address and value.
  for (int i = 0; i < 1000; i += 2) list->RemoveNode(made[i].first);
  for (int i = 1; i < 1000; i += 2) {
    ASSERT_EQ(list->NodeElement(made[i].first), made[i].second);
    EXPECT_EQ(made[i].second->value, i);
  }
}

TEST(RecList, ReusedRecordsComeBackZeroed) {
  auto list = MakeList();
  void* record = nullptr;
  list->AppendEmpty(nullptr, &record);
  // Dirties the record, so bytes left over from its earlier use would show in the comparison
  // below.
  std::memset(record, 0xAB, sizeof(Rec));
  list->RemoveAt(0);
  list->AppendEmpty(nullptr, &record);
  const Rec zero{};
  EXPECT_EQ(std::memcmp(record, &zero, sizeof(Rec)), 0);
}

TEST(RecList, CopiesInAndOut) {
  auto list = MakeList();
  Rec a{1.5, "alpha"}, b{2.5, "beta"};
  Node* na = nullptr;
  ASSERT_EQ(list->AppendCopy(&a, &na), Tabrex::kListOk);
  // The empty record pushes alpha to index 1, and beta is then copied into index 0. The handle na
  // must still lead to alpha.
  ASSERT_EQ(list->InsertEmptyAt(0), Tabrex::kListOk);
  ASSERT_EQ(list->SetAt(0, &b), Tabrex::kListOk);
  EXPECT_STREQ(At(list.get(), 0)->name, "beta");
  EXPECT_STREQ(static_cast<Rec*>(list->NodeElement(na))->name, "alpha");
  // With two records, index 2 is past the last one for SetAt, and 3 is past the end position for
  // InsertEmptyAt.
  EXPECT_EQ(list->SetAt(2, &b), Tabrex::kListBadArgument);
  EXPECT_EQ(list->SetAt(0, nullptr), Tabrex::kListBadArgument);
  EXPECT_EQ(list->AppendCopy(nullptr), Tabrex::kListBadArgument);
  EXPECT_EQ(list->InsertEmptyAt(3), Tabrex::kListBadArgument);
}

TEST(RecList, RecordSizeRules) {
  // The factory takes no record size, so this list needs Init before it can hold anything;
  // NewRecList sets the size at once.
  auto list = ListRef::Adopt(static_cast<IRecList*>(Tabrex::tabrexAllocIntf(Tabrex::IID_IRecList)));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->AppendEmpty(), Tabrex::kListDeadNode);  // no record size yet
  EXPECT_EQ(list->Init(0, 0), Tabrex::kListBadArgument);
  ASSERT_EQ(list->Init(0, 8), Tabrex::kListOk);
  Node* old = nullptr;
  list->AppendEmpty(&old);
  EXPECT_EQ(list->Init(0, 16), Tabrex::kListDeadNode);  // holds a record
  // Asking for the size already in use succeeds even while a record is held, as nothing has to
  // change.
  EXPECT_EQ(list->Init(0, 8), Tabrex::kListOk);
  list->RemoveAll();
  ASSERT_EQ(list->Init(0, 16), Tabrex::kListOk);
  EXPECT_EQ(list->GetRecordSize(), 16u);
  Node* fresh = nullptr;
  list->AppendEmpty(&fresh);
  // A handle from before the size change must not come back to life for a record of the new size.
  EXPECT_NE(fresh, old);
  EXPECT_EQ(list->CheckNode(old), Tabrex::kListDeadNode);
  EXPECT_EQ(Tabrex::NewRecList(0), nullptr);
}

struct ClearLog {
  std::vector<double> values;  // read from the record while it is cleared
};

void RecordClear(void* record, Node*, void* user) {
  // Reads the record during the call, so its contents must still be intact while the clear
  // procedure runs.
  static_cast<ClearLog*>(user)->values.push_back(static_cast<Rec*>(record)->value);
}

TEST(RecList, ClearProcedureSeesEachRemovedRecordOnce) {
  ClearLog log;
  auto list = MakeList();
  list->SetClearProc(RecordClear, &log);
  for (int i = 1; i <= 6; ++i) {
    void* r = nullptr;
    list->AppendEmpty(nullptr, &r);
    static_cast<Rec*>(r)->value = i;
  }
  // From 1 2 3 4 5 6 this clears 1, the range then clears 3 and 4 out of 2 3 4 5 6, and the last
  // call drops 6 without clearing. That leaves 2 and 5 for the release.
  list->RemoveAt(0);
  list->RemoveRange(1, 2);
  list->RemoveNode(list->LastNode(), 0);
  EXPECT_EQ(log.values, (std::vector<double>{1, 3, 4}));
  EXPECT_EQ(Values(list.get()), (std::vector<double>{2, 5}));
  list.reset();
  EXPECT_EQ(log.values, (std::vector<double>{1, 3, 4, 2, 5}));
}

TEST(RecList, MovesKeepRecordsAndHandles) {
  auto list = MakeList();
  std::vector<Node*> nodes;
  for (int i = 0; i < 5; ++i) {
    Node* n = nullptr;
    void* r = nullptr;
    list->AppendEmpty(&n, &r);
    static_cast<Rec*>(r)->value = i;
    nodes.push_back(n);
  }
  Rec* third = At(list.get(), 2);
  // From 0 1 2 3 4 the order becomes 2 0 1 3 4, then 2 1 3 4 0, then 2 3 1 4 0, and 2 3 1 0 4 once
  // the 4 is sent to the end.
  ASSERT_EQ(list->MoveToFront(nodes[2]), Tabrex::kListOk);
  ASSERT_EQ(list->MoveToEnd(nodes[0]), Tabrex::kListOk);
  ASSERT_EQ(list->ExchangeWithNext(nodes[1]), Tabrex::kListOk);
  ASSERT_EQ(list->MoveToIndex(nodes[4], 99), Tabrex::kListOk);  // clamped to the last
  EXPECT_EQ(Values(list.get()), (std::vector<double>{2, 3, 1, 0, 4}));
  EXPECT_EQ(list->NodeElement(nodes[2]), third);
  unsigned index = 0;
  list->GetNodeIndex(nodes[1], &index);
  EXPECT_EQ(index, 2u);
  // Turning round keeps the cyclic order: 2 3 1 0 4 from index 3.
  ASSERT_EQ(list->Rotate(3), Tabrex::kListOk);
  EXPECT_EQ(Values(list.get()), (std::vector<double>{0, 4, 2, 3, 1}));
  EXPECT_EQ(list->NodeElement(nodes[2]), third);
  // Five records allow turns from index 0 to 4; a full turn by the count is refused, not treated
  // as no change.
  EXPECT_EQ(list->Rotate(5), Tabrex::kListBadArgument);
}

TEST(RecList, AppendListAndCopyFromCopyRecords) {
  auto a = MakeList();
  auto b = MakeList();
  Rec r{7, "x"};
  b->AppendCopy(&r);
  ASSERT_EQ(a->AppendList(b.get()), Tabrex::kListOk);
  At(b.get(), 0)->value = 8;
  EXPECT_EQ(Values(a.get()), (std::vector<double>{7}));  // a copy, not a share
  ASSERT_EQ(a->AppendList(a.get()), Tabrex::kListOk);
  EXPECT_EQ(Values(a.get()), (std::vector<double>{7, 7}));

  auto other = ListRef::Adopt(Tabrex::NewRecList(4));
  // The sizes differ, so appending is refused even though the other list is still empty.
  EXPECT_EQ(a->AppendList(other.get()), Tabrex::kListBadArgument);
  uint32_t word = 42;
  other->AppendCopy(&word);
  // CopyFrom replaces the contents, so it can take over the other record size although the list
  // holds records, which Init would refuse.
  ASSERT_EQ(a->CopyFrom(other.get()), Tabrex::kListOk);
  EXPECT_EQ(a->GetRecordSize(), 4u);
  ASSERT_EQ(a->Count(), 1u);
  EXPECT_EQ(*static_cast<uint32_t*>(a->ElementAt(0)), 42u);
}

// A record list emptied fills again from its first chunk: its handles
// given before stay dead, the new records are zeroed and keep their
// addresses while the list grows.
TEST(RecList, EmptiedListStartsAgainWithDeadHandles) {
  auto list = ListRef::Adopt(Tabrex::NewRecList(24));
  ASSERT_TRUE(list);
  std::vector<Node*> old;
  for (int i = 0; i < 40; ++i) {
    Node* node = nullptr;
    void* rec = nullptr;
    ASSERT_EQ(list->AppendEmpty(&node, &rec), 0u);
    // Fills the whole record, so a reused one that was not zeroed would fail the check in the
    // second round.
    std::fill_n(static_cast<unsigned char*>(rec), 24, 0xAB);
    old.push_back(node);
  }
  ASSERT_EQ(list->RemoveAll(1), 0u);
  std::vector<void*> records;
  for (int i = 0; i < 40; ++i) {
    Node* node = nullptr;
    void* rec = nullptr;
    ASSERT_EQ(list->AppendEmpty(&node, &rec), 0u);
    const auto* bytes = static_cast<const unsigned char*>(rec);
    EXPECT_TRUE(std::all_of(bytes, bytes + 24, [](unsigned char b) { return b == 0; }));
    records.push_back(rec);
  }
  for (Node* node : old) EXPECT_NE(list->CheckNode(node), 0u);
  for (unsigned i = 0; i < 40; ++i) {
    void* rec = nullptr;
    ASSERT_EQ(list->GetAt(i, &rec), 0u);
    // The addresses were noted while the list was still growing; the later appends must not have
    // moved the earlier records.
    EXPECT_EQ(rec, records[i]);
  }
}

}  // namespace
