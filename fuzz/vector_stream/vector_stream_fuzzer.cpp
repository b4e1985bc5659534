// Loads arbitrary bytes as a vector's stream record (clipboard and undo
// data), into a vector of the kind the first byte chooses. A record that
// loads must save and load again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace {

using namespace VelumoLib;

constexpr uint32_t kKinds[] = {VVK_POLYLINE, VVK_POLYGON, VVK_CIRCLE,      VVK_TEXT,
                               VVK_SPLINE,   VVK_HATCH,   VVK_COMPLEXPLINE};

Fondix::StdRef<IVelumoVector> NewVector(IVelumoVectorsImp* set, uint32_t kind) {
  const VelumoVectorKind k{kind, 0};
  IVelumoVector* v = nullptr;
  set->NewVector(&k, &v, nullptr, nullptr);
  return Fondix::StdRef<IVelumoVector>::Adopt(v);
}

std::vector<uint8_t> Save(IVelumoVector* v) {
  auto out = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  if (v->SaveToBasicStream(out.get(), 0) != 0) abort();
  return out->DetachData();
}

unsigned Load(IVelumoVector* v, const uint8_t* data, size_t size, int takeIdentity) {
  auto in = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  in->AttachMemory(data, size);
  return v->LoadFromBasicStream(in.get(), takeIdentity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t kind = kKinds[(data[0] & 0x7F) % std::size(kKinds)];
  const int takeIdentity = data[0] >> 7;
  auto set = Fondix::StdRef<IVelumoVectorsImp>::Adopt(new IVelumoVectorsImp());
  auto v = NewVector(set.get(), kind);
  const std::vector<uint8_t> before = Save(v.get());
  if (Load(v.get(), data + 1, size - 1, takeIdentity) != 0) {
    // A refused record leaves the vector as it was.
    if (Save(v.get()) != before) abort();
    return 0;
  }
  const std::vector<uint8_t> saved = Save(v.get());
  auto other = Fondix::StdRef<IVelumoVectorsImp>::Adopt(new IVelumoVectorsImp());
  auto copy = NewVector(other.get(), kind);
  if (Load(copy.get(), saved.data(), saved.size(), takeIdentity) != 0) abort();
  if (Save(copy.get()) != saved) abort();
  return 0;
}
