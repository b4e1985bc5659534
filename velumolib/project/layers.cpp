/*
 * Keeps an image's layers in an ordered vector, where a layer's position is its index, together
 * with the index of the current layer. Callers' records are checked for size and then copied in or
 * out. Adding, deleting and moving layers also adjusts the current index, and a deletion has the
 * vector set, if there is one, renumber its vectors. Cost-estimating layers have a second, dense
 * numbering that is not stored but counted from the flags on each call, so a changed flag shifts
 * it at once.
 */
#include "velumolib/project/layers.h"

#include <algorithm>
#include <cstring>

#include "velumolib/project/vector_text.h"
#include "velumolib/project/vectors.h"

namespace VelumoLib {

using namespace VectorResult;

namespace {

// Must hold before StoredCopy, which reads the full 1880 bytes whatever Size says. Longer records
// pass.
bool HasSize(const VelumoLayerSettings* s) {
  return s && s->Size >= kLayerSettingsSize;
}

// Stores a caller's record as exactly one full-size layer; a record longer
// than ours is read only as far as our fields go.
VelumoLayerSettings StoredCopy(const VelumoLayerSettings* s) {
  VelumoLayerSettings out;
  std::memcpy(&out, s, sizeof out);
  // The caller's Size may be larger, say 2000, but the stored layer holds just 1880 bytes and must
  // say so.
  out.Size = kLayerSettingsSize;
  return out;
}

bool IsCostLayer(const VelumoLayerSettings& s) {
  return (s.Flags & VLF_COSTESTIMATING) != 0;
}

}  // namespace

IVelumoLayersImp::IVelumoLayersImp(IVelumoVectors* vectors) : vectors_(vectors) {}

int IVelumoLayersImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoLayers) {
    AddRef();
    *out = static_cast<IVelumoLayers*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

VelumoLayerSettings IVelumoLayersImp::DefaultLayer() {
  // Zeroing first leaves the cost fields empty and ends the shorter strings.
  VelumoLayerSettings s{};
  s.Size = kLayerSettingsSize;
  Lintra::CopyToField(s.Name, std::size(s.Name), u"0");
  s.Flags = VLF_VISIBLE | VLF_PRINTABLE;
  Lintra::CopyToField(s.LineStyleName, std::size(s.LineStyleName), u"CONTINUOUS");
  s.LineStyleScaleFactor = 1.0;
  return s;
}

unsigned IVelumoLayersImp::Clear() {
  SetModified(1);
  layers_.clear();
  current_ = 0xFFFFFFFF;
  return kOk;
}

unsigned IVelumoLayersImp::GetCount(uint32_t* count) {
  if (!count) return kBadArg;
  *count = static_cast<uint32_t>(layers_.size());
  return kOk;
}

// Appends at the end, so existing indexes stay valid. The new layer becomes current only if none
// was; index may be null.
unsigned IVelumoLayersImp::AddLayer(const VelumoLayerSettings* settings, uint32_t* index) {
  if (!HasSize(settings)) return kBadArg;
  if (layers_.size() >= kMaxLayers) return kNoData;
  layers_.push_back(StoredCopy(settings));
  SetModified(1);
  uint32_t added = static_cast<uint32_t>(layers_.size() - 1);
  if (index) *index = added;
  if (current_ == 0xFFFFFFFF) current_ = added;
  return kOk;
}

unsigned IVelumoLayersImp::GetLayer(uint32_t index, VelumoLayerSettings* settings) {
  // Size is input here: the caller sets it before the call, and unlike in AddLayer a longer record
  // is refused.
  if (!settings || settings->Size != kLayerSettingsSize) return kBadArg;
  Fondix::DSStructInit(settings);
  if (index >= layers_.size()) return kBadArg;
  Fondix::DSStructCopy(settings, &layers_[index]);
  return kOk;
}

unsigned IVelumoLayersImp::SetLayer(uint32_t index, const VelumoLayerSettings* settings) {
  if (!HasSize(settings)) return kBadArg;
  if (index >= layers_.size()) return kBadArg;
  layers_[index] = StoredCopy(settings);
  SetModified(1);
  return kOk;
}

// Works in a fixed order: count the layer's vectors, refuse if they would be left without a layer,
// erase, renumber the vectors, then adjust the current index.
unsigned IVelumoLayersImp::DeleteLayer(uint32_t index) {
  if (index >= layers_.size()) return kBadArg;
  const uint32_t newCount = static_cast<uint32_t>(layers_.size() - 1);
  uint32_t onLayer = 0;
  // Without a vector set onLayer stays 0, so a free-standing table can be emptied to the last
  // layer.
  if (vectors_) vectors_->GetVectorCountOnLayer(index, &onLayer);
  // The vectors of the last layer would have no layer left to go to.
  if (newCount == 0 && onLayer > 0) return kNoData;

  layers_.erase(layers_.begin() + index);
  if (vectors_) {
    // The deleted layer's vectors go to the layer that takes its index (or
    // to the new last layer); the layers above it close the gap.
    if (onLayer > 0 && index == newCount) vectors_->RemapLayerIndex(index, newCount - 1);
    vectors_->RemapLayersAboveIndex(index + 1, index);
  }
  SetModified(1);

  // While layers remain, one of them is current afterwards. With four layers and 3 current,
  // deleting 1 gives 2. If 1 itself was current it stays 1 and now names the layer that moved
  // down. Deleting 3 while it is current gives 2.
  if (newCount == 0)
    current_ = 0xFFFFFFFF;
  else if (current_ == 0xFFFFFFFF)
    current_ = 0;
  else if (index < current_)
    --current_;  // keeps naming the same layer
  else if (current_ >= newCount)
    current_ = newCount - 1;
  return kOk;
}

// Compares whole names without regard to case; of several equal names the lowest index wins. A
// name not found is kFalse with index 0xFFFFFFFF, distinct from kBadArg for a null name.
unsigned IVelumoLayersImp::LayerIndexByName(const char16_t* name, uint32_t* index) {
  if (!name) return kBadArg;
  const std::u16string folded = Lintra::FoldCase(name);
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (Lintra::FoldCase(Lintra::FieldText(layers_[i].Name, std::size(layers_[i].Name))) ==
        folded) {
      if (index) *index = static_cast<uint32_t>(i);
      return kOk;
    }
  }
  if (index) *index = 0xFFFFFFFF;
  return kFalse;
}

unsigned IVelumoLayersImp::GetCurrentLayer(uint32_t* index) {
  if (!index) return kBadArg;
  *index = current_;
  return kOk;
}

unsigned IVelumoLayersImp::SetCurrentLayer(uint32_t index) {
  // 0xFFFFFFFF is accepted and means no current layer.
  if (index != 0xFFFFFFFF && index >= layers_.size()) return kBadArg;
  if (index != current_) {
    current_ = index;
    SetModified(1);
  }
  return kOk;
}

unsigned IVelumoLayersImp::MoveLayerToIndex(uint32_t from, uint32_t to) {
  const uint32_t count = static_cast<uint32_t>(layers_.size());
  if (from >= count) return kBadArg;
  if (to >= count) to = count - 1;
  if (to == from) return kOk;
  // The ranges are half-open, hence the + 1 at the ends. Moving 1 to 3 turns A B C D into A C D B.
  if (from < to)
    std::rotate(layers_.begin() + from, layers_.begin() + from + 1, layers_.begin() + to + 1);
  else
    std::rotate(layers_.begin() + to, layers_.begin() + from, layers_.begin() + from + 1);
  SetModified(1);

  // The current index follows its layer, not its position. In that move from 1 to 3, current 1
  // becomes 3, 2 becomes 1 and 0 stays.
  if (current_ != 0xFFFFFFFF) {
    if (current_ == from)
      current_ = to;
    else if (from < to && current_ > from && current_ <= to)
      --current_;
    else if (to < from && current_ >= to && current_ < from)
      ++current_;
  }
  return kOk;
}

unsigned IVelumoLayersImp::CountCostEstimatingLayers(uint32_t* count) {
  if (!count) return kBadArg;
  *count = static_cast<uint32_t>(std::count_if(layers_.begin(), layers_.end(), IsCostLayer));
  return kOk;
}

unsigned IVelumoLayersImp::CostEstimatingIndexToAbsIndex(uint32_t costIndex, uint32_t* index) {
  if (!index) return kBadArg;
  if (GetCostEstimatingLayerByIndex(costIndex, nullptr, index) == kOk) return kOk;
  *index = 0xFFFFFFFF;
  return kBadArg;
}

// The cost index is the number of cost layers before this one: with cost layers at 1, 3 and 4,
// index 3 gives 1. A layer without the flag has none.
unsigned IVelumoLayersImp::CostEstimatingAbsIndexToIndex(uint32_t index, uint32_t* costIndex) {
  if (!costIndex) return kBadArg;
  *costIndex = 0xFFFFFFFF;
  if (index >= layers_.size() || !IsCostLayer(layers_[index])) return kBadArg;
  *costIndex =
      static_cast<uint32_t>(std::count_if(layers_.begin(), layers_.begin() + index, IsCostLayer));
  return kOk;
}

unsigned IVelumoLayersImp::GetCostEstimatingLayerByIndex(uint32_t costIndex,
                                                         VelumoLayerSettings* settings,
                                                         uint32_t* index) {
  if (!HasSize(settings) && !index) return kBadArg;
  // With an index to fill, a record too short is treated as not given, and the call can still
  // succeed.
  if (settings && !HasSize(settings)) settings = nullptr;
  uint32_t seen = 0;
  for (uint32_t i = 0; i < layers_.size(); ++i) {
    if (!IsCostLayer(layers_[i])) continue;
    // seen counts just the cost layers, since the others were skipped above.
    if (seen++ == costIndex) {
      if (settings) Fondix::DSStructCopy(settings, &layers_[i]);
      if (index) *index = i;
      return kOk;
    }
  }
  if (index) *index = static_cast<uint32_t>(layers_.size());
  return kBadArg;
}

// Stores the whole record, flags included. If the new flags lack VLF_COSTESTIMATING, the layer
// leaves the cost numbering and those after it move down by one.
unsigned IVelumoLayersImp::SetCostEstimatingLayerByIndex(uint32_t costIndex,
                                                         const VelumoLayerSettings* settings) {
  if (!HasSize(settings)) return kBadArg;
  uint32_t index = 0;
  unsigned r = GetCostEstimatingLayerByIndex(costIndex, nullptr, &index);
  if (r != kOk) return r;
  return SetLayer(index, settings);
}

}  // namespace VelumoLib
