/*
 * Checks the vector set through its interface: how vectors get codes, unique IDs and runtime IDs,
 * how they are found, moved, cloned, counted and deleted, and which result codes refusals give.
 * Tests build their own sets with MakeSet, make vectors mostly through New and NewEx, and read the
 * outcome back as a list of codes or by lookups. Vectors are held by counted references, so an
 * object can outlive its place in the set, and several tests rely on that. Two longer tests run
 * mixed edits against a model or a plain scan and count the mismatches. CheckModified answers 0
 * for changed and 1 for unchanged, and SetModified(0) clears the mark.
 */
#include "velumolib/project/vectors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/velumolib/project/vector_fixture.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

const VelumoVectorKind kPolyline{VVK_POLYLINE, 0};
const VelumoVectorKind kMainPolygon{VVK_POLYGON, VVS_MAINPOLYGON};
const VelumoVectorKind kLegend{VVK_IMGINFOS, VVS_IMGINFOS_LEGEND};

// The set chooses the code and the unique ID. The result owns one reference, and dropping it at
// once, as many tests do, leaves the vector in the set.
VectorRef New(IVelumoVectorsImp* set, const VelumoVectorKind& kind = kPolyline) {
  IVelumoVector* v = nullptr;
  EXPECT_EQ(set->NewVector(&kind, &v, nullptr, nullptr), 0u);
  return VectorRef::Adopt(v);
}

// Passing kNoVectorUniqueID or a null code leaves that part to the set, so either can be given
// without the other.
VectorRef NewEx(IVelumoVectorsImp* set, VelumoVectorUniqueID id, const char16_t* code) {
  IVelumoVector* v = nullptr;
  EXPECT_EQ(set->NewVectorEx(&kPolyline, &v, id, code, nullptr), 0u);
  return VectorRef::Adopt(v);
}

VelumoVectorUniqueID UidOf(IVelumoVector* v) {
  VelumoVectorUniqueID id = 0;
  v->GetUniqueID(&id);
  return id;
}

VelumoVectorRuntimeID RidOf(IVelumoVector* v) {
  VelumoVectorRuntimeID id = 0;
  v->GetRuntimeID(&id);
  return id;
}

// The codes of the set, in order.
std::u16string Codes(IVelumoVectorsImp* set) {
  uint32_t n = 0;
  set->GetCount(&n);
  std::u16string out;
  for (uint32_t i = 0; i < n; ++i) {
    IVelumoVector* v = nullptr;
    set->GetVectorByIndex(i, &v);
    // The comma goes before every code but the first, as in "V1,V2". Tests compare the whole
    // string, so it shows order and content at once.
    if (i) out += u',';
    out += CodeOf(v);
    // GetVectorByIndex hands out a reference, and v is a bare pointer, so it is released by hand.
    v->Release();
  }
  return out;
}

TEST(VectorSet, FirstVectorsAreNumberedInOrder) {
  auto set = MakeSet();
  // Starting at 99 shows that GetCount writes the 0 itself.
  uint32_t n = 99;
  EXPECT_EQ(set->GetCount(&n), 0u);
  EXPECT_EQ(n, 0u);
  auto a = New(set.get());
  auto b = New(set.get());
  EXPECT_EQ(CodeOf(a.get()), u"V1");
  EXPECT_EQ(CodeOf(b.get()), u"V2");
  EXPECT_EQ(UidOf(a.get()), 1u);
  EXPECT_EQ(UidOf(b.get()), 2u);
  EXPECT_EQ(set->CheckModified(), 0);
}

// After the deletion one vector is left, so number 2 is tried first. V2 is taken, and the free V1
// is given. Unique IDs come from a counter that deletions do not lower: 1 and 2 are used up, so
// the next is 3.
TEST(VectorSet, ADeletedCodeIsGivenAgainButNotItsUniqueID) {
  auto set = MakeSet();
  auto a = New(set.get());
  auto b = New(set.get());
  // DeleteThisVector takes over the caller's reference, so it is detached here and not released a
  // second time.
  ASSERT_EQ(set->DeleteThisVector(a.detach()), 0u);
  auto c = New(set.get());
  EXPECT_EQ(CodeOf(c.get()), u"V1");
  EXPECT_EQ(UidOf(c.get()), 3u);
  EXPECT_EQ(Codes(set.get()), u"V2,V1");
}

TEST(VectorSet, CodesAreFoundWhateverTheirCase) {
  auto set = MakeSet();
  NewEx(set.get(), kNoVectorUniqueID, u"X1");
  NewEx(set.get(), kNoVectorUniqueID, u"AB");
  NewEx(set.get(), kNoVectorUniqueID, u"Façade-Ä");
  struct Case {
    const char16_t* code;
    unsigned result;
    uint32_t index;
  };
  // Indices follow the order of making: X1 is 0, AB is 1, Façade-Ä is 2. Case folding reaches past
  // ASCII, so FAÇADE-ä finds 2. A code that no vector holds, here also the empty one, gives result
  // 1 and index 0xFFFFFFFF.
  const std::vector<Case> cases = {
      {u"x1", 0, 0},       {u"X1", 0, 0},          {u"ab", 0, 1},        {u"aB", 0, 1},
      {u"FAÇADE-ä", 0, 2}, {u"X2", 1, 0xFFFFFFFF}, {u"", 1, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    // No row expects 7, so an index that was not written fails the comparison.
    uint32_t index = 7;
    EXPECT_EQ(set->IndexOfVectorByCode(c.code, &index), c.result);
    EXPECT_EQ(index, c.index);
  }
  VelumoVectorUniqueID uid = 0;
  EXPECT_EQ(set->UniqueIDOfVectorByCode(u"ab", &uid), 0u);
  EXPECT_EQ(uid, 2u);
  // A miss also overwrites the output, so the 2 found just before does not linger.
  EXPECT_EQ(set->UniqueIDOfVectorByCode(u"zz", &uid), 1u);
  EXPECT_EQ(uid, kNoVectorUniqueID);
  VelumoVectorRuntimeID rid = 5;
  EXPECT_EQ(set->RuntimeIDOfVectorByCode(u"zz", &rid), 1u);
  EXPECT_EQ(rid, kNoVectorRuntimeID);
  // A null code is a bad argument, 10, as distinct from a code not found, 1.
  EXPECT_EQ(set->IndexOfVectorByCode(nullptr, nullptr), 10u);
}

TEST(VectorSet, ACodeChangedThroughTheVectorIsFoundByItsNewText) {
  auto set = MakeSet();
  auto a = New(set.get());
  // SetCode has to update the set's code lookup as well as the vector: V1 stops matching and Door
  // matches at once.
  a->SetCode(u"Door");
  uint32_t index = 0;
  EXPECT_EQ(set->IndexOfVectorByCode(u"V1", &index), 1u);
  EXPECT_EQ(set->IndexOfVectorByCode(u"DOOR", &index), 0u);
  // One vector is held, so number 2 is tried first. V2 is free and is given, although V1 is free
  // again too.
  auto b = New(set.get());
  EXPECT_EQ(CodeOf(b.get()), u"V2");
}

TEST(VectorSet, NewCodesDoNotClashIgnoringCase) {
  auto set = MakeSet();
  NewEx(set.get(), kNoVectorUniqueID, u"v2");
  auto b = New(set.get());  // count 2: "V2" is taken as "v2"
  EXPECT_EQ(CodeOf(b.get()), u"V1");
  char16_t code[kVectorCodeChars];
  // Two vectors are held, so numbering starts at 3, and neither P3 nor the bare 3 below is taken.
  EXPECT_EQ(set->NewVectorCode(0, u"P", code), 0u);
  EXPECT_EQ(std::u16string(code), u"P3");
  EXPECT_EQ(set->NewVectorCode(0, nullptr, code), 0u);
  EXPECT_EQ(std::u16string(code), u"3");
  // A prefix that leaves no room for the number.
  const std::u16string longPrefix(63, u'p');
  EXPECT_EQ(set->NewVectorCode(0, longPrefix.c_str(), code), 10u);
  EXPECT_EQ(set->NewVectorCode(0, u"P", nullptr), 10u);
  // With no vectors the first number is 1.
  auto empty = MakeSet();
  EXPECT_EQ(empty->NewVectorCode(0, u"M", code), 0u);
  EXPECT_EQ(std::u16string(code), u"M1");
}

TEST(VectorSet, UniqueIDCounterPassesEveryGivenID) {
  auto set = MakeSet();
  New(set.get());
  New(set.get());  // counter now 3
  // 7 lies above the counter, which then moves one past it to 8. The next vector takes 8 and
  // leaves 9.
  auto given = NewEx(set.get(), 7, u"G");
  EXPECT_EQ(UidOf(given.get()), 7u);
  auto next = New(set.get());
  EXPECT_EQ(UidOf(next.get()), 8u);
  // A smaller given ID leaves the counter alone.
  auto small = NewEx(set.get(), 2, nullptr);
  EXPECT_EQ(UidOf(small.get()), 2u);
  EXPECT_EQ(set->GetNextUniqueID(), 9u);
  // An ID set through a vector counts as given.
  next->SetUniqueID(40);
  EXPECT_EQ(set->GetNextUniqueID(), 41u);
  // The vector stands at index 3, after the first two and G. Its former ID 8 must find nothing, so
  // changing an ID also removes the old entry from the lookup.
  uint32_t index = 0;
  set->IndexByUniqueID(40, &index);
  EXPECT_EQ(index, 3u);
  set->IndexByUniqueID(8, &index);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  // The loader's counter never goes below what the vectors hold.
  set->SetNextUniqueID(5);
  EXPECT_EQ(set->GetNextUniqueID(), 41u);
  auto after = New(set.get());
  EXPECT_EQ(UidOf(after.get()), 41u);
  // 0xFFFFFFFF asks for a new ID.
  auto fresh = NewEx(set.get(), kNoVectorUniqueID, nullptr);
  EXPECT_EQ(UidOf(fresh.get()), 42u);
}

// 0xFFFFFFFF means no ID, so 0xFFFFFFFE is the last one that can be given. Once it is used the
// counter has nothing left, and a vector that needs a new ID is refused with 2. Both outputs are
// then set to their empty values.
TEST(VectorSet, ExhaustedCounterRefusesNewVectors) {
  auto set = MakeSet();
  NewEx(set.get(), 0xFFFFFFFE, nullptr);
  IVelumoVector* v = nullptr;
  VelumoVectorUniqueID uid = 0;
  EXPECT_EQ(set->NewVector(&kPolyline, &v, &uid, nullptr), 2u);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(uid, kNoVectorUniqueID);
}

TEST(VectorSet, LookupsByIdentity) {
  auto set = MakeSet();
  auto a = New(set.get());
  auto b = New(set.get());
  auto c = New(set.get());
  const VelumoVectorRuntimeID rb = RidOf(b.get());

  uint32_t index = 0;
  EXPECT_EQ(set->IndexByRuntimeID(rb, &index), 0u);
  EXPECT_EQ(index, 1u);
  // Unique IDs count from 1 and indices from 0, so ID 3 stands at index 2.
  EXPECT_EQ(set->IndexByUniqueID(3, &index), 0u);
  EXPECT_EQ(index, 2u);
  // An unknown unique ID still returns 0 here, and the miss shows in the index. An index out of
  // range, tested below, returns 10 instead.
  EXPECT_EQ(set->IndexByUniqueID(99, &index), 0u);
  EXPECT_EQ(index, 0xFFFFFFFFu);

  VelumoVectorRuntimeID rid = 0;
  EXPECT_EQ(set->RuntimeIDByUniqueID(2, &rid), 0u);
  EXPECT_EQ(rid, rb);
  EXPECT_EQ(set->RuntimeIDByIndex(1, &rid), 0u);
  EXPECT_EQ(rid, rb);
  EXPECT_EQ(set->RuntimeIDByIndex(3, &rid), 10u);
  EXPECT_EQ(rid, kNoVectorRuntimeID);
  VelumoVectorUniqueID uid = 0;
  EXPECT_EQ(set->UniqueIDByRuntimeID(rb, &uid), 0u);
  EXPECT_EQ(uid, 2u);
  EXPECT_EQ(set->UniqueIDByIndex(9, &uid), 10u);
  EXPECT_EQ(uid, kNoVectorUniqueID);

  EXPECT_EQ(set->PrevVectorByRuntimeID(rb, &rid), 0u);
  EXPECT_EQ(rid, RidOf(a.get()));
  EXPECT_EQ(set->NextVectorByRuntimeID(rb, &rid), 0u);
  EXPECT_EQ(rid, RidOf(c.get()));
  // Walking past the last vector is no error: the result is 0 and the ID is kNoVectorRuntimeID.
  EXPECT_EQ(set->NextVectorByRuntimeID(RidOf(c.get()), &rid), 0u);
  EXPECT_EQ(rid, kNoVectorRuntimeID);

  IVelumoVector* got = nullptr;
  EXPECT_EQ(set->GetVectorByUniqueID(2, &got), 0u);
  EXPECT_EQ(got, b.get());  // one object per vector, shared
  got->Release();
  // Runtime ID 0 is refused as a bad argument, 10, whereas the ID of a deleted vector gives 2.
  EXPECT_EQ(set->GetVectorByRuntimeID(0, &got), 10u);
  EXPECT_EQ(set->GetVectorByUniqueID(99, &got), 10u);
  EXPECT_EQ(got, nullptr);
}

// A caller may keep a runtime ID after its vector is gone. The calls below must answer 2 for such
// an ID and not reach the vector that may now use the same storage.
TEST(VectorSet, DeadRuntimeIDsAreRefused) {
  auto set = MakeSet();
  auto a = New(set.get());
  const VelumoVectorRuntimeID dead = RidOf(a.get());
  ASSERT_EQ(set->DeleteThisVector(a.detach()), 0u);
  auto b = New(set.get());  // may reuse the storage, never the ID
  EXPECT_NE(RidOf(b.get()), dead);

  IVelumoVector* got = nullptr;
  uint32_t index = 0;
  VelumoVectorRuntimeID rid = 0;
  VelumoVectorUniqueID uid = 0;
  EXPECT_EQ(set->GetVectorByRuntimeID(dead, &got), 2u);
  EXPECT_EQ(set->IndexByRuntimeID(dead, &index), 2u);
  EXPECT_EQ(set->UniqueIDByRuntimeID(dead, &uid), 2u);
  EXPECT_EQ(set->NextVectorByRuntimeID(dead, &rid), 2u);
  EXPECT_EQ(set->PrevVectorByRuntimeID(dead, &rid), 2u);
  EXPECT_EQ(set->DeleteVectorByRuntimeID(dead), 2u);
  EXPECT_EQ(set->MakeVectorCloneByRuntimeID(dead, &got, 0, &rid), 2u);
  EXPECT_EQ(set->GetVectorByRuntimeID(RidOf(b.get()) ^ 0x00000005u, &got), 2u);  // a made-up one
  // One vector is still there, so the deletion asked for with the dead ID removed nothing.
  uint32_t n = 0;
  set->GetCount(&n);
  EXPECT_EQ(n, 1u);
}

TEST(VectorSet, ADeletedVectorsObjectIsDetached) {
  auto owner = Fondix::StdRef<TestOwner>::Adopt(new TestOwner());
  auto set = MakeSet();
  auto a = New(set.get());
  // DeleteThisVector uses up one reference, and this extra one is what a still owns and releases
  // at the end.
  a->AddRef();  // a second holder
  ASSERT_EQ(set->DeleteThisVector(a.get()), 0u);
  uint32_t count = 0;
  // A detached object stays callable: reads and writes answer 2 and it has no owner.
  EXPECT_EQ(a->GetVtxCount(&count), 2u);
  EXPECT_EQ(a->SetCode(u"X"), 2u);
  EXPECT_EQ(a->GetOwner(), nullptr);
  // The object outlives the set too.
  auto b = New(set.get());
  // Letting go of the set detaches the vectors still in it, so b answers 2 just as a deleted
  // vector does.
  set.reset();
  EXPECT_EQ(b->SetColor(3), 2u);
}

TEST(VectorSet, ForeignVectorsAreNotDeleted) {
  auto one = MakeSet();
  auto two = MakeSet();
  auto a = New(one.get());
  auto b = New(two.get());  // same slot and generation in its own set
  // Both vectors are the first of their set, so their IDs cannot tell them apart and the set has
  // to check whose vector it is. The refused call must leave the reference alone, because b still
  // releases it.
  EXPECT_EQ(one->DeleteThisVector(b.get()), 10u);
  uint32_t n = 0;
  one->GetCount(&n);
  EXPECT_EQ(n, 1u);
}

TEST(VectorSet, MovesWithinTheOrder) {
  struct Case {
    uint32_t from, to;
    unsigned result;
    std::u16string codes;
  };
  // The target is the place after the move, capped at the last one: {0, 99} and {0, 2} both put V1
  // at the end. {2, 5} therefore leaves the last vector where it is and still succeeds. A source
  // past the end is refused with 10 and the order stays.
  const std::vector<Case> cases = {
      {0, 99, 0, u"V2,V3,V1"}, {0, 2, 0, u"V2,V3,V1"},  {2, 0, 0, u"V3,V1,V2"},
      {1, 2, 0, u"V1,V3,V2"},  {2, 1, 0, u"V1,V3,V2"},  {1, 1, 0, u"V1,V2,V3"},
      {2, 5, 0, u"V1,V2,V3"},  {3, 0, 10, u"V1,V2,V3"},
  };
  for (const Case& c : cases) {
    auto set = MakeSet();
    for (int i = 0; i < 3; ++i) New(set.get());
    EXPECT_EQ(set->MoveVectorToIndex(c.from, c.to), c.result);
    EXPECT_EQ(Codes(set.get()), c.codes) << c.from << "->" << c.to;
    uint32_t index = 0;  // the cached positions follow the move
    set->IndexOfVectorByCode(u"V1", &index);
    // Each code with its comma takes three characters, so the offset of V1 divided by 3 is its
    // index. In "V2,V3,V1" that is 6 / 3 = 2.
    EXPECT_EQ(c.codes.find(u"V1") / 3, index);
  }
}

TEST(VectorSet, DeletingTheMainPolygonTakesTheLegendsWithIt) {
  auto set = MakeSet();
  New(set.get(), kLegend);
  New(set.get());
  auto main = New(set.get(), kMainPolygon);
  New(set.get(), kLegend);
  New(set.get(), VelumoVectorKind{VVK_IMGINFOS, VVS_IMGINFOS_BLOCK});
  ASSERT_EQ(set->DeleteThisVector(main.detach()), 0u);
  // The legends V1 and V4 go although one stood before the main polygon V3 and one after it. V5
  // shares their kind but has another subtype, so it stays, as does the polyline V2.
  EXPECT_EQ(Codes(set.get()), u"V2,V5");
}

TEST(VectorSet, DeletionByIndexAndUniqueID) {
  auto set = MakeSet();
  for (int i = 0; i < 4; ++i) New(set.get());
  // Index 1 is V2, and unique ID 4 is V4. With two vectors left, index 2 is past the end and ID 4
  // is gone, so both repeats give 10.
  EXPECT_EQ(set->DeleteVectorByIndex(1), 0u);
  EXPECT_EQ(set->DeleteVectorByUniqueID(4), 0u);
  EXPECT_EQ(set->DeleteVectorByIndex(2), 10u);
  EXPECT_EQ(set->DeleteVectorByUniqueID(4), 10u);
  EXPECT_EQ(Codes(set.get()), u"V1,V3");
  // The deletions marked the set, so the mark is cleared to see what Clear alone does.
  set->SetModified(0);
  EXPECT_EQ(set->Clear(), 0u);
  EXPECT_EQ(set->CheckModified(), 0);
  set->SetModified(0);
  EXPECT_EQ(set->Clear(), 0u);
  EXPECT_EQ(set->CheckModified(), 1);  // an empty set is left unchanged
  auto next = New(set.get());
  EXPECT_EQ(UidOf(next.get()), 5u);  // Clear keeps the counter
}

// Deletions by index, in any order, mixed with moves, new vectors and
// lookups of positions, keep the order and every position true.
TEST(VectorSet, PositionsStayTrueThroughMixedEdits) {
  auto set = MakeSet();
  std::vector<VelumoVectorUniqueID> model;  // unique IDs in order
  // The temporary reference from New lives until the end of the statement, long enough for its
  // unique ID to be read.
  for (int i = 0; i < 200; ++i) model.push_back(UidOf(New(set.get()).get()));
  uint32_t seed = 3;
  // The fixed seed gives the same run every time. The lowest bits of such a generator repeat after
  // a few steps, so they are shifted out before the remainder is taken.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int wrong = 0;
  // Stops when the model is empty, because next(0) would divide by zero.
  for (int step = 0; step < 600 && !model.empty(); ++step) {
    const uint32_t n = static_cast<uint32_t>(model.size());
    switch (next(6)) {
      case 0:
      case 1: {  // from the back, as a filtering loop deletes
        // Picks one of the last three places. The minimum keeps it in range for short lists: with
        // n = 2 the result is 1 or 0.
        const uint32_t i = n - 1 - next(std::min(n, 3u));
        ASSERT_EQ(set->DeleteVectorByIndex(i), 0u);
        model.erase(model.begin() + i);
        break;
      }
      case 2: {
        const uint32_t i = next(n);
        ASSERT_EQ(set->DeleteVectorByIndex(i), 0u);
        model.erase(model.begin() + i);
        break;
      }
      case 3: {
        // A target below n is also a valid place to insert after the erase: with n = 5, four IDs
        // stay and positions 0 to 4 are allowed. That matches the set, which counts the target
        // after removal.
        const uint32_t from = next(n), to = next(n);
        ASSERT_EQ(set->MoveVectorToIndex(from, to), 0u);
        const VelumoVectorUniqueID id = model[from];
        model.erase(model.begin() + from);
        model.insert(model.begin() + to, id);
        break;
      }
      case 4:
        model.push_back(UidOf(New(set.get()).get()));
        break;
      default: {  // positions asked for between the edits
        const uint32_t i = next(n);
        uint32_t index = 0;
        ASSERT_EQ(set->IndexByUniqueID(model[i], &index), 0u);
        // A wrong position is counted and the run goes on, while a call that fails ends the test.
        wrong += index != i;
        break;
      }
    }
  }
  uint32_t count = 0;
  set->GetCount(&count);
  ASSERT_EQ(count, model.size());
  // Checks both directions, from unique ID to index and from index to vector, so a stale position
  // and a wrong order both show.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = 0;
    set->IndexByUniqueID(model[i], &index);
    wrong += index != i;
    IVelumoVector* v = nullptr;
    ASSERT_EQ(set->GetVectorByIndex(i, &v), 0u);
    wrong += UidOf(v) != model[i];
    v->Release();
  }
  EXPECT_EQ(wrong, 0);
}

TEST(VectorSet, ChildVectorsGoWithoutTheParent) {
  auto set = MakeSet();
  auto parent = New(set.get());  // unique ID 1
  // V2 and V4 become children of 1 and V3 a child of 7, so V3 stays. V1 then names itself as
  // parent and must not be deleted as its own child.
  for (VelumoVectorUniqueID p : {1u, 7u, 1u}) New(set.get())->SetParentUniqueID(p);
  parent->SetParentUniqueID(1);  // its own parent: kept
  set->SetModified(0);
  EXPECT_EQ(set->DeleteChildVectors(1), 0u);
  EXPECT_EQ(Codes(set.get()), u"V1,V3");
  // DeleteChildVectors leaves the modified mark as it was, even though it removed two vectors.
  EXPECT_EQ(set->CheckModified(), 1);
}

TEST(VectorSet, ClonesKeepOrTakeIdentity) {
  auto set = MakeSet();
  auto src = AddVector(set.get(), VVK_POLYGON, {{0, 0}, {4, 0}, {4, 3}});
  src->SetText(u"note");
  src->SetColor(5);

  IVelumoVector* copy = nullptr;
  uint32_t index = 0;
  // The 0 asks for a new identity, so the copy gets unique ID 2 and code V2. The 1 in the later
  // call keeps the source's ID 1 and code V1, and the set then holds both twice.
  ASSERT_EQ(set->MakeVectorCloneByIndex(0, &copy, 0, &index), 0u);
  auto fresh = VectorRef::Adopt(copy);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(UidOf(fresh.get()), 2u);
  EXPECT_EQ(CodeOf(fresh.get()), u"V2");
  uint32_t n = 0, color = 0;
  fresh->GetVtxCount(&n);
  fresh->GetColor(&color);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(color, 5u);
  uint32_t len = 0;
  // With a null buffer GetText reports the length alone: 4 for "note", with no terminator counted.
  fresh->GetText(nullptr, &len);
  EXPECT_EQ(len, 4u);

  VelumoVectorUniqueID newUid = 0;
  // The object output may be null when the caller wants just the ID. The copy is placed at the
  // end.
  ASSERT_EQ(set->MakeVectorCloneByUniqueID(1, nullptr, 1, &newUid), 0u);
  EXPECT_EQ(newUid, 1u);
  EXPECT_EQ(Codes(set.get()), u"V1,V2,V1");
  // The copy is its own vector: changing it leaves the source alone.
  fresh->SetColor(9);
  src->GetColor(&color);
  EXPECT_EQ(color, 5u);
}

TEST(VectorSet, AClonedHatchIsNotAssociative) {
  auto set = MakeSet();
  const VelumoVectorKind hatch{VVK_HATCH, 0};
  auto h = New(set.get(), hatch);
  VLS_VELUMOVECTOR* rec = set->RecordByIndex(0);
  auto& data = std::get<VectorHatchData>(rec->KindData);
  // Cloning clears bit 0 of Flags but carries the path IDs over unchanged. No vectors 4 and 5
  // exist in this set, and the clone succeeds all the same.
  data.Flags = 1;
  data.PathVectors = {4, 5};
  ASSERT_EQ(set->MakeVectorCloneByIndex(0, nullptr, 0, nullptr), 0u);
  const auto& copy = std::get<VectorHatchData>(set->RecordByIndex(1)->KindData);
  EXPECT_EQ(copy.Flags & 1, 0);
  EXPECT_EQ(copy.PathVectors, (std::vector<VelumoVectorUniqueID>{4, 5}));
}

TEST(VectorSet, CloneThroughTheVectorClonesThatVector) {
  auto set = MakeSet();
  auto first = AddVector(set.get(), VVK_LINE, {{0, 0}, {1, 0}});
  IVelumoVector* twin = nullptr;
  ASSERT_EQ(first->Clone(&twin, 1, nullptr), 0u);  // shares unique ID 1
  auto second = VectorRef::Adopt(twin);
  const VelumoVectorVertex far = SameVtx(50, 50);
  second->AddVtx(&far, nullptr);

  IVelumoVector* copy = nullptr;
  uint32_t index = 0;
  // First and second share unique ID 1, so cloning must start from the object itself. A lookup by
  // that ID could land on first and copy two vertices where three are expected.
  ASSERT_EQ(second->Clone(&copy, 0, &index), 0u);
  auto third = VectorRef::Adopt(copy);
  EXPECT_EQ(index, 2u);
  uint32_t n = 0;
  third->GetVtxCount(&n);
  EXPECT_EQ(n, 3u);  // the second vector's vertices, not the first's
  // Clone on a vector needs the object output, unlike the set's clone calls, which accept null
  // there.
  EXPECT_EQ(first->Clone(nullptr, 0, nullptr), 10u);
}

TEST(VectorSet, KindSearches) {
  auto set = MakeSet();
  const VelumoVectorKind circle{VVK_CIRCLE, 0};
  New(set.get());
  auto c1 = New(set.get(), circle);
  New(set.get(), VelumoVectorKind{VVK_CIRCLE, 3});  // another subtype
  auto c2 = New(set.get(), circle);
  uint32_t index = 0;
  EXPECT_EQ(set->GetFirstVectorIndexByKind(&circle, &index), 0u);
  EXPECT_EQ(index, 1u);
  // The search starts after the given index and compares kind and subtype, so it passes the circle
  // of subtype 3 at index 2 and stops at 3.
  EXPECT_EQ(set->GetNextVectorIndexByKind(&circle, 1, &index), 0u);
  EXPECT_EQ(index, 3u);
  EXPECT_NE(set->GetNextVectorIndexByKind(&circle, 3, &index), 0u);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  VelumoVectorRuntimeID rid = 0;
  EXPECT_EQ(set->GetFirstVectorRuntimeIDByKind(&circle, &rid), 0u);
  EXPECT_EQ(rid, RidOf(c1.get()));
  EXPECT_EQ(set->GetNextVectorRuntimeIDByKind(&circle, rid, &rid), 0u);
  EXPECT_EQ(rid, RidOf(c2.get()));
  EXPECT_EQ(set->GetNextVectorRuntimeIDByKind(&circle, rid, &rid), 2u);
  EXPECT_EQ(rid, kNoVectorRuntimeID);
  // Finding nothing gives 2, and the empty set below answers the same.
  EXPECT_EQ(set->GetFirstVectorIndexByKind(&kMainPolygon, &index), 2u);
  auto empty = MakeSet();
  EXPECT_EQ(empty->GetFirstVectorIndexByKind(&circle, &index), 2u);
}

// The count of each kind follows every road in and out of the set, and a
// walk for a kind finds what the count holds.
TEST(VectorSet, KindCountsFollowTheSet) {
  auto set = MakeSet();
  const VelumoVectorKind hatch{VVK_HATCH, 0}, polygon{VVK_POLYGON, 0};
  // Counts go by kind alone, whatever the subtype: the two hatches made below, of subtypes 0 and
  // 3, count as 2.
  auto count = [&](uint32_t kind) {
    uint32_t n = 99;
    EXPECT_EQ(set->GetVectorCountOfKind(kind, &n), 0u);
    return n;
  };
  auto first = [&](const VelumoVectorKind& kind) {
    VelumoVectorRuntimeID rid = 0;
    set->GetFirstVectorRuntimeIDByKind(&kind, &rid);
    return rid;
  };
  // Steps build on one another, so their order matters. The numbers are the totals in the whole
  // set after the step.
  struct TStep {
    const char* name;
    std::function<void()> act;
    uint32_t polylines, polygons, hatches;
  };
  VectorRef line, shape;
  VelumoVectorRuntimeID hatchId = 0, cloneId = 0;
  const TStep steps[] = {
      {"empty", [] {}, 0, 0, 0},
      {"new vectors",
       [&] {
         line = New(set.get());
         shape = New(set.get());
         hatchId = RidOf(New(set.get(), hatch).get());
         New(set.get(), VelumoVectorKind{VVK_HATCH, 3});  // another subtype
       },
       2, 0, 2},
      {"polyline closed", [&] { ASSERT_EQ(shape->SetKind(&polygon), 0u); }, 1, 1, 2},
      {"clone",
       [&] {
         IVelumoVector* raw = nullptr;
         ASSERT_EQ(set->MakeVectorCloneByRuntimeID(RidOf(shape.get()), &raw, 0, &cloneId), 0u);
         VectorRef::Adopt(raw);
       },
       1, 2, 2},
      {"delete", [&] { ASSERT_EQ(set->DeleteVectorByRuntimeID(hatchId), 0u); }, 1, 2, 1},
      {"adopted record",
       [&] {
         // The record comes in without NewVector, and the hatch count must still rise, from 1 to
         // 2.
         ASSERT_EQ(set->AdoptVectorRecord(std::make_unique<VLS_VELUMOVECTOR>(hatch), nullptr), 0u);
       },
       1, 2, 2},
      {"polygon opened", [&] { ASSERT_EQ(shape->SetKind(&kPolyline), 0u); }, 2, 1, 2},
      {"cleared", [&] { ASSERT_EQ(set->Clear(), 0u); }, 0, 0, 0},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    EXPECT_EQ(count(VVK_POLYLINE), step.polylines);
    EXPECT_EQ(count(VVK_POLYGON), step.polygons);
    EXPECT_EQ(count(VVK_HATCH), step.hatches);
    // A search finds something exactly when the count is above zero. This would not hold for
    // hatches: after "delete" the one left has subtype 3, so the count is 1 while a search for
    // subtype 0 finds none.
    EXPECT_EQ(first(polygon) != kNoVectorRuntimeID, step.polygons > 0);
    EXPECT_EQ(first(kPolyline) != kNoVectorRuntimeID, step.polylines > 0);
  }
  // A kind past the counted ones is counted by a walk.
  New(set.get(), VelumoVectorKind{1000, 0});
  EXPECT_EQ(count(1000), 1u);
  EXPECT_NE(first(VelumoVectorKind{1000, 0}), kNoVectorRuntimeID);
}

// A callback for EnumVectors that expects the set in user. It returns 1 to go on after a
// successful deletion and 0 to stop.
int DeleteEach(IVelumoVector* v, void* user) {
  auto* set = static_cast<IVelumoVectorsImp*>(user);
  v->AddRef();  // DeleteThisVector takes this reference
  return set->DeleteThisVector(v) == 0 ? 1 : 0;
}

TEST(VectorSet, EnumerationSurvivesDeletingEachVector) {
  auto set = MakeSet();
  for (int i = 0; i < 5; ++i) New(set.get());
  std::vector<std::u16string> seen;
  struct Ctx {
    IVelumoVectorsImp* set;
    std::vector<std::u16string>* seen;
  } ctx{set.get(), &seen};
  // A lambda without captures converts to a plain function pointer, so the set and the list travel
  // through user.
  auto cb = [](IVelumoVector* v, void* user) -> int {
    auto* c = static_cast<Ctx*>(user);
    // The code is read before the deletion, because the object is detached from the set
    // afterwards.
    c->seen->push_back(CodeOf(v));
    return DeleteEach(v, c->set);
  };
  EXPECT_EQ(set->EnumVectors(cb, &ctx), 0u);
  // All five appear in order, so none is skipped while earlier ones vanish. A walk by plain index
  // would delete V1, find V2 moved to 0 and go on with V3.
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"V1", u"V2", u"V3", u"V4", u"V5"}));
  uint32_t n = 9;
  set->GetCount(&n);
  EXPECT_EQ(n, 0u);
}

TEST(VectorSet, EnumerationStopsWhenAsked) {
  auto set = MakeSet();
  for (int i = 0; i < 3; ++i) New(set.get());
  int calls = 0;
  // The callback returns 1 on its first call, since 1 < 2, and 0 on its second. The walk therefore
  // ends after two of three vectors, and EnumVectors reports the stop with 1.
  EXPECT_EQ(set->EnumVectors(
                [](IVelumoVector*, void* u) -> int { return ++*static_cast<int*>(u) < 2; }, &calls),
            1u);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(set->EnumVectors(nullptr, nullptr), 10u);
  // With no vectors the callback is not called, so the null user pointer is not used.
  EXPECT_EQ(MakeSet()->EnumVectors(DeleteEach, nullptr), 0u);
}

TEST(VectorSet, LayerRemapping) {
  auto set = MakeSet();
  std::vector<VectorRef> v;
  for (uint32_t layer = 0; layer < 6; ++layer)
    v.push_back(AddVector(set.get(), VVK_POINT, {{0, 0}}, 0, layer));
  set->SetModified(0);
  // The arguments say that layer 3 becomes 2, and the higher layers shift by the same step: 4
  // becomes 3 and 5 becomes 4. Layer 3 itself is included.
  EXPECT_EQ(set->RemapLayersAboveIndex(3, 2), 0u);
  std::vector<uint32_t> layers;
  for (auto& x : v) {
    uint32_t l = 0;
    x->GetLayerIndex(&l);
    layers.push_back(l);
  }
  EXPECT_EQ(layers, (std::vector<uint32_t>{0, 1, 2, 2, 3, 4}));
  EXPECT_EQ(set->CheckModified(), 0);
  uint32_t count = 0;
  EXPECT_EQ(set->GetVectorCountOnLayer(2, &count), 0u);
  // Layer 2 now holds its own vector and the one from layer 3. Both move on to layer 7 and are
  // deleted with it, which leaves four of six.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(set->RemapLayerIndex(2, 7), 0u);
  set->GetVectorCountOnLayer(7, &count);
  EXPECT_EQ(count, 2u);
  v.clear();
  EXPECT_EQ(set->EmptyALayer(7), 0u);
  set->GetCount(&count);
  EXPECT_EQ(count, 4u);
  // An empty set answers 10 here and not a count of 0.
  EXPECT_EQ(MakeSet()->GetVectorCountOnLayer(0, &count), 10u);
}

TEST(VectorSet, ExportIsRecognisedButNotWritten) {
  auto set = MakeSet();
  VelumoVectorsExportParms parms{};
  parms.Size = sizeof parms;
  // The tag packs four characters with the first in the lowest byte. The two known tags give 21,
  // while an unknown tag or null parameters give 10.
  parms.FormatTag = 'Z' | 'O' << 8 | 'L' << 16 | 'T' << 24;
  EXPECT_EQ(set->ExportToFile(&parms), 21u);
  parms.FormatTag = '_' | 'Q' << 8 | 'X' << 16 | 'R' << 24;
  EXPECT_EQ(set->ExportToFile(&parms), 21u);
  parms.FormatTag = 0x46584400;
  EXPECT_EQ(set->ExportToFile(&parms), 10u);
  parms.Size = 555;
  EXPECT_EQ(set->ExportToFile(&parms), 10u);
  EXPECT_EQ(set->ExportToFile(nullptr), 10u);
}

TEST(VectorSet, ModifiedMarkTravelsUpFromTheVector) {
  auto owner = Fondix::StdRef<TestOwner>::Adopt(new TestOwner());
  auto set = MakeSet();
  set->SetOwner(owner.get());
  auto v = New(set.get());
  // Making the vector may have marked the set and its owner, so both marks are cleared to watch
  // SetColor alone.
  set->SetModified(0);
  owner->SetModified(0);
  v->SetColor(0);  // unchanged value: no mark
  EXPECT_EQ(owner->CheckModified(), 1);
  v->SetColor(4);
  // One real change shows at all three levels: the vector, its set and the set's owner.
  EXPECT_EQ(v->CheckModified(), 0);
  EXPECT_EQ(set->CheckModified(), 0);
  EXPECT_EQ(owner->CheckModified(), 0);
  set->SetOwner(nullptr);
}

TEST(VectorSet, AdoptedRecordsAreIndexed) {
  auto set = MakeSet();
  auto record = std::make_unique<VLS_VELUMOVECTOR>(kPolyline);
  // The record brings its own ID, so the counter must move past it to 31. Its 80-letter code is
  // found by 63 letters in the other case, so the length limit and the folding apply to adopted
  // records too.
  record->UniqueID = 30;
  record->Code = std::u16string(80, u'k');
  VelumoVectorRuntimeID rid = 0;
  // The set takes over the record, and the local pointer is empty after the move.
  ASSERT_EQ(set->AdoptVectorRecord(std::move(record), &rid), 0u);
  EXPECT_EQ(set->GetNextUniqueID(), 31u);
  uint32_t index = 9;
  EXPECT_EQ(set->IndexOfVectorByCode(std::u16string(63, u'K').c_str(), &index), 0u);
  EXPECT_EQ(index, 0u);
  VelumoVectorRuntimeID byUid = 0;
  set->RuntimeIDByUniqueID(30, &byUid);
  EXPECT_EQ(byUid, rid);
}

// Codes shared by many vectors (the empty code of a list read from a file,
// a code given twice whatever its case): through deletions by index from
// the front, the back and the middle, code changes and new vectors in the
// freed places, a code still finds the first vector in order that holds
// it, and no code is found once its last vector is gone.
TEST(VectorSet, SharedCodesFollowDeletionsInAnyOrder) {
  auto set = MakeSet();
  // Taken in turn over 600 records, these give 300 empty codes, 200 that fold to "sill" and 100 of
  // Jamb.
  const std::u16string codes[] = {u"", u"Sill", u"", u"SILL", u"Jamb", u""};
  uint32_t nextId = 1;
  // Adopting a record keeps its code as it stands, even when it is empty or already held, which is
  // how the list gets its shared codes. The unique IDs stay distinct through nextId.
  auto add = [&](const std::u16string& code) {
    auto record = std::make_unique<VLS_VELUMOVECTOR>(kPolyline);
    record->UniqueID = nextId++;
    record->Code = code;
    return set->AdoptVectorRecord(std::move(record), nullptr);
  };
  for (uint32_t i = 0; i < 600; ++i) ASSERT_EQ(add(codes[i % 6]), 0u);
  auto count = [&] {
    uint32_t n = 0;
    set->GetCount(&n);
    return n;
  };
  // Finds the expected answer by reading the records one by one, without the set's code lookup, so
  // the two can disagree. Both returns must have the same type for the lambda's result to be
  // deduced.
  auto firstWith = [&](std::u16string_view folded) {
    for (uint32_t i = 0; i < count(); ++i)
      if (Lintra::FoldCase(set->RecordByIndex(i)->Code) == folded) return i;
    return kNoIndex;
  };
  int wrong = 0;
  auto check = [&] {
    for (const char16_t* code : {u"", u"sill", u"JAMB"}) {
      const uint32_t expected = firstWith(Lintra::FoldCase(code));
      uint32_t index = kNoIndex;
      const unsigned rc = set->IndexOfVectorByCode(code, &index);
      // If no vector holds the code the result must be 1, otherwise it must be 0 with the right
      // index. The comparison adds 1 for a mismatch and 0 for a match.
      wrong += expected == kNoIndex ? rc != 1u : (rc != 0u || index != expected);
    }
  };
  // Runs until the set is empty. New records stop at step 1200, and from then on nearly every step
  // deletes, so the loop ends.
  for (uint32_t step = 0; count() > 0; ++step) {
    const uint32_t n = count();
    // Takes the front, the back and the middle in turn, so the first holder of a code, its last
    // holder and those between are all removed.
    const uint32_t index = step % 3 == 0 ? 0 : step % 3 == 1 ? n - 1 : n / 2;
    if (step % 4 == 3 && step < 1200) {
      ASSERT_EQ(add(codes[step % 6]), 0u);  // into a freed slot
    } else if (step % 50 == 7) {
      IVelumoVector* raw = nullptr;
      ASSERT_EQ(set->GetVectorByIndex(index, &raw), 0u);
      VectorRef v = VectorRef::Adopt(raw);
      // Before step 1200 the steps ending in 07 add a record instead, so until then codes change
      // to jamb alone, first at step 57. Step 1207 gives the empty code.
      ASSERT_EQ(v->SetCode(step % 100 == 7 ? u"" : u"jamb"), 0u);
    } else {
      ASSERT_EQ(set->DeleteVectorByIndex(index), 0u);
    }
    if (step % 7 == 0) check();
  }
  // The set is empty now, so each of the three codes must give result 1.
  check();
  EXPECT_EQ(wrong, 0);
}

TEST(VectorSet, InterfacesAreReachedByQuery) {
  auto set = MakeSet();
  void* out = nullptr;
  ASSERT_EQ(set->QueryInterface(IID_IVelumoVectors, &out), 0);
  EXPECT_EQ(out, static_cast<IVelumoVectors*>(set.get()));
  // QueryInterface added a reference for the caller, which is given back here.
  static_cast<IVelumoVectors*>(out)->Release();
  // The layers are not reached by querying the set: the request is refused and the output becomes
  // null. GetLayers below is the way to them.
  ASSERT_EQ(set->QueryInterface(IID_IVelumoLayers, &out), Fondix::kQINoInterface);
  EXPECT_EQ(out, nullptr);

  IVelumoLayers* layers = nullptr;
  set->GetLayers(&layers);
  ASSERT_EQ(layers->QueryInterface(IID_IVelumoLayers, &out), 0);
  static_cast<IVelumoLayers*>(out)->Release();
  layers->Release();

  auto v = AddVector(set.get(), VVK_LINE, {});
  ASSERT_EQ(v->QueryInterface(IID_IVelumoVector, &out), 0);
  EXPECT_EQ(out, v.get());
  static_cast<IVelumoVector*>(out)->Release();
  // Casting to the top interface and back must lead to the same object.
  EXPECT_EQ(dynamic_cast<IVelumoVector*>(v->CastToTopInterface()), v.get());
}

}  // namespace
}  // namespace VelumoLib
