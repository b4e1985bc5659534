/*
 * Checks that vectors prepared outside the set and added later come out the same as vectors made
 * directly by NewVectorEx. The main pattern is two sets from StartingSet, one filled serially and
 * one through PrepareVector, Fill and AddPreparedVector, then compared through Seen, the unique ID
 * counter and code lookups. Preparing must leave the set alone, and codes and IDs are settled when
 * a vector is added, so the order of adding has to match the serial order. The last test covers a
 * prepared vector that is dropped and an empty one that is refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;

const VelumoVectorKind kPolyline{VVK_POLYLINE, 0};
const VelumoVectorKind kHatch{VVK_HATCH, 0};

// The i-th vector's contents.
void Fill(IVelumoVector* v, int i) {
  for (int k = 0; k < 3; ++k) {
    const VelumoVectorVertex vx = Vtx(i + k, 2.0 * i - k);
    v->AddVtx(&vx, nullptr);
  }
  // The colour is what tells one filled vector from another in Seen, since each has three
  // vertices: i = 3 gives 21.
  v->SetColor(std::uint32_t(i) * 7u);
  v->SetLineStyleName(i % 2 ? u"DASHED" : u"CONTINUOUS");
}

const VelumoVectorKind& KindOf(int i) {
  // Every fifth vector is a hatch: 4, 9, 14 and so on. The result refers to a namespace constant,
  // so callers may take its address.
  return i % 5 == 4 ? kHatch : kPolyline;
}

// Runtime IDs are compared across two sets, so both must hand them out in the same order,
// beginning with the same freed slot.
struct TSeen {
  std::u16string code;
  VelumoVectorUniqueID unique = 0;
  VelumoVectorRuntimeID runtime = 0;
  std::uint32_t color = 0, vertices = 0, kind = 0;
  bool operator==(const TSeen&) const = default;
};

std::vector<TSeen> Seen(IVelumoVectorsImp* set) {
  std::uint32_t n = 0;
  set->GetCount(&n);
  std::vector<TSeen> out;
  for (std::uint32_t i = 0; i < n; ++i) {
    IVelumoVector* raw = nullptr;
    EXPECT_EQ(set->GetVectorByIndex(i, &raw), 0u);
    // Takes over the reference GetVectorByIndex gave, so it is released at the end of each turn.
    const auto v = VectorRef::Adopt(raw);
    TSeen& s = out.emplace_back();
    s.code = CodeOf(v.get());
    v->GetUniqueID(&s.unique);
    v->GetRuntimeID(&s.runtime);
    v->GetColor(&s.color);
    v->GetVtxCount(&s.vertices);
    VelumoVectorKind k{};
    v->GetKind(&k);
    s.kind = k.Kind;
  }
  return out;
}

// Sets that already hold vectors whose codes are the ones new vectors
// would try first (one differing only by case), and a freed slot.
VectorsRef StartingSet() {
  VectorsRef set = MakeSet();
  for (const char16_t* code : {u"A", u"V4", u"v6", u"B", u"C"}) {
    IVelumoVector* raw = nullptr;
    EXPECT_EQ(set->NewVectorEx(&kPolyline, &raw, kNoVectorUniqueID, code, nullptr), 0u);
    VectorRef::Adopt(raw);
  }
  // Removes C, which had unique ID 5. Four vectors stay and the counter stands at 6.
  EXPECT_EQ(set->DeleteVectorByIndex(4), 0u);
  // Clears the mark left by the setup, so CheckModified answers 1 until the test itself changes
  // the set.
  set->SetModified(0);
  return set;
}

TEST(PreparedVectors, MadeOnThreadsAndAddedInOrderEqualThoseMadeOneByOne) {
  constexpr int kCount = 300;
  const VectorsRef serial = StartingSet();
  for (int i = 0; i < kCount; ++i) {
    IVelumoVector* raw = nullptr;
    ASSERT_EQ(serial->NewVectorEx(&KindOf(i), &raw, kNoVectorUniqueID, nullptr, nullptr), 0u);
    Fill(raw, i);
    raw->Release();
  }

  const VectorsRef batch = StartingSet();
  std::uint32_t count = 0;
  batch->GetCount(&count);
  std::vector<TPreparedVector> prepared(kCount);
  // Tile 3 makes vectors 30 to 39, and vector 30 is foreseen as number 4 + 30 + 1 = 35. The vector
  // of results has its full size beforehand, and a tile writes its own ten elements alone, so
  // threads share no element.
  auto prepare = [&](std::uint32_t tile) {
    for (int i = int(tile) * 10; i < int(tile + 1) * 10; ++i) {
      ASSERT_EQ(batch->PrepareVector(KindOf(i), count + std::uint32_t(i) + 1, prepared[i]), 0u);
      Fill(prepared[i].Vector(), i);
    }
  };
  // The 30 tiles must cover kCount exactly, so it has to stay a multiple of ten.
  RunTilesRethrowing(kCount / 10, prepare);
  EXPECT_EQ(batch->CheckModified(), 1) << "nothing is added while vectors are prepared";
  for (int i = 0; i < kCount; ++i) {
    IVelumoVector* raw = nullptr;
    VelumoVectorRuntimeID runtime = 0;
    // Adding runs on one thread in the order of i, which gives the IDs the serial loop gave. The
    // prepared object is empty afterwards.
    ASSERT_EQ(batch->AddPreparedVector(prepared[i], &raw, &runtime), 0u);
    const auto v = VectorRef::Adopt(raw);
    EXPECT_FALSE(prepared[i]);
    VelumoVectorRuntimeID own = 0;
    v->GetRuntimeID(&own);
    EXPECT_EQ(own, runtime);
  }
  EXPECT_EQ(batch->CheckModified(), 0);
  EXPECT_EQ(Seen(batch.get()), Seen(serial.get()));
  EXPECT_EQ(batch->GetNextUniqueID(), serial->GetNextUniqueID());
  // The codes are indexed as the serial ones are.
  std::uint32_t inBatch = 0, inSerial = 1;
  EXPECT_EQ(batch->IndexOfVectorByCode(u"v9", &inBatch), 0u);
  EXPECT_EQ(serial->IndexOfVectorByCode(u"v9", &inSerial), 0u);
  EXPECT_EQ(inBatch, inSerial);
}

// The code is foreseen for number 40, but the set holds four vectors when it is added, so the code
// must be the one the serial set gives.
TEST(PreparedVectors, ACodeForeseenForAnotherCountIsMadeAgain) {
  const VectorsRef serial = StartingSet(), batch = StartingSet();
  IVelumoVector* raw = nullptr;
  ASSERT_EQ(serial->NewVectorEx(&kPolyline, &raw, kNoVectorUniqueID, nullptr, nullptr), 0u);
  VectorRef::Adopt(raw);
  TPreparedVector prepared;
  ASSERT_EQ(batch->PrepareVector(kPolyline, 40, prepared), 0u);
  ASSERT_EQ(batch->AddPreparedVector(prepared, &raw, nullptr), 0u);
  VectorRef::Adopt(raw);
  EXPECT_EQ(Seen(batch.get()), Seen(serial.get()));
}

// Given unique IDs (one below the counter, one above it) and codes (one
// a vector holds already, one too long), with none given between them: as
// NewVectorEx makes them.
TEST(PreparedVectors, AddedWithAGivenIdentityEqualThoseNewVectorExMakes) {
  const VectorsRef serial = StartingSet(), batch = StartingSet();
  // Longer than a code may be, so the sets agree only if both ways of adding shorten it alike.
  const std::u16string longCode(kVectorCodeChars + 4, u'L');
  struct TGiven {
    VelumoVectorUniqueID id;
    const char16_t* code;
  };
  // The counter starts at 6. ID 2 is below it and already held, 40 moves it to 41, the third
  // vector takes 41, and 7 leaves the counter at 42.
  const TGiven given[] = {
      {2, u"A"}, {40, longCode.c_str()}, {kNoVectorUniqueID, nullptr}, {7, u"NEW"}};
  std::uint32_t count = 0;
  batch->GetCount(&count);
  for (std::size_t i = 0; i < std::size(given); ++i) {
    IVelumoVector* raw = nullptr;
    ASSERT_EQ(serial->NewVectorEx(&kPolyline, &raw, given[i].id, given[i].code, nullptr), 0u);
    Fill(raw, int(i));
    VectorRef::Adopt(raw);
    TPreparedVector prepared;
    ASSERT_EQ(batch->PrepareVector(kPolyline, count + std::uint32_t(i), prepared), 0u);
    Fill(prepared.Vector(), int(i));
    ASSERT_EQ(batch->AddPreparedVector(prepared, given[i].id, given[i].code, &raw, nullptr), 0u);
    VectorRef::Adopt(raw);
  }
  EXPECT_EQ(Seen(batch.get()), Seen(serial.get()));
  EXPECT_EQ(batch->GetNextUniqueID(), serial->GetNextUniqueID());
  // The start values differ, so two lookups that wrote nothing could not pass as equal.
  std::uint32_t inBatch = 0, inSerial = 1;
  EXPECT_EQ(batch->IndexOfVectorByCode(u"NEW", &inBatch), 0u);
  EXPECT_EQ(serial->IndexOfVectorByCode(u"NEW", &inSerial), 0u);
  EXPECT_EQ(inBatch, inSerial);
}

TEST(PreparedVectors, OneNeverAddedLeavesTheSetAsItWas) {
  const VectorsRef set = StartingSet();
  const std::vector<TSeen> before = Seen(set.get());
  const std::uint32_t next = set->GetNextUniqueID();
  // Declared outside the block to outlive the prepared object, whose end discards the vector that
  // was never added.
  VectorRef held;
  {
    TPreparedVector prepared;
    ASSERT_EQ(set->PrepareVector(kPolyline, 5, prepared), 0u);
    Fill(prepared.Vector(), 3);
    // Adopt takes over a reference without adding one, so one is added first and the prepared
    // object keeps its own.
    prepared.Vector()->AddRef();
    held = VectorRef::Adopt(prepared.Vector());
  }
  EXPECT_EQ(Seen(set.get()), before);
  EXPECT_EQ(set->GetNextUniqueID(), next);
  EXPECT_EQ(set->CheckModified(), 1);
  // A reference kept past it reads a vector that is gone.
  std::uint32_t n = 0;
  EXPECT_NE(held->GetVtxCount(&n), 0u);
  TPreparedVector empty;
  IVelumoVector* raw = nullptr;
  EXPECT_NE(set->AddPreparedVector(empty, &raw, nullptr), 0u);
  EXPECT_EQ(raw, nullptr);
}

}  // namespace
}  // namespace VelumoLib
