#include "velumo/imagewin/clipboard_parts.h"

#include <algorithm>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/flumex/streams.h"
#include "platform/fondix/large_pages.h"
#include "platform/tabrex/recycler_room.h"
#include "velumo/foundation/clipboard_codec.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {

TEntityAppID ClipEntityPair(Dravio::ICADEntity* entity) {
  TEntityAppID pair;
  entity->GetIntfID(&pair.Type);
  entity->GetAppID(&pair.AppId);
  return pair;
}

std::uintptr_t ClipEntityWord0(Dravio::ICADEntity* entity) {
  void* word = nullptr;
  entity->GetAppData(0, &word);
  return reinterpret_cast<std::uintptr_t>(word);
}

bool WriteClipVector(TClipNativeWriter& out, VelumoLib::IVelumoVectors* vectors,
                     Dravio::ICADEntity* entity) {
  if (!vectors || !entity) return false;
  VelumoLib::IVelumoVector* raw = nullptr;
  if (vectors->GetVectorByRuntimeID(ClipEntityWord0(entity), &raw) != 0 || !raw) return false;
  const auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  const TEntityAppID pair = ClipEntityPair(entity);
  return out.Vector(pair.Type, pair.AppId, vector.get());
}

namespace {

// The set's layer count, for records of a layer it has not.
std::uint32_t LayerCount(VelumoLib::IVelumoVectors* vectors) {
  std::uint32_t layers = 0;
  VelumoLib::IVelumoLayers* rawLayers = nullptr;
  if (vectors->GetLayers(&rawLayers) == 0 && rawLayers) {
    const auto held = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(rawLayers);
    held->GetCount(&layers);
  }
  return layers;
}

// The record's contents into the vector, on layer 0 when the set has no
// layer of its number, then placed.
unsigned LoadClipVector(VelumoLib::IVelumoVector* vector, const TClipRecord& record,
                        std::uint32_t layers, const TClipVectorPlace& place) {
  auto stream = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  if (!stream || stream->AttachMemory(record.vectorBytes.data(), record.vectorBytes.size()) != 0)
    return 30;
  const unsigned loaded = vector->LoadFromBasicStream(stream.get(), 0);
  stream->DetachMemory();
  if (loaded != 0) return loaded;
  std::uint32_t layer = 0;
  vector->GetLayerIndex(&layer);
  if (layer >= layers) vector->SetLayerIndex(0);
  if (place) place(vector);
  return 0;
}

// The entity of a vector the set holds now, selected: the prepared one
// when there is one, else made now; `undo` takes the vector out again when
// it cannot be made.
template <class Undo>
unsigned LinkClipVector(VelumoLib::IVelumoVectors* vectors, Dravio::ICADDrawing* drawing,
                        Fondix::StdRef<VelumoLib::IVelumoVector> vector,
                        VelumoLib::VelumoVectorRuntimeID runtime, Undo undo, TPastedVector& out,
                        Dravio::CADPreparedEntity* prepared = nullptr) {
  Dravio::ICADEntity* rawEntity = nullptr;
  const unsigned made =
      prepared && *prepared
          ? InsertCADEntityFromVector(drawing, vector.get(), *prepared, &rawEntity)
          : CreateCADEntityFromVector(drawing, vector.get(), &rawEntity);
  auto entity = Fondix::StdRef<Dravio::ICADEntity>::Adopt(rawEntity);
  if (made != 0 || !entity) return undo(made);
  entity->Select(0, 0);
  unsigned entityIndex = 0xFFFFFFFFu;
  drawing->GetEntityIndex(entity.get(), &entityIndex);
  out.entityIndex = entityIndex;
  vectors->IndexByRuntimeID(runtime, &out.index);
  out.vector = std::move(vector);
  out.entity = std::move(entity);
  return 0;
}

// Recycled memory a pasted vector takes, about: its record and object,
// and its entity's record, object and vertex list.
constexpr std::size_t kRecycledBytesPerVector =
    sizeof(VelumoLib::VLS_VELUMOVECTOR) + sizeof(VelumoLib::IVelumoVectorImp) + 512;

// Fresh slabs' pages first written on all cores, where the system zeroes
// each as it is first touched.
void TouchOnAllCores(std::span<void* const> slabs) {
  auto touch = [&](std::uint32_t i) {
    Fondix::MapPagesAhead(slabs[i], Tabrex::kRecyclerSlabBytes);
  };
  VelumoLib::RunTiles(std::uint32_t(slabs.size()), touch);
}

}  // namespace

unsigned PasteClipVector(VelumoLib::IVelumoVectors* vectors, Dravio::ICADDrawing* drawing,
                         const TClipRecord& record, const TClipVectorPlace& place,
                         TPastedVector& out) {
  if (!vectors || !drawing) return 10;
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (const unsigned rc = vectors->NewVectorEx(&record.vectorKind, &raw,
                                               VelumoLib::kNoVectorUniqueID, nullptr, &runtime))
    return rc;
  auto vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
  auto undo = [&](unsigned rc) {
    vectors->DeleteVectorByRuntimeID(runtime);
    return rc ? rc : 2u;
  };
  if (const unsigned loaded = LoadClipVector(vector.get(), record, LayerCount(vectors), place))
    return undo(loaded);
  return LinkClipVector(vectors, drawing, std::move(vector), runtime, undo, out);
}

TClipVectorBatch::TClipVectorBatch(VelumoLib::IVelumoVectors* vectors, Dravio::ICADDrawing* drawing,
                                   TClipVectorPlace place)
    : vectors_(vectors),
      set_(dynamic_cast<VelumoLib::IVelumoVectorsImp*>(vectors)),
      drawing_(drawing),
      place_(std::move(place)) {}

TClipVectorBatch::~TClipVectorBatch() = default;

void TClipVectorBatch::Prepare(std::span<const TClipRecord* const> records) {
  std::uint32_t count = 0;
  if (set_) set_->GetCount(&count);
  Fill(current_, records, count, nullptr);
  next_ = 0;
}

void TClipVectorBatch::PrepareAlongside(std::span<const TClipRecord* const> records,
                                        const std::function<void()>& work) {
  // The current run's records not yet added will be before these.
  std::uint32_t count = 0;
  if (set_) set_->GetCount(&count);
  count += std::uint32_t(current_.records.size() - std::min(next_, current_.records.size()));
  Fill(spare_, records, count, &work);
  std::swap(current_, spare_);
  next_ = 0;
}

void TClipVectorBatch::Fill(TRun& run, std::span<const TClipRecord* const> records,
                            std::uint32_t count, const std::function<void()>* work) {
  run.entities.clear();
  run.prepared.clear();
  run.records.assign(records.begin(), records.end());
  if (!set_ || !drawing_ || records.empty()) {
    if (work) (*work)();
    return;
  }
  run.prepared.resize(records.size());
  run.entities.resize(records.size());
  const std::uint32_t layers = LayerCount(vectors_);
  Tabrex::PrepareRecyclerRoom(records.size() * kRecycledBytesPerVector, TouchOnAllCores);
  constexpr std::size_t kTile = 256;
  const auto tiles = std::uint32_t((records.size() + kTile - 1) / kTile);
  auto prepare = [&](std::uint32_t tile) {
    const std::size_t from = tile * kTile, to = std::min(records.size(), from + kTile);
    for (std::size_t i = from; i < to; ++i) {
      VelumoLib::TPreparedVector& p = run.prepared[i];
      // Each one added before it raises the count by one.
      if (set_->PrepareVector(records[i]->vectorKind, count + std::uint32_t(i) + 1, p) != 0 ||
          LoadClipVector(p.Vector(), *records[i], layers, place_) != 0) {
        p = {};
        continue;
      }
      // One that cannot be made here is made when added.
      PrepareCADEntityFromVector(drawing_, p.Vector(), &run.entities[i]);
    }
  };
  if (!work) return VelumoLib::RunTilesRethrowing(tiles, prepare);
  auto alongside = [work] { (*work)(); };
  VelumoLib::RunTilesAlongsideRethrowing(tiles, prepare, alongside);
}

unsigned TClipVectorBatch::Add(TPastedVector& out) {
  if (next_ >= current_.records.size()) return 10;
  const std::size_t at = next_++;
  // A record that could not be prepared goes the one-by-one way, which
  // refuses it the same way and leaves the same behind.
  if (at >= current_.prepared.size() || !current_.prepared[at])
    return PasteClipVector(vectors_, drawing_, *current_.records[at], place_, out);
  VelumoLib::IVelumoVector* raw = nullptr;
  VelumoLib::VelumoVectorRuntimeID runtime = 0;
  if (const unsigned rc = set_->AddPreparedVector(current_.prepared[at], &raw, &runtime)) return rc;
  auto undo = [&](unsigned rc) {
    vectors_->DeleteVectorByRuntimeID(runtime);
    return rc ? rc : 2u;
  };
  return LinkClipVector(vectors_, drawing_, Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw),
                        runtime, undo, out, &current_.entities[at]);
}

}  // namespace velumo
