#pragma once
// The item lists of the images (plumb lines, control points, distortion
// markers, rectified control points, known and computed measures): one
// implementation of their shared operations, parameterised by the record.
//
// Items are kept as whole records in user order; positions count from 0.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/lintra/wide_text.h"
#include "velumolib/project/image_records.h"

namespace VelumoLib {

// What differs between the lists: the limit, whether an add always numbers
// the item itself, and which parts of a record are kept (flag bits; the
// points of a marker only of kind 0; never the reserved bytes).
template <class Rec, uint32_t Max, uint8_t FlagsKept, bool AlwaysNewID = false>
struct ItemRules {
  static constexpr uint32_t kSize = sizeof(Rec);
  static constexpr uint32_t kMax = Max;
  static constexpr bool kAlwaysNewID = AlwaysNewID;
  static void Keep(Rec& r) {
    r.Flags &= FlagsKept;
    if constexpr (requires { r.Reserved; }) std::memset(r.Reserved, 0, sizeof r.Reserved);
    if constexpr (requires { r.Points; })
      if (r.Kind != 0) std::memset(r.Points, 0, sizeof r.Points);
  }
};

template <class Rec>
struct ItemTraits;
template <>
struct ItemTraits<VelumoSrcCadente> : ItemRules<VelumoSrcCadente, 2000, 0x07, true> {};
template <>
struct ItemTraits<VelumoSrcGCPoint> : ItemRules<VelumoSrcGCPoint, 16000, 0x1F> {};
template <>
struct ItemTraits<VelumoSrcDistortionMarker> : ItemRules<VelumoSrcDistortionMarker, 16000, 0x01> {};
template <>
struct ItemTraits<VelumoRctfdGCPoint> : ItemRules<VelumoRctfdGCPoint, 16000, 0x1F> {};
template <>
struct ItemTraits<VelumoRctfdKnownMeasure> : ItemRules<VelumoRctfdKnownMeasure, 2000, 0x01> {};
template <>
struct ItemTraits<VelumoRctfdComputedMeasure> : ItemRules<VelumoRctfdComputedMeasure, 5000, 0x01> {
};

template <class Rec>
class ItemList {
  using Traits = ItemTraits<Rec>;

 public:
  static constexpr uint32_t kSize = Traits::kSize;
  static constexpr uint32_t kMax = Traits::kMax;

  // --- Access for the owner's transforms and the project-file drivers.
  uint32_t NextID() const { return nextID_; }
  void SetNextID(uint32_t next) { nextID_ = next; }
  // The counter back where it stood before additions now taken back, never
  // below an ID an item holds.
  void RestoreNextID(uint32_t next) {
    nextID_ = next;
    for (const Rec& r : items_) RaiseCounterPast(r.ID);
  }
  std::vector<Rec>& Items() { return items_; }
  const std::vector<Rec>& Items() const { return items_; }
  // Appends an item read from a file with its ID as it stands; the counter
  // is raised past it. 2 when the list is full.
  unsigned AppendLoaded(const Rec& rec) {
    if (items_.size() >= kMax) return ProjectResult::kNoData;
    items_.push_back(Stored(&rec));
    RaiseCounterPast(items_.back().ID);
    return ProjectResult::kOk;
  }

  // --- The operations of the interfaces. Changes mark `mark` modified.
  unsigned Count(uint32_t* count) const {
    if (!count) return ProjectResult::kBadArg;
    *count = static_cast<uint32_t>(items_.size());
    return ProjectResult::kOk;
  }

  unsigned Add(Rec* rec, uint32_t* index, Fondix::IStdDataInterface* mark) {
    if (!rec || rec->Size < kSize) return ProjectResult::kBadArg;
    if (index) *index = kNoID;
    if constexpr (Traits::kAlwaysNewID) rec->ID = kNoID;
    const bool automatic = rec->ID == kNoID;
    // A counter at the end of the range has no ID left to give.
    if (items_.size() >= kMax || (automatic && nextID_ == kNoID)) return ProjectResult::kNoData;
    Rec item = Stored(rec);
    if (automatic) {
      item.ID = nextID_++;
      rec->ID = item.ID;
    } else {
      RaiseCounterPast(item.ID);
    }
    items_.push_back(item);
    if (index) *index = static_cast<uint32_t>(items_.size() - 1);
    Mark(mark);
    return ProjectResult::kOk;
  }

  unsigned Get(uint32_t index, Rec* rec) const {
    if (!rec || rec->Size != kSize) return ProjectResult::kBadArg;
    Fondix::DSStructInit(rec);
    if (index >= items_.size()) return ProjectResult::kBadArg;
    *rec = items_[index];
    return ProjectResult::kOk;
  }

  unsigned Set(uint32_t index, const Rec* rec, Fondix::IStdDataInterface* mark) {
    if (!rec || rec->Size < kSize) return ProjectResult::kBadArg;
    if (index >= items_.size()) return ProjectResult::kBadArg;
    items_[index] = Stored(rec);
    // Keeps later automatic IDs clear of one given here.
    if (items_[index].ID != kNoID) RaiseCounterPast(items_[index].ID);
    Mark(mark);
    return ProjectResult::kOk;
  }

  unsigned Delete(uint32_t index, Fondix::IStdDataInterface* mark) {
    if (index >= items_.size()) return ProjectResult::kBadArg;
    items_.erase(items_.begin() + index);
    Mark(mark);
    return ProjectResult::kOk;
  }

  unsigned IndexByID(uint32_t id, uint32_t* index) const {
    if (!index) return ProjectResult::kBadArg;
    *index = kNoID;
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].ID == id) {
        *index = static_cast<uint32_t>(i);
        return ProjectResult::kOk;
      }
    return ProjectResult::kNoData;
  }

  unsigned IDByIndex(uint32_t index, uint32_t* id) const {
    if (!id) return ProjectResult::kBadArg;
    *id = kNoID;
    if (index >= items_.size()) return ProjectResult::kBadArg;
    *id = items_[index].ID;
    return ProjectResult::kOk;
  }

  unsigned IndexByCode(const char16_t* code, uint32_t* index) const {
    if (!code) return ProjectResult::kBadArg;
    if (index) *index = kNoID;
    for (size_t i = 0; i < items_.size(); ++i)
      if (Lintra::CompareNoCase(code, CodeOf(items_[i])) == 0) {
        if (index) *index = static_cast<uint32_t>(i);
        return ProjectResult::kOk;
      }
    return ProjectResult::kNotFound;
  }

  // The highest free number not above count + 1, after the prefix. code
  // holds 64 units; a prefix that leaves no room answers 10 and an empty code.
  unsigned NewCode(const char16_t* prefix, char16_t* code) const {
    if (!code) return ProjectResult::kBadArg;
    std::unordered_set<std::u16string> taken;
    for (const Rec& r : items_) taken.insert(Lintra::FoldCase(CodeOf(r)));
    const std::u16string_view pre = prefix ? std::u16string_view(prefix) : std::u16string_view();
    for (long n = static_cast<long>(items_.size()) + 1; n >= 1; --n) {
      if (!Lintra::FormatCode(code, kItemCodeChars, pre, n)) {
        code[0] = 0;
        return ProjectResult::kBadArg;
      }
      if (!taken.count(Lintra::FoldCase(code))) return ProjectResult::kOk;
    }
    code[0] = 0;  // unreachable: count + 1 candidates for count items
    return ProjectResult::kNoData;
  }

  unsigned MoveToIndex(uint32_t from, uint32_t to, Fondix::IStdDataInterface* mark) {
    if (from >= items_.size()) return ProjectResult::kBadArg;
    if (to >= items_.size()) to = static_cast<uint32_t>(items_.size() - 1);
    if (to == from) return ProjectResult::kOk;
    auto first = items_.begin();
    if (from < to)
      std::rotate(first + from, first + from + 1, first + to + 1);
    else
      std::rotate(first + to, first + from, first + from + 1);
    Mark(mark);
    return ProjectResult::kOk;
  }

 private:
  static std::u16string_view CodeOf(const Rec& r) {
    return Lintra::FieldText(r.Code, kItemCodeChars);
  }
  // The first kSize bytes of a caller's record, as the list keeps them.
  static Rec Stored(const Rec* in) {
    Rec r;
    std::memcpy(static_cast<void*>(&r), in, kSize);
    r.Size = kSize;
    r.Code[kItemCodeChars - 1] = 0;
    Traits::Keep(r);
    return r;
  }
  void RaiseCounterPast(uint32_t id) {
    if (id != kNoID && nextID_ <= id) nextID_ = id + 1;
  }
  static void Mark(Fondix::IStdDataInterface* mark) {
    if (mark) mark->SetModified(1);
  }

  uint32_t nextID_ = 1;
  std::vector<Rec> items_;
};

}  // namespace VelumoLib
