/*
 * Gives access to the stored values of a rectified image: orientation angles, optical axis,
 * trapezium, item lists, background colours and acquisition settings. The methods work directly on
 * the record that the wrapper holds, without a copy of their own. Pointer arguments are checked
 * first, then the presence of the rectified parts, so a null pointer answers kBadArg even where
 * the record would answer kNoData. The ID counters of the three item lists can be read and put
 * back together, for additions that are undone.
 */
#include "velumolib/project/rectified_image.h"

#include <algorithm>

#include "velumolib/project/item_list_forward.h"

namespace VelumoLib {

namespace R = ProjectResult;

// Answers of the colour list, as a list with bad indexes answers them.
static constexpr unsigned kBadIndex = R::kBadArg;

// The cast picks the interface's own subobject, whose address can differ from this under multiple
// inheritance. The reference is added for the caller, who must release it. Other IDs, and a null
// out, go to the base class.
int IVelumoRectifiedImageImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoRectifiedImage) {
    AddRef();
    *out = static_cast<IVelumoRectifiedImage*>(this);
    return Fondix::kQIOk;
  }
  return IVelumoCmpImageImp::QueryInterface(iid, out);
}

// One body serves all the angle and focal distance getters: the member pointer selects which
// double of the record is read.
unsigned IVelumoRectifiedImageImp::GetValue(double* out, double VLS_CMPIMAGE::*field) const {
  if (!out) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  *out = Rec()->*field;
  return R::kOk;
}

// Stores the value unchecked, so range and NaN are the caller's concern, and marks the project
// even when the value is the same.
unsigned IVelumoRectifiedImageImp::SetValue(double value, double VLS_CMPIMAGE::*field) {
  if (!RectifiedData()) return R::kNoData;
  Rec()->*field = value;
  MarkModified();
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::GetOpticalAxis(T_POINT2D* p) {
  if (!p) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  *p = Rec()->OpticalAxis;
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::SetOpticalAxis(const T_POINT2D* p) {
  if (!p) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  Rec()->OpticalAxis = *p;
  MarkModified();
  return R::kOk;
}

VELUMO_RCTFD_GCP_OPS(VELUMO_ITEM_LIST_DEFINE, IVelumoRectifiedImageImp, GCPointList)
VELUMO_KMEASURE_OPS(VELUMO_ITEM_LIST_DEFINE, IVelumoRectifiedImageImp, KnownMeasureList)
VELUMO_CMEASURE_OPS(VELUMO_ITEM_LIST_DEFINE, IVelumoRectifiedImageImp, ComputedMeasureList)

IVelumoRectifiedImageImp::TNextIDs IVelumoRectifiedImageImp::NextIDs() const {
  TNextIDs ids;
  // Without rectified parts the list accessors return null, so the defaults of 1 are answered
  // before any of them is dereferenced.
  if (!RectifiedData()) return ids;
  ids.gcPoint = GCPointList()->NextID();
  ids.knownMeasure = KnownMeasureList()->NextID();
  ids.computedMeasure = ComputedMeasureList()->NextID();
  return ids;
}

// Call it after the added items have been removed, since the IDs of items still present limit how
// far a counter can go back.
void IVelumoRectifiedImageImp::RestoreNextIDs(const TNextIDs& ids) {
  if (!RectifiedData()) return;
  GCPointList()->RestoreNextID(ids.gcPoint);
  KnownMeasureList()->RestoreNextID(ids.knownMeasure);
  ComputedMeasureList()->RestoreNextID(ids.computedMeasure);
}

unsigned IVelumoRectifiedImageImp::GetTrapezium(T_POINT2D* points) {
  if (!points) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  // The caller's array must have room for all the corners; no size is passed that could be
  // checked.
  std::copy(std::begin(Rec()->Trapezium), std::end(Rec()->Trapezium), points);
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::SetTrapezium(const T_POINT2D* points) {
  if (!points) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  // Exactly four points are read, in the caller's order, with no test of their shape.
  std::copy(points, points + 4, Rec()->Trapezium);
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::PyruxGetNumBkColors(uint32_t* count) {
  if (!count) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  *count = static_cast<uint32_t>(RectifiedData()->BkColors.size());
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::PyruxClrAllBkColors() {
  if (!RectifiedData()) return R::kNoData;
  RectifiedData()->BkColors.clear();
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::PyruxAddBkColor(uint32_t colour, uint32_t* index) {
  // Set before the first check, so a failed call leaves kNoID and not a stale index. Equal colours
  // are not merged: adding one twice gives two entries.
  if (index) *index = kNoID;
  if (!RectifiedData()) return R::kNoData;
  RectifiedData()->BkColors.push_back(colour);
  if (index) *index = static_cast<uint32_t>(RectifiedData()->BkColors.size() - 1);
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::PyruxGetBkColor(uint32_t index, uint32_t* colour) {
  if (!colour) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  // The index is unsigned, so this one comparison also covers an empty list and a negative number
  // converted by the caller.
  if (index >= RectifiedData()->BkColors.size()) return kBadIndex;
  *colour = RectifiedData()->BkColors[index];
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::PyruxSetBkColor(uint32_t index, uint32_t colour) {
  if (!RectifiedData()) return R::kNoData;
  if (index >= RectifiedData()->BkColors.size()) return kBadIndex;
  RectifiedData()->BkColors[index] = colour;
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::PyruxDelBkColor(uint32_t index) {
  if (!RectifiedData()) return R::kNoData;
  if (index >= RectifiedData()->BkColors.size()) return kBadIndex;
  // Later colours move down by one: after deleting index 1 of four, the former 2 and 3 are 1 and
  // 2. Delete from the highest index down when removing several.
  RectifiedData()->BkColors.erase(RectifiedData()->BkColors.begin() + index);
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::PyruxGetAcqSettings(VelumoPyruxAcqSettings* settings) {
  // Size must be filled in by the caller even though the structure is an output; a smaller one is
  // refused before anything is written to it.
  if (!settings || settings->Size < kPyruxAcqSettingsSize) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  Fondix::DSStructCopy(settings, &RectifiedData()->AcqSettings);
  return R::kOk;
}

unsigned IVelumoRectifiedImageImp::PyruxSetAcqSettings(const VelumoPyruxAcqSettings* settings) {
  if (!settings || settings->Size < kPyruxAcqSettingsSize) return R::kBadArg;
  if (!RectifiedData()) return R::kNoData;
  Fondix::DSStructCopy(&RectifiedData()->AcqSettings, settings);
  MarkModified();
  return R::kOk;
}

}  // namespace VelumoLib
