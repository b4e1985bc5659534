// Memory of a large vector set deleted and made again, round after round.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <unistd.h>

#include "platform/tabrex/recycler.h"
#include "tests/velumolib/project/vector_fixture.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib {
namespace {

using namespace VelumoLib::testing;
using Tabrex::CRecycler;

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
    // A sanitized build keeps nothing and its heap holds freed memory back.
    if (keptLimit > 0) {
      EXPECT_LT(resident[round] - resident[0], 3.0);
    }
  }
}

}  // namespace
}  // namespace VelumoLib
