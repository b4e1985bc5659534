// The drawing's snap search over its own list or a given entity list.
#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity.h"
#include "dravio/render/entity_snapper.h"
#include "dravio/render/snap_search.h"
#include "platform/tabrex/tabrex.h"

namespace Dravio {

namespace {

constexpr unsigned kLayerVisible = 0x1;
constexpr unsigned kLayerFrozen = 0x2;

}  // namespace

int ICADDrawingImp::FindSnap(CADFindSnapParms* params) {
  if (CSnapSearch::Check(params) != 0) return 10;
  if (!snapper_) return 10;
  CSnapSearch search(snapper_.get(), *params);
  const auto offer = [&](CADEntityDataHdr* record, ICADEntity* entity) {
    if (params->OnlySelected && !(record->Flags & CADEF_SELECTED)) return 0;
    const unsigned status = LayerStatus(record);
    if (!(status & kLayerVisible) || (status & kLayerFrozen)) return 0;
    return search.Offer(record, entity);
  };
  int rc = 0;
  if (params->UseList) {
    auto* list = static_cast<Tabrex::IPtrList*>(params->EntityList);
    const unsigned n = list ? list->Count() : 0;
    for (unsigned i = 0; i < n && rc == 0 && !search.Full(); ++i) {
      void* data = nullptr;
      rc = static_cast<int>(list->GetAt(i, &data));
      auto* entity = static_cast<ICADEntity*>(data);
      if (rc != 0 || !entity) continue;
      CADEntityDataHdr* record = nullptr;
      rc = entity->GetEntityData(&record);
      if (rc == 0 && record) rc = offer(record, entity);
    }
  } else {
    for (unsigned i = 0; i < list_->Count() && rc == 0 && !search.Full(); ++i) {
      CADEntityDataHdr* record = RecordAt(i);
      ICADEntity* entity = nullptr;
      rc = EntityOf(record, &entity);
      if (rc != 0) break;
      rc = offer(record, entity);
      entity->Release();
    }
  }
  search.Finish();
  return rc;
}

}  // namespace Dravio
