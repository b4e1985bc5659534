#include "velumo/imagewin/clipboard_parts.h"

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/flumex/streams.h"
#include "velumo/foundation/clipboard_codec.h"
#include "velumolib/project/layers.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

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

unsigned PasteClipVector(VelumoLib::IVelumoVectors* vectors, Dravio::ICADDrawing* drawing,
                         const TClipRecord& record,
                         const std::function<void(VelumoLib::IVelumoVector*)>& place,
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
  auto stream = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  if (!stream || stream->AttachMemory(record.vectorBytes.data(), record.vectorBytes.size()) != 0)
    return undo(30);
  const unsigned loaded = vector->LoadFromBasicStream(stream.get(), 0);
  stream->DetachMemory();
  if (loaded != 0) return undo(loaded);
  std::uint32_t layer = 0, layers = 0;
  VelumoLib::IVelumoLayers* rawLayers = nullptr;
  if (vectors->GetLayers(&rawLayers) == 0 && rawLayers) {
    const auto held = Fondix::StdRef<VelumoLib::IVelumoLayers>::Adopt(rawLayers);
    held->GetCount(&layers);
  }
  vector->GetLayerIndex(&layer);
  if (layer >= layers) vector->SetLayerIndex(0);
  if (place) place(vector.get());
  Dravio::ICADEntity* rawEntity = nullptr;
  const unsigned made = CreateCADEntityFromVector(drawing, vector.get(), &rawEntity);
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

}  // namespace velumo
