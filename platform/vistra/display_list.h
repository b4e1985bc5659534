#pragma once
// Vistra display list: pixel drawing operations recorded in groups, one
// group per drawing entity, replayed in order into a renderer.
//
// Operations are packed in one array per list; a group owns a contiguous
// range of it. Re-recording a group (same entity) appends its new range and
// leaves the old one as garbage, collected once it outweighs the live part,
// so replacing and deleting a group cost O(1) besides its own operations.
// A uniform grid over the group boxes answers the pick query; built at the
// first pick, it then follows each group recorded, replaced or deleted.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/fondix/guid.h"
#include "platform/fondix/std_interface.h"
#include "platform/trattex/hatch_figure.h"
#include "platform/vistra/display_list_render.h"
#include "platform/vistra/display_list_types.h"
#include "platform/vistra/map_pages.h"

namespace Trattex {
class IHatchRegistry;
}

namespace Vistra {

inline constexpr Fondix::Guid IID_IDisplayList{"{6E0B3B52-3C1A-4C55-9C77-1E2F54C8A0D1}"};

inline constexpr std::uint32_t kSecondaryListCount = 7;
// Recorded coordinates are clamped to this so offsets never overflow.
inline constexpr std::int32_t kCoordLimit = 1 << 29;
// The pick query takes groups whose box grown by this holds the point.
inline constexpr std::int32_t kPickMargin = 40;
// Replay polls the renderer's abort callback once per this many groups.
inline constexpr std::uint32_t kAbortPollGroups = 256;

struct DLRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class IDisplayList : public virtual Fondix::IStdInterface {
 public:
  // Drops every group of the selected list.
  virtual std::uint32_t Clear() = 0;
  // Opens a group for info->AppRef; an entity that already has a group in
  // the selected list has it re-recorded in place. flags bit 0 = selected.
  virtual std::uint32_t BeginGroup(const TVistraOpInfo* info, std::uint32_t flags) = 0;
  virtual std::uint32_t EndGroup() = 0;
  // 0, or 2 when the entity has no group in the selected list.
  virtual std::uint32_t DeleteGroup(const TVistraOpInfo* info) = 0;
  // n = 1-7 makes secondary list n; 0 makes all seven. Lists that exist are
  // kept. 10 for n above 7.
  virtual std::uint32_t NewSecondaryDList(std::uint32_t n) = 0;
  virtual std::uint32_t SelectPrimaryDList() = 0;
  // 0 when list n exists and is now selected, else 2.
  virtual std::uint32_t SelectSecondaryDList(std::uint32_t n) = 0;
  // 0 when secondary list n exists, else 2.
  virtual std::uint32_t HasSecondaryDList(std::uint32_t n) const = 0;
  virtual std::uint32_t PenColor(std::uint32_t color) = 0;
  virtual std::uint32_t PenWidth(std::int32_t width) = 0;
  virtual std::uint32_t PenStyle(std::uint32_t style) = 0;
  virtual std::uint32_t PenDown() = 0;
  virtual std::uint32_t PenUp() = 0;
  // With the pen down a line from the current position is recorded; a
  // point that does not move records a pixel.
  virtual std::uint32_t MoveTo(std::int32_t x, std::int32_t y) = 0;
  virtual std::uint32_t BeginHatch(std::uint32_t pattern, std::uint32_t fillMode, double scale,
                                   double angle) = 0;
  // The frame of the hatch begun, from the pattern's frame to device pixels
  // (identity at BeginHatch: the pattern's angle turns as the device's y,
  // downward). 2 without a hatch begun.
  virtual std::uint32_t SetHatchFrame(const Trattex::HatchFrame& frame) = 0;
  virtual std::uint32_t HatchVertex(std::uint32_t path, std::uint16_t kind, std::uint16_t inner,
                                    std::int32_t x, std::int32_t y) = 0;
  virtual std::uint32_t EndHatch() = 0;
  // Text from the current position to (x, y).
  virtual std::uint32_t Text2P(std::int32_t x, std::int32_t y, std::u16string_view text,
                               const DLFontDef* font) = 0;
  // Replays the selected list. 10 for a bad record, the renderer's
  // BeginDraw answer, else 0 (also when the renderer stopped it).
  virtual std::uint32_t Execute(const TVistraExecuteParms* parms) = 0;
  // Groups of the selected list near a pixel point, nearest first, at most
  // maxCount; with a rectangle only groups whose box meets it.
  virtual std::uint32_t GetGroupRefsByClipRectAndPt(const DLRect* rect, std::int32_t x,
                                                    std::int32_t y, std::int32_t maxCount,
                                                    std::vector<TVistraGroupRef>& out) = 0;
};

class IDisplayListImp : public virtual IDisplayList, public virtual Fondix::IStdInterfaceImp {
 public:
  // The registry expands hatches into lines; without one only their
  // boundaries are recorded.
  explicit IDisplayListImp(Trattex::IHatchRegistry* hatches);
  ~IDisplayListImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  std::uint32_t Clear() override;
  std::uint32_t BeginGroup(const TVistraOpInfo* info, std::uint32_t flags) override;
  std::uint32_t EndGroup() override;
  std::uint32_t DeleteGroup(const TVistraOpInfo* info) override;
  std::uint32_t NewSecondaryDList(std::uint32_t n) override;
  std::uint32_t SelectPrimaryDList() override;
  std::uint32_t SelectSecondaryDList(std::uint32_t n) override;
  std::uint32_t HasSecondaryDList(std::uint32_t n) const override;
  std::uint32_t PenColor(std::uint32_t color) override;
  std::uint32_t PenWidth(std::int32_t width) override;
  std::uint32_t PenStyle(std::uint32_t style) override;
  std::uint32_t PenDown() override;
  std::uint32_t PenUp() override;
  std::uint32_t MoveTo(std::int32_t x, std::int32_t y) override;
  std::uint32_t BeginHatch(std::uint32_t pattern, std::uint32_t fillMode, double scale,
                           double angle) override;
  std::uint32_t SetHatchFrame(const Trattex::HatchFrame& frame) override;
  std::uint32_t HatchVertex(std::uint32_t path, std::uint16_t kind, std::uint16_t inner,
                            std::int32_t x, std::int32_t y) override;
  std::uint32_t EndHatch() override;
  std::uint32_t Text2P(std::int32_t x, std::int32_t y, std::u16string_view text,
                       const DLFontDef* font) override;
  std::uint32_t Execute(const TVistraExecuteParms* parms) override;
  std::uint32_t GetGroupRefsByClipRectAndPt(const DLRect* rect, std::int32_t x, std::int32_t y,
                                            std::int32_t maxCount,
                                            std::vector<TVistraGroupRef>& out) override;

  Trattex::IHatchRegistry* Hatches() const { return hatches_; }
  // Handle of the group opened last in the selected list.
  GroupHandle LastGroupHandle() const;
  // Handle of the entity's group in the selected list; Generation 0 when none.
  GroupHandle FindGroup(std::uintptr_t appRef) const;
  bool IsValidHandle(GroupHandle h) const;
  // 0, or 2 for a stale handle.
  std::uint32_t DeleteGroupByHandle(GroupHandle h);
  // The group's pixel box; 2 for a stale handle or an empty group.
  std::uint32_t GetGroupBox(GroupHandle h, DLRect* box) const;
  std::size_t GroupCount() const;
  // How often the selected list's pick grid was built from all groups.
  std::size_t PickGridBuilds() const;
  // The whole pixels a replay shifts the recorded points by for an offset.
  static std::int32_t ReplayOffset(double offset);

  // A replay in bands of device rows, band b from row edges[b] to the row
  // before edges[b + 1]: for each band, the groups of the selected list that
  // Execute would replay and that may draw on its rows, in replay order.
  // A group's ink is taken to reach beyond its box by half its widest pen
  // and its texts' run, and by `margin` pixels more that the renderer adds
  // (`selectedMargin` around a selected group). 10 for bad edges.
  std::uint32_t SplitRows(const TVistraExecuteParms* parms, std::span<const std::int32_t> edges,
                          std::int32_t margin, std::int32_t selectedMargin,
                          std::vector<std::vector<std::uint32_t>>& bands);
  // Replays one band of SplitRows into parms->Render, as Execute does. The
  // list does not change, so bands may be replayed at once on several
  // threads, each into its own renderer, while nothing is recorded. 10 for
  // a group that is gone.
  std::uint32_t ExecuteGroups(const TVistraExecuteParms* parms,
                              std::span<const std::uint32_t> groups) const;
  // Relinks the selected list's groups in the order of their entities in
  // `refs`; the groups of entities not listed follow in their present
  // order. Handles and boxes stay.
  void OrderGroups(std::span<const std::uintptr_t> refs);
  // Room in the selected list for `groups` groups of a few operations each,
  // so that recording as many after a Clear does not grow it step by step.
  void Reserve(std::size_t groups);
  // Between BeginBulk and EndBulk the selected list only records: the
  // entities of the groups opened are indexed together at EndBulk, their
  // look-ups a few ahead, instead of one cache miss per group as it opens.
  // An entity recorded twice meanwhile ends as BeginGroup leaves it: its
  // first group, in place, with what was recorded last (groups opened
  // after the second may then sit in other slots).
  void BeginBulk();
  // With `run` the index's new room is mapped on its threads first.
  // `indexed`, when given, is told now and then how many more entities
  // were indexed.
  void EndBulk(TaskRunner run = nullptr,
               const std::function<void(std::size_t indexed)>& indexed = {});
  // Recording in parts, each on its own thread into its own list: a part
  // starts knowing nothing of the pen, position or hatch the recording
  // before it leaves, and AppendParts joins the parts, in order, onto the
  // selected list as if their groups had been recorded there in bulk (pen
  // changes a part records before it knows the pen are settled then). Call
  // BeginPart on a new list before recording into it. A part that hands
  // over its references gives the list at the join those its hooks took as
  // it recorded (and is left empty), instead of the list taking its own
  // there: the references are then taken where the entities were read.
  // `groups`: room for as many groups of a few operations each.
  void BeginPart(bool handsOverRefs = false, std::size_t groups = 0);
  // 0; 2, with this list unchanged, when a part relied on what it could not
  // know (a line from an unknown position, a hatch begun before it): the
  // entities must then be recorded here one after another.
  // With `run` the new room of the list's arrays is mapped on its threads
  // first (map_pages.h).
  std::uint32_t AppendParts(std::span<IDisplayListImp* const> parts, TaskRunner run = nullptr);
  // The entity and the flags of the group in `slot` of the selected list;
  // 2 when the slot holds no group.
  std::uint32_t GetGroupAt(std::uint32_t slot, std::uintptr_t* appRef, std::uint32_t* flags) const;
  // Gives every group of the selected list the flags `proc` answers for its
  // entity and present flags, in replay order, without recording it again.
  using GroupFlagsProc = std::uint32_t (*)(std::uintptr_t appRef, std::uint32_t flags, void* user);
  std::uint32_t SetGroupFlags(GroupFlagsProc proc, void* user);
  // Drops the groups of every list. Derived classes call it from their own
  // destructor so that their reference hooks still run.
  void ClearAll();

 protected:
  // Called when a group starts and stops keeping its entity.
  virtual std::uint32_t AddRefGroupRef(TVistraOpInfo* info);
  virtual std::uint32_t ReleaseGroupRef(TVistraOpInfo* info);

 private:
  struct List;
  List& Current();
  const List& Current() const;
  void Record(std::uint32_t code, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
              std::uint32_t extra = 0);
  void EnsureGroup();
  void ReleaseSlot(List& list, std::uint32_t slot);
  // Empties an unlinked slot for reuse and lets its entity go.
  void FreeSlot(List& list, std::uint32_t slot);
  void CompactIfNeeded(List& list);
  // Enters the entities of the groups opened in bulk into the index.
  void IndexPending(List& list, TaskRunner run = nullptr,
                    const std::function<void(std::size_t)>& indexed = {});
  template <class Slots>
  std::uint32_t Replay(const TVistraExecuteParms& p, const Slots& slots) const;
  static void ReplayGroup(const List& list, std::uint32_t slot, const TVistraExecuteParms& p,
                          std::int32_t ox, std::int32_t oy);
  int RecordHatchFigure();
  bool HatchBegun() const;

  Trattex::IHatchRegistry* hatches_;
  std::unique_ptr<List> lists_[1 + kSecondaryListCount];
  std::uint32_t selected_ = 0;
  bool penDown_ = false;
  std::int32_t posX_ = 0, posY_ = 0;
  std::uint32_t penColor_ = 0;
  std::int32_t penWidth_ = 0;
  std::uint32_t penStyle_ = 0;
  struct HatchState;
  std::unique_ptr<HatchState> hatch_;
  struct PartState;
  std::unique_ptr<PartState> part_;  // only in a part
  // In a part: the pen attribute is now known; an open group records it.
  void KnowPen(std::uint32_t code, std::int32_t value);
  bool PartRelied();
  std::uint32_t NoHatch();
};

}  // namespace Vistra
