// Memory of a large vector set deleted and made again, round after round.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/flumex/streams.h"
#include "platform/tabrex/recycler.h"
#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;
using Tabrex::CRecycler;

// The address sanitizer's heap holds freed memory back for a while, so
// that the memory in use says nothing of the recycler's there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapHoldsFreedMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHeapHoldsFreedMemory = true;
#else
constexpr bool kHeapHoldsFreedMemory = false;
#endif
#else
constexpr bool kHeapHoldsFreedMemory = false;
#endif

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void AddLines(IVelumoVectorsImp* set, int lines, std::vector<VelumoVectorRuntimeID>* ids) {
  const VelumoVectorKind kind{VVK_LINE, 0};
  for (int i = 0; i < lines; ++i) {
    IVelumoVector* v = nullptr;
    ASSERT_EQ(set->NewVector(&kind, &v, nullptr, &(*ids)[i]), 0u);
    const VelumoVectorVertex a = SameVtx(i, 0), b = SameVtx(i, 10);
    v->AddVtx(&a, nullptr);
    v->AddVtx(&b, nullptr);
    v->Release();
  }
}

// Every line of a large set deleted and made again six times: the records
// freed past the recycler's kept limit are used again, so neither the
// memory in use nor the slabs grow from round to round. The limit is made
// small so that a small set goes past it, as a drawing of a million lines
// goes past the program's own.
TEST(VectorSetMemory, DeletingAndMakingAgainALargeSetHoldsItsMemoryFlat) {
  const std::size_t keptLimit = CRecycler::KeptLimit(), spareLimit = CRecycler::SpareLimit();
  CRecycler::SetLimits(std::size_t{8} << 20, std::size_t{4} << 20);
  constexpr int kLines = 100000;
  const VectorsRef set = MakeSet();
  std::vector<VelumoVectorRuntimeID> ids(kLines);
  AddLines(set.get(), kLines, &ids);
  std::vector<double> resident;
  std::vector<std::size_t> slabs;
  for (int round = 0; round < 6; ++round) {
    for (VelumoVectorRuntimeID id : ids) ASSERT_EQ(set->DeleteVectorByRuntimeID(id), 0u);
    AddLines(set.get(), kLines, &ids);
    resident.push_back(ResidentMb());
    slabs.push_back(CRecycler::SlabBytes());
  }
  uint32_t count = 0;
  set->GetCount(&count);
  EXPECT_EQ(count, uint32_t{kLines});
  CRecycler::SetLimits(keptLimit, spareLimit);
  for (int round = 1; round < 6; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(slabs[round], slabs[0]);
    if (keptLimit > 0 && !kHeapHoldsFreedMemory) {
      EXPECT_LT(resident[round] - resident[0], 3.0);
    }
  }
}

// The whole mix (lines, polylines, texts) copied as the clipboard holds it
// (each vector's saved bytes, one after another), pasted as new vectors
// and the paste undone, round after round: after the second round neither
// the slabs nor the memory in use grow.
TEST(VectorSetMemory, CopyPasteAndUndoRoundsHoldTheMemoryFlat) {
  const std::size_t keptLimit = CRecycler::KeptLimit(), spareLimit = CRecycler::SpareLimit();
  CRecycler::SetLimits(std::size_t{8} << 20, std::size_t{4} << 20);
  constexpr int kVectors = 40000;
  const VectorsRef set = MakeSet();
  for (int i = 0; i < kVectors; ++i) {
    const double x = i % 950, y = i / 950;
    if (i % 3 == 0) {
      AddVector(set.get(), VVK_LINE, {{x, y}, {x + 3, y + 2}});
    } else if (i % 3 == 1) {
      AddVector(set.get(), VVK_POLYLINE, {{x, y}, {x + 4, y + 1}, {x + 6, y + 4}, {x + 3, y + 7}});
    } else {
      ASSERT_EQ(AddVector(set.get(), VVK_TEXT, {{x, y}, {x + 30, y}})->SetText(u"Finestra"), 0u);
    }
  }
  std::vector<double> resident;
  std::vector<std::size_t> slabs;
  for (int round = 0; round < 5; ++round) {
    // Copy.
    std::vector<std::uint8_t> block;
    std::vector<std::pair<VelumoVectorKind, std::size_t>> records;
    {
      const auto out = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
      for (int i = 0; i < kVectors; ++i) {
        IVelumoVector* raw = nullptr;
        ASSERT_EQ(set->GetVectorByIndex(std::uint32_t(i), &raw), 0u);
        const VectorRef v = VectorRef::Adopt(raw);
        VelumoVectorKind kind{};
        v->GetKind(&kind);
        ASSERT_EQ(out->Init(0), 0);
        ASSERT_EQ(v->SaveToBasicStream(out.get(), 0), 0u);
        const std::span<const std::uint8_t> bytes = out->GetData();
        block.insert(block.end(), bytes.begin(), bytes.end());
        records.emplace_back(kind, bytes.size());
      }
    }
    // Paste.
    std::vector<VelumoVectorRuntimeID> pasted(records.size());
    const auto in = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
    std::size_t at = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
      IVelumoVector* raw = nullptr;
      ASSERT_EQ(set->NewVectorEx(&records[r].first, &raw, kNoVectorUniqueID, nullptr, &pasted[r]),
                0u);
      const VectorRef v = VectorRef::Adopt(raw);
      ASSERT_EQ(in->AttachMemory(block.data() + at, records[r].second), 0);
      ASSERT_EQ(v->LoadFromBasicStream(in.get(), 0), 0u);
      in->DetachMemory();
      at += records[r].second;
    }
    // The paste undone.
    for (VelumoVectorRuntimeID id : pasted) ASSERT_EQ(set->DeleteVectorByRuntimeID(id), 0u);
    resident.push_back(ResidentMb());
    slabs.push_back(CRecycler::SlabBytes());
  }
  uint32_t count = 0;
  set->GetCount(&count);
  EXPECT_EQ(count, uint32_t{kVectors});
  CRecycler::SetLimits(keptLimit, spareLimit);
  for (int round = 2; round < 5; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(slabs[round], slabs[1]);
    if (keptLimit > 0 && !kHeapHoldsFreedMemory) {
      EXPECT_LT(resident[round] - resident[1], 0.03 * resident[1] + 1.0);
    }
  }
}

}  // namespace
}  // namespace VelumoLib
