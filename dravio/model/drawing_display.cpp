// The drawing's display through a draw target, its hit-test selection and
// the summary of the selection.
#include <algorithm>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/selection_infos.h"
#include "dravio/render/draw_target.h"
#include "dravio/render/entity_selector.h"
#include "dravio/render/std_drawing_renderer.h"

namespace Dravio {

namespace {

// Masking all three bits and comparing with CAD_LAYER_ON alone asks two things at once: the layer
// is on, and neither NOSEL bit is set. A layer that is on with CAD_LAYER_NOSEL2 set leaves two
// bits under the mask and fails.
bool LayerAllowsSelection(unsigned status) {
  return (status & (CAD_LAYER_ON | CAD_LAYER_NOSEL1 | CAD_LAYER_NOSEL2)) == CAD_LAYER_ON;
}

// Answers true only when the box proves a miss. An invalid or empty box, or a kind that its box
// does not bound, answers false, so that the selector still decides. With a box from x = 10 to 20
// and tol 2, a pick at x = 7.9 is outside and one at x = 8 is not; z plays no part.
bool PickOutsideBox(const CADEntityDataHdr* r, const T_POINT2D& p, double tol) {
  if (!r->BBox.IsValid() || r->BBox.IsEmpty() || !CDrawingPickIndex::BoundedByBox(r->IntfID))
    return false;
  const T_POINT3D& lo = r->BBox.Min();
  const T_POINT3D& hi = r->BBox.Max();
  return p.x < lo.x - tol || p.x > hi.x + tol || p.y < lo.y - tol || p.y > hi.y + tol;
}

bool SameColorValue(const GfxColor& a, const GfxColor& b) {
  // An index colour can equal an RGB colour. By-layer and by-block are matched with their own RGB
  // markers first, and the other indexes go through the colour map. Two index colours compare by
  // index, even if both map to the same RGB value.
  if (a.IsIndex() != b.IsIndex()) {
    const GfxColor& index = a.IsIndex() ? a : b;
    const GfxColor& rgb = a.IsIndex() ? b : a;
    if (index.Index() == GfxColor::kByLayer) return rgb.Value == GfxColor::kRGBByLayer;
    if (index.Index() == GfxColor::kByBlock) return rgb.Value == GfxColor::kRGBByBlock;
    return Pixara::MapACADColorToRGB(index.Index()) == rgb.Value;
  }
  return a.IsIndex() ? a.Index() == b.Index() : a.Value == b.Value;
}

// The renderer for one display call: the drawing's own, or a standard one
// made for the call.
class CRendererForCall {
 public:
  explicit CRendererForCall(ICADDrawing* drawing) {
    // Both ways of getting the renderer leave one reference here, which the destructor gives back.
    // If the allocation fails the pointer stays null, which callers must test through get().
    drawing->GetDrawingRenderer(&renderer_);
    if (!renderer_) renderer_ = new (std::nothrow) ICADStdDrawingRendererImp();
  }
  ~CRendererForCall() {
    if (renderer_) renderer_->Release();
  }
  // A copy would release the same reference a second time.
  CRendererForCall(const CRendererForCall&) = delete;
  CRendererForCall& operator=(const CRendererForCall&) = delete;
  ICADDrawingRenderer* get() const { return renderer_; }

 private:
  ICADDrawingRenderer* renderer_ = nullptr;
};

}  // namespace

int ICADDrawingImp::InternalDisplayEntity(ICADEntity* entity, CADEntityDataHdr* record,
                                          ICADDrawTarget* target, ICADDrawingRenderer* renderer) {
  if (!record || !target) return 10;
  if (!renderer) return 2;
  // A layer that is switched off answers 0, not an error, so a walk over the drawing does not
  // report it as a failure.
  const unsigned status = LayerStatus(record);
  if (!(status & CAD_LAYER_ON)) return 0;
  // CAD_LAYER_ONSCREEN counts only for a target whose CheckPrinting answers nonzero; at 0 the bit
  // is not looked at.
  if (target->CheckPrinting() != 0 && !(status & CAD_LAYER_ONSCREEN)) return 0;
  int rc = renderer->SetDrawTarget(target);
  if (rc != 0) return rc;
  rc = renderer->RenderOneEntity(entity, record);
  // The target is taken away again whatever the rendering answered, so a renderer that outlives
  // this call keeps no pointer to it.
  renderer->SetDrawTarget(nullptr);
  return rc;
}

// One entity that fails to draw is left out; the walk goes on and answers
// the first such failure at its end.
int ICADDrawingImp::DisplayTo(ICADDrawTarget* target) {
  if (!target || !list_) return 10;
  CRendererForCall renderer(this);
  if (!renderer.get()) return 30;
  int firstError = 0;
  const unsigned n = list_->Count();
  for (unsigned i = 0; i < n; ++i) {
    CADEntityDataHdr* record = RecordAt(i);
    // An entity is drawn only if the view test answers exactly 1. CADEF_SKIPPED records the
    // outcome of this pass on the record, and is cleared again once the entity passes.
    if ((record->Flags & CADEF_HIDDEN) || target->IsEntityOutOfView(&record->BBox2DPix) != 1) {
      record->Flags |= CADEF_SKIPPED;
      continue;
    }
    record->Flags &= ~CADEF_SKIPPED;
    ICADEntity* entity = nullptr;
    int rc = EntityOf(record, &entity);
    // Failing to get the object ends the walk at once, unlike a failure to draw. The records after
    // it keep the CADEF_SKIPPED state of an earlier pass.
    if (rc != 0) return rc;
    rc = InternalDisplayEntity(entity, record, target, renderer.get());
    entity->Release();
    // An answer of 1 from the renderer does not count as a failure here.
    if (rc != 0 && rc != 1 && firstError == 0) firstError = rc;
  }
  return firstError;
}

// Draws the positions from first up to but not including end with the caller's renderer. It makes
// no entity objects itself: a record without one is counted in unmade and left undrawn. With added
// set, the view test is left out and CADEF_SKIPPED stays as it was.
int ICADDrawingImp::DisplayRangeTo(unsigned first, unsigned end, ICADDrawTarget* target,
                                   ICADDrawingRenderer* renderer, bool added, unsigned* unmade) {
  if (!target || !renderer || !unmade || !list_) return 10;
  *unmade = 0;
  int firstError = 0;
  // With 100 entities, first 90 and end 250, positions 90 to 99 are drawn. A first at or past the
  // count draws nothing and answers 0.
  end = std::min(end, list_->Count());
  for (unsigned i = first; i < end; ++i) {
    CADEntityDataHdr* record = RecordAt(i);
    if (added) {
      if (record->Flags & CADEF_HIDDEN) continue;
    } else if ((record->Flags & CADEF_HIDDEN) ||
               target->IsEntityOutOfView(&record->BBox2DPix) != 1) {
      record->Flags |= CADEF_SKIPPED;
      continue;
    } else {
      record->Flags &= ~CADEF_SKIPPED;
    }
    // The record keeps its object while the drawing does not change.
    ICADEntity* entity = record->Entity;
    // This comes after the hidden and view tests, so unmade counts just the records that would
    // otherwise have been drawn.
    if (!entity) {
      ++*unmade;
      continue;
    }
    const int rc = InternalDisplayEntity(entity, record, target, renderer);
    if (rc != 0 && rc != 1 && firstError == 0) firstError = rc;
  }
  return firstError;
}

int ICADDrawingImp::DisplayEntityTo(ICADEntity* entity, ICADDrawTarget* target) {
  if (!entity || !target || !list_) return 10;
  CADEntityDataHdr* record = nullptr;
  // The record's ID must lead back to the same record, which shows that the entity stands in this
  // drawing's list; otherwise the answer is 2.
  if (entity->GetEntityData(&record) != 0 || !record || RecordOfID(record->ID) != record) return 2;
  CRendererForCall renderer(this);
  if (!renderer.get()) return 30;
  int rc = InternalDisplayEntity(entity, record, target, renderer.get());
  return rc == 1 ? 0 : rc;
}

int ICADDrawingImp::InternalSelectEntity(CADEntityDataHdr* record, CADSelectParams* p) {
  // An answer of 1 means not hit, for a layer that bars selection, a filter that declines and a
  // missing selector alike. The filter is handed record->Entity, so the caller must have made the
  // object first, as Select does.
  if (!LayerAllowsSelection(LayerStatus(record))) return 1;
  if (p->Filter && !p->Filter(record->Entity, p->FilterUser)) return 1;
  if (!selector_) return 1;
  return selector_->SelectEntity(record, p);
}

// An entity whose test fails counts as not hit; the walk goes on and
// answers the first such failure at its end.
int ICADDrawingImp::Select(CADSelectParams* p) {
  if (!p || p->Size != sizeof(CADSelectParams)) return 10;
  if (!list_) return 30;
  // Without Add the old selection goes first, so the tests below already see those entities as
  // unselected.
  if (!p->Add) {
    int rc = UnselectAll(nullptr, nullptr);
    if (rc != 0) return rc;
  }
  // Again carries a value both ways, so it is read before it is cleared. On return it is 1 if a
  // hit entity is selected.
  const bool again = p->Again != 0;
  const bool selecting = p->Select != 0;
  const bool pick = p->Mode == CAD_SELECT_PICK;
  p->Again = 0;
  // Only entities near the pick or the window can be hit; they are taken
  // in list order, as a walk over all would meet them.
  UpdatePickIndex();
  const double grow = std::max(p->Tolerance, 0.0);
  // The window corners may come in either order. Pt1 (10, 2) and Pt2 (4, 8) with tolerance 1 query
  // from (3, 1) to (11, 9).
  const T_POINT2D lo =
      pick ? T_POINT2D{p->Pt1.x - grow, p->Pt1.y - grow}
           : T_POINT2D{std::min(p->Pt1.x, p->Pt2.x) - grow, std::min(p->Pt1.y, p->Pt2.y) - grow};
  const T_POINT2D hi =
      pick ? T_POINT2D{p->Pt1.x + grow, p->Pt1.y + grow}
           : T_POINT2D{std::max(p->Pt1.x, p->Pt2.x) + grow, std::max(p->Pt1.y, p->Pt2.y) + grow};
  pickIndex_.Query(lo, hi, pickCandidates_);
  // The index holds outdated boxes for moved entities, so they are tested wherever the query lies.
  // Sorting brings back list order, and removing duplicates keeps an entity found both ways from
  // being tested twice.
  if (!pickIndex_.MovedEntities().empty()) {
    for (CADEntityRuntimeID_Dummy* id : pickIndex_.MovedEntities()) {
      unsigned pos = 0;
      if (list_->GetNodeIndex(reinterpret_cast<Node*>(id), &pos) == 0)
        pickCandidates_.push_back(pos);
    }
    std::sort(pickCandidates_.begin(), pickCandidates_.end());
    pickCandidates_.erase(std::unique(pickCandidates_.begin(), pickCandidates_.end()),
                          pickCandidates_.end());
  }
  int firstError = 0;
  const unsigned n = list_->Count();
  for (unsigned i : pickCandidates_) {
    // The candidates are in ascending order, so the first one past the end finishes the walk.
    if (i >= n) break;
    CADEntityDataHdr* record = RecordAt(i);
    if (record->Flags & (CADEF_HIDDEN | CADEF_NOTSELECTABLE)) continue;
    const bool selected = (record->Flags & CADEF_SELECTED) != 0;
    // Entities already in the wanted state are passed over unless the caller set Again. With Add
    // and FirstOnly, a repeated pick can thus reach the next entity under the same point.
    if (!again && selected == selecting) continue;
    if (pick && PickOutsideBox(record, p->Pt1, p->Tolerance)) continue;
    ICADEntity* entity = nullptr;
    int rc = EntityOf(record, &entity);
    if (rc != 0) return rc;
    rc = InternalSelectEntity(record, p);
    bool stop = false;
    if (rc == 0) {
      if (selecting) {
        // Changed counts real changes of state, while Again is also set for a hit entity that was
        // selected before.
        if (!selected && AddEntityToSelection(record, 0) == 0) ++p->Changed;
        if (record->Flags & CADEF_SELECTED) p->Again = 1;
      } else if (selected) {
        RemoveEntityFromSelection(record, 1);
        ++p->Changed;
      }
      // The first hit ends the walk even if it changed nothing.
      stop = p->FirstOnly != 0;
    } else if (rc != 1 && firstError == 0) {
      firstError = rc;
    }
    entity->Release();
    if (stop) break;
  }
  return firstError;
}

void ICADDrawingImp::UpdatePickIndex() {
  // The index is rebuilt only when the stamp shows that it no longer fits the drawing.
  if (pickIndex_.IsCurrent(changeStamp_)) return;
  const unsigned n = list_->Count();
  pickIndex_.BeginBuild(n);
  for (unsigned i = 0; i < n; ++i) {
    CADEntityDataHdr* r = RecordAt(i);
    if (!CDrawingPickIndex::BoundedByBox(r->IntfID)) {
      pickIndex_.AddAlways(i);
      continue;
    }
    // A missing box is computed now. If that fails, the entity goes to the group that is always
    // tested, so it costs time but is not missed.
    if (!r->BBox.IsValid()) {
      ICADEntity* entity = nullptr;
      if (EntityOf(r, &entity) == 0) {
        entity->CalcBBox();
        entity->Release();
      }
    }
    if (r->BBox.IsValid() && !r->BBox.IsEmpty())
      pickIndex_.AddBox(i, {r->BBox.Min().x, r->BBox.Min().y}, {r->BBox.Max().x, r->BBox.Max().y});
    else
      pickIndex_.AddAlways(i);
  }
  // Boxes computed above moved the stamp on: the index holds them.
  pickIndex_.EndBuild(changeStamp_);
}

int ICADDrawingImp::GetSelectionInfos(CADSelectionInfos* info, int skipFirst) {
  if (!info || info->Size != sizeof(CADSelectionInfos)) return 10;
  Fondix::DSStructInit(info);
  // Count covers the whole selection even with skipFirst. With nothing selected the answer is
  // still 0 and the remaining fields stay as initialised.
  info->Count = selCount_;
  if (!selFirst_) return 0;
  const CADEntityDataHdr* first = selFirst_;
  const bool firstIsPoint = first->IntfID == CAD_ENTITY_POINT;
  info->Layer = first->LayerIndex;
  info->Color = first->Color;
  // The unseen markers let the first entity that has such a value supply it; later ones are only
  // compared with it.
  info->LineStyleSz = CAD_INFO_UNSEEN;
  info->PtSymbolSz = CAD_INFO_UNSEEN;
  info->PtSymbol = CAD_INFO_NO_SYMBOL;
  if (firstIsPoint) {
    info->PtSymbol =
        static_cast<uint16_t>(static_cast<const CADEntityData_Point*>(first)->PtSymbolID);
    info->LineWidth = CAD_INFO_UNSEEN;
    // A point supplies no line style, so this one holds the place until styleSeen is set by the
    // first entity that is not a point.
    CADLineStyleSetNumber(info->LineStyle, CAD_LNSTYLE_NUM_BYBLOCK);
  } else {
    info->LineStyle = first->LineStyle.Get();
    info->LineWidth = first->LineWidth;
  }
  // The flags start at 1 and are cleared on the first difference. Widths 25, 25 and 50 give
  // LineWidth 25 and SameLineWidth 0.
  info->SameLayer = info->SameColor = info->SameLineStyle = info->SameLineWidth = 1;
  info->SameLineStyleSz = info->SamePtSymbol = info->SamePtSymbolSz = 1;
  bool styleSeen = !firstIsPoint;
  // The skipped first entity still supplies layer, colour and either symbol or line style and
  // width, but it adds no sizes and is missing from CountPerType.
  const CADEntityDataHdr* r = skipFirst ? first->NextSelected : first;
  for (; r; r = r->NextSelected) {
    if (r->LayerIndex != info->Layer) info->SameLayer = 0;
    if (!SameColorValue(r->Color, info->Color)) info->SameColor = 0;
    if (r->IntfID == CAD_ENTITY_POINT) {
      const uint16_t symbol =
          static_cast<uint16_t>(static_cast<const CADEntityData_Point*>(r)->PtSymbolID);
      if (info->PtSymbol == CAD_INFO_NO_SYMBOL)
        info->PtSymbol = symbol;
      else if (info->PtSymbol != symbol)
        info->SamePtSymbol = 0;
      const uint16_t size = static_cast<uint16_t>(r->PtSymbolSz);
      if (info->PtSymbolSz == CAD_INFO_UNSEEN)
        info->PtSymbolSz = size;
      else if (info->PtSymbolSz != size)
        info->SamePtSymbolSz = 0;
    } else {
      if (!styleSeen) {
        info->LineStyle = r->LineStyle.Get();
        styleSeen = true;
      } else if (!CADLineStyleEqual(info->LineStyle, r->LineStyle.Get())) {
        info->SameLineStyle = 0;
      }
      if (info->LineWidth == CAD_INFO_UNSEEN)
        info->LineWidth = r->LineWidth;
      else if (info->LineWidth != r->LineWidth)
        info->SameLineWidth = 0;
      const uint32_t size = static_cast<uint16_t>(r->LineStyleSz);
      if (info->LineStyleSz == static_cast<uint32_t>(CAD_INFO_UNSEEN))
        info->LineStyleSz = size;
      else if (info->LineStyleSz != size)
        info->SameLineStyleSz = 0;
    }
    // Types count from 1, so type 1 goes to slot 0. Types outside the standard range are left out,
    // and the slots may add up to less than Count.
    if (r->IntfID >= 1 && r->IntfID <= CAD_ENTITY_LAST_STD) ++info->CountPerType[r->IntfID - 1];
  }
  return 0;
}

}  // namespace Dravio
