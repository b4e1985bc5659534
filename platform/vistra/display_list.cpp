/*
 * Records drawing calls as operations in groups and replays them to a renderer, whole or by chosen
 * slots. An open group takes a contiguous run of the shared operation array until it is ended,
 * directly or by a call that needs it complete. Groups sit in reusable slots linked in drawing
 * order; an index finds them by entity, and a grid, built at the first pick, by position. Parts
 * may be recorded apart, without knowing the pen before them, and are then joined in order, with
 * the gaps filled from the list's state.
 */
#include "platform/vistra/display_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/trattex/hatch_figure.h"
#include "platform/trattex/hatch_registry.h"
#include "platform/vistra/group_grid.h"
#include "platform/vistra/map_pages.h"
#include "platform/vistra/ref_index.h"

namespace Vistra {

namespace {

// The first three codes index the arrays of PartState and the pen array in AppendParts, so colour,
// width and style must stay 0, 1 and 2 in this order.
enum OpCode : std::uint32_t { kOpColor, kOpWidth, kOpStyle, kOpLine, kOpPixel, kOpText };

constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
// Lines, polylines, texts and hatches record a few operations each.
constexpr std::size_t kOpsPerGroup = 4;

std::int32_t ClampCoord(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -kCoordLimit, kCoordLimit));
}

// Rows a text from (x1, y1) to (x2, y2) may cover above and below those
// points: its run along the direction, bounded by two character heights an
// advance (a tab by a tab stop), and its glyphs' height across it.
std::int32_t TextRowReach(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          std::u16string_view text, std::int32_t height) {
  const double h = std::abs(double(height));
  double run = 0;
  for (char16_t c : text) run += c == u'\t' ? std::max(2 * h, 100.0) : 2 * h;
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  const double len = std::hypot(dx, dy);
  const double across = len > 0 ? std::abs(dy) / len : 1.0;  // a point-long text stands upright
  // With height 10, two letters and a tab run 20 + 20 + 100 = 140. Along a row nothing of that
  // crosses rows and the reach is 22; upright it is 140 + 22 = 162.
  return ClampCoord(std::llround(std::min(across * run + 2 * h + 2, double(kCoordLimit))));
}

// Pixels a pen of this width reaches beyond the line's middle.
std::int32_t PenReach(std::int32_t width) {
  // A width of 5 reaches 5 / 2 + 1 = 3 pixels, and a width of 0 still reaches 1. Widened first,
  // since the lowest 32-bit value has no positive counterpart.
  return ClampCoord(std::abs(std::int64_t(width)) / 2 + 1);
}

}  // namespace

// Lines and texts use A, B as the start and C, D as the end, a pixel uses A, B alone, and a pen
// change keeps its value in A.
struct Op {
  std::uint32_t Code;
  std::int32_t A, B, C, D;
  std::uint32_t Extra;  // text index
};

// A text's characters lie in the list's pool, ended by a 0; its font in
// the list's fonts, where a font the same as the last one is not repeated.
struct TextRecord {
  std::uint32_t Chars = 0, Length = 0;
  std::uint32_t Font = 0;
};

namespace {

// Fills the pools but not the text table; the caller pushes the returned record. The text must not
// view the pool it is appended to, which may move as it grows.
TextRecord AddText(std::vector<char16_t>& chars, std::vector<DLFontDef>& fonts,
                   std::u16string_view text, const DLFontDef& font) {
  TextRecord t;
  t.Chars = static_cast<std::uint32_t>(chars.size());
  t.Length = static_cast<std::uint32_t>(text.size());
  chars.insert(chars.end(), text.begin(), text.end());
  chars.push_back(u'\0');
  if (fonts.empty() || std::memcmp(&fonts.back(), &font, sizeof font) != 0) fonts.push_back(font);
  t.Font = static_cast<std::uint32_t>(fonts.size() - 1);
  return t;
}

std::u16string_view TextOf(const std::vector<char16_t>& chars, const TextRecord& t) {
  return {chars.data() + t.Chars, t.Length};
}

}  // namespace

// A slot outlives its group and is reused, so a handle pairs the slot with the generation. Drawing
// order is in the links, not in the slot numbers.
struct Group {
  // Raised when the slot is taken again and never 0 for a live group, since 0 marks a handle as
  // invalid.
  std::uint32_t Generation = 0;
  bool Live = false;
  std::uintptr_t AppRef = 0;
  // Bit 0 makes SplitRows use the selected margin.
  std::uint32_t Flags = 0;
  // The pen the group starts with, so that it replays alone after culling.
  std::uint32_t PenColor = 0, PenStyle = 0;
  std::int32_t PenWidth = 0;
  // Half-open range in the list's Ops. Ranges of re-recorded or deleted groups are left behind as
  // dead operations until compaction.
  std::uint32_t OpBegin = 0, OpEnd = 0;
  std::int32_t Left = 0, Top = 0, Right = -1, Bottom = -1;  // empty while Right < Left
  // Pixels beyond the box the group's ink may cover: half its widest pen,
  // its texts' run across the rows.
  std::int32_t Reach = 0;
  std::uint32_t Prev = kNoSlot, Next = kNoSlot;
  bool InGrid = false;  // listed in the pick grid with its present box
  bool HasBox() const { return Right >= Left; }
  // Insert and Remove are both given this box, so a group has to leave the grid before its box
  // changes.
  GridBox PickBox(std::uint32_t slot) const {
    return {Left - kPickMargin, Top - kPickMargin, Right + kPickMargin, Bottom + kPickMargin, slot};
  }
};

// Groups refer to Ops, operations to Texts, and texts to TextChars and Fonts, by number
// throughout; code that moves a pool must renumber what points into it, as AppendParts and
// CompactIfNeeded do.
struct IDisplayListImp::List {
  std::vector<Op> Ops;
  std::vector<TextRecord> Texts;
  std::vector<char16_t> TextChars;
  std::vector<DLFontDef> Fonts;
  std::vector<Group> Groups;
  std::vector<std::uint32_t> FreeSlots;
  TRefIndex ByRef;
  // Groups opened in bulk, slot by slot, not yet in ByRef.
  std::vector<std::pair<std::uintptr_t, std::uint32_t>> Pending;
  // While set, BeginGroup skips the search by reference, so one entity may have several groups
  // until IndexPending merges them.
  bool Bulk = false;
  std::uint32_t Head = kNoSlot, Tail = kNoSlot;
  std::uint32_t Open = kNoSlot;  // group being recorded
  std::uint32_t Last = kNoSlot;
  // Operations of live groups that have ended; EndGroup adds the open group's. The rest of Ops is
  // dead or still being recorded.
  std::size_t LiveOps = 0;
  std::size_t LiveCount = 0;
  GroupGrid Grid;
  bool GridDirty = true;  // built at the next pick, then kept group by group
  std::size_t GridBuilds = 0;
};

// Kept between hatches, so that its points' room serves the next one.
struct IDisplayListImp::HatchState {
  bool Begun = false;
  std::uint32_t Pattern = 0, FillMode = 0;
  double Scale = 1.0, Angle = 0.0;
  Trattex::HatchFrame Frame;
  std::vector<Trattex::HatchFigurePt> Points;
};

// What a part does not know at its start, and how it learnt it.
struct IDisplayListImp::PartState {
  // By pen operation code (colour, width, style): known yet; the groups
  // begun before it was (all while unknown); the operation recorded as it
  // became known, dropped at the join when the pen already had that value.
  bool Known[3] = {};
  // Stays at the no-slot value while the pen is unknown. That is above the order number of any
  // group, so the whole part then takes the pen of the list it joins.
  std::uint32_t KnownAt[3] = {kNoSlot, kNoSlot, kNoSlot};
  std::uint32_t FirstOp[3] = {kNoSlot, kNoSlot, kNoSlot};
  bool DownKnown = false, PosKnown = false, HatchSeen = false;
  // Set once a call depended on state from before the part; AppendParts then refuses the part with
  // 2.
  bool Relied = false;
  bool HandsOverRefs = false;
};

IDisplayListImp::IDisplayListImp(Trattex::IHatchRegistry* hatches) : hatches_(hatches) {
  lists_[0] = std::make_unique<List>();
}

IDisplayListImp::~IDisplayListImp() {
  ClearAll();
}

int IDisplayListImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IDisplayList) {
    *out = static_cast<IDisplayList*>(this);
    AddRef();
    return 0;
  }
  return IStdInterfaceImp::QueryInterface(iid, out);
}

// selected_ has to name a list that exists: the constructor makes list 0, and SelectSecondaryDList
// refuses a number without a list.
IDisplayListImp::List& IDisplayListImp::Current() {
  return *lists_[selected_];
}
const IDisplayListImp::List& IDisplayListImp::Current() const {
  return *lists_[selected_];
}

std::uint32_t IDisplayListImp::AddRefGroupRef(TVistraOpInfo*) {
  return 0;
}
std::uint32_t IDisplayListImp::ReleaseGroupRef(TVistraOpInfo*) {
  return 0;
}

// Takes one closed group out of the links, counters, grid and index. Those steps read the group's
// fields, so FreeSlot, which resets them, comes last.
void IDisplayListImp::ReleaseSlot(List& list, std::uint32_t slot) {
  Group& g = list.Groups[slot];
  if (list.Open == slot) list.Open = kNoSlot;
  if (list.Last == slot) list.Last = kNoSlot;
  (g.Prev == kNoSlot ? list.Head : list.Groups[g.Prev].Next) = g.Next;
  (g.Next == kNoSlot ? list.Tail : list.Groups[g.Next].Prev) = g.Prev;
  // The count holds closed groups only, so DeleteGroupByHandle ends an open group before it comes
  // here.
  list.LiveOps -= g.OpEnd - g.OpBegin;
  --list.LiveCount;
  if (g.InGrid && !list.GridDirty) list.Grid.Remove(g.PickBox(slot));
  if (g.AppRef) list.ByRef.Erase(g.AppRef);
  FreeSlot(list, slot);
}

void IDisplayListImp::FreeSlot(List& list, std::uint32_t slot) {
  Group& g = list.Groups[slot];
  const std::uintptr_t ref = g.AppRef;
  // Keeping the generation makes old handles fail once the slot's next group raises it; until then
  // Live, now false, refuses them.
  g = Group{.Generation = g.Generation};
  list.FreeSlots.push_back(slot);
  if (ref) {
    TVistraOpInfo info;
    info.AppRef = ref;
    ReleaseGroupRef(&info);
  }
}

std::uint32_t IDisplayListImp::Clear() {
  List& list = Current();
  list.GridDirty = true;  // rebuilt whole at the next pick
  list.ByRef.Clear();
  list.Pending.clear();
  list.Open = list.Last = kNoSlot;
  // In order, as deleting them one by one does; the entities are fetched
  // a few groups ahead of their release.
  constexpr int kAhead = 8;
  std::uint32_t ahead = list.Head;
  for (int i = 0; i < kAhead && ahead != kNoSlot; ++i) ahead = list.Groups[ahead].Next;
  while (list.Head != kNoSlot) {
    if (ahead != kNoSlot) {
      if (list.Groups[ahead].AppRef)
        __builtin_prefetch(reinterpret_cast<const void*>(list.Groups[ahead].AppRef));
      ahead = list.Groups[ahead].Next;
    }
    const std::uint32_t slot = list.Head;
    list.Head = list.Groups[slot].Next;
    FreeSlot(list, slot);
  }
  list.Tail = kNoSlot;
  list.LiveCount = 0;
  // Every slot is free: new groups take them from the first on, in the
  // order of the operations they record.
  list.FreeSlots.resize(list.Groups.size());
  // Three slots give 2, 1, 0; as the back is taken first, new groups get 0, 1, 2. This also
  // overwrites what FreeSlot pushed in the loop above.
  for (std::size_t i = 0, n = list.FreeSlots.size(); i < n; ++i)
    list.FreeSlots[i] = static_cast<std::uint32_t>(n - 1 - i);
  list.Ops.clear();
  list.Texts.clear();
  list.TextChars.clear();
  list.Fonts.clear();
  list.LiveOps = 0;
  return 0;
}

void IDisplayListImp::Reserve(std::size_t groups) {
  List& list = Current();
  list.Groups.reserve(groups);
  list.ByRef.Reserve(groups);
  list.Ops.reserve(groups * kOpsPerGroup);
}

void IDisplayListImp::BeginBulk() {
  EndGroup();
  Current().Bulk = true;
}

void IDisplayListImp::EndBulk(TaskRunner run, const std::function<void(std::size_t)>& indexed) {
  EndGroup();
  List& list = Current();
  list.Bulk = false;
  IndexPending(list, run, indexed);
}

// Moves the noted references into ByRef in recording order, so the earliest group of an entity
// keeps its slot, handle and place while it takes the content of the latest. With nothing pending
// it returns at once, so callers need not check.
void IDisplayListImp::IndexPending(List& list, TaskRunner run,
                                   const std::function<void(std::size_t)>& indexed) {
  if (list.Pending.empty()) return;
  list.ByRef.Reserve(list.ByRef.Size() + list.Pending.size(), run);
  constexpr std::size_t kAhead = 16, kTellEvery = 16384;
  const std::size_t n = list.Pending.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Told in steps of 16384: for 40000 references the callback runs twice, at 16383 and 32767,
    // and the last 7232 are not told.
    if (indexed && i % kTellEvery == kTellEvery - 1) indexed(kTellEvery);
    if (i + kAhead < n) list.ByRef.Prefetch(list.Pending[i + kAhead].first);
    const auto [ref, slot] = list.Pending[i];
    // Answers kNone when the reference was new and now stands for this slot, else the slot that
    // already had it.
    const std::uint32_t first = list.ByRef.FindOrInsert(ref, slot);
    if (first == TRefIndex::kNone) continue;
    // Recorded twice: the first group takes what the second recorded.
    Group& a = list.Groups[first];
    Group& b = list.Groups[slot];
    list.LiveOps -= a.OpEnd - a.OpBegin;
    if (!list.GridDirty) {
      if (a.InGrid) list.Grid.Remove(a.PickBox(first));
      if (b.InGrid) list.Grid.Remove(b.PickBox(slot));
    }
    a.Flags = b.Flags;
    a.PenColor = b.PenColor, a.PenStyle = b.PenStyle, a.PenWidth = b.PenWidth;
    a.OpBegin = b.OpBegin, a.OpEnd = b.OpEnd;
    a.Left = b.Left, a.Top = b.Top, a.Right = b.Right, a.Bottom = b.Bottom;
    a.Reach = b.Reach;
    a.InGrid = false;
    if (!list.GridDirty && a.HasBox()) {
      list.Grid.Insert(a.PickBox(first));
      a.InGrid = true;
    }
    if (list.Open == slot) list.Open = first;
    if (list.Last == slot) list.Last = first;
    (b.Prev == kNoSlot ? list.Head : list.Groups[b.Prev].Next) = b.Next;
    (b.Next == kNoSlot ? list.Tail : list.Groups[b.Next].Prev) = b.Prev;
    // Unlinked by hand rather than by ReleaseSlot, which would erase the entity's index entry, and
    // that now names the first group.
    --list.LiveCount;
    FreeSlot(list, slot);  // lets go of the second reference
  }
  list.Pending.clear();
}

// Makes this object record a part for AppendParts. It has to come before any recording, as pen,
// position and hatch count as unknown from here on.
void IDisplayListImp::BeginPart(bool handsOverRefs, std::size_t groups) {
  part_ = std::make_unique<PartState>();
  part_->HandsOverRefs = handsOverRefs;
  // A part is never indexed: room for its groups and operations only.
  Current().Groups.reserve(groups);
  Current().Ops.reserve(groups * kOpsPerGroup);
  Current().Bulk = true;
}

namespace {

// Room in `v` for `more` elements, its new pages mapped on the runner's
// threads; the elements there are moved into it.
template <class T>
void GrowMapped(std::vector<T>& v, std::size_t more, TaskRunner run) {
  const std::size_t need = v.size() + more;
  if (need <= v.capacity()) {
    // Reserved bytes past the end hold no elements yet.
    char* end = reinterpret_cast<char*>(v.data() + v.size());
    MapPages(end, end + more * sizeof(T), run);
    return;
  }
  std::vector<T> bigger;
  bigger.reserve(need);
  char* room = reinterpret_cast<char*>(bigger.data());
  MapPages(room, room + need * sizeof(T), run);
  bigger.insert(bigger.end(), v.begin(), v.end());
  v.swap(bigger);
}

}  // namespace

// Joins the parts in the order given behind the list's last group. Answers 10 for a null, a
// non-part or the list itself, and 2 for a part that relied on earlier state or left a hatch open.
// The parts are checked before the first is copied, so a refusal leaves this list as it was.
std::uint32_t IDisplayListImp::AppendParts(std::span<IDisplayListImp* const> parts,
                                           TaskRunner run) {
  for (IDisplayListImp* p : parts) {
    if (!p || !p->part_ || p == this) return 10;
    p->EndGroup();
    // A hatch left begun would reach into the next part.
    if (p->part_->Relied || p->HatchBegun()) return 2;
  }
  EndGroup();
  List& list = Current();
  std::size_t groups = 0, ops = 0, texts = 0, chars = 0, fonts = 0;
  for (IDisplayListImp* p : parts) {
    const List& src = p->Current();
    groups += src.LiveCount, ops += src.Ops.size(), texts += src.Texts.size();
    chars += src.TextChars.size(), fonts += src.Fonts.size();
  }
  GrowMapped(list.Groups, groups, run);
  GrowMapped(list.Ops, ops, run);
  GrowMapped(list.Texts, texts, run);
  GrowMapped(list.TextChars, chars, run);
  list.Fonts.reserve(list.Fonts.size() + fonts);
  GrowMapped(list.Pending, groups, run);
  const bool bulk = list.Bulk;
  list.Bulk = true;
  for (IDisplayListImp* p : parts) {
    const List& src = p->Current();
    const PartState& part = *p->part_;
    // Pen operations the part recorded as it learnt the pen, and that
    // change nothing after what came before: ascending.
    std::uint32_t drops[3];
    std::size_t dropCount = 0;
    const std::uint32_t pen[3] = {penColor_, static_cast<std::uint32_t>(penWidth_), penStyle_};
    for (std::uint32_t code : {kOpColor, kOpWidth, kOpStyle}) {
      const std::uint32_t at = part.FirstOp[code];
      // If the part's first width is 3 and the list's pen is already 3, that operation is dropped,
      // just as PenWidth would not have recorded it.
      if (at != kNoSlot && static_cast<std::uint32_t>(src.Ops[at].A) == pen[code])
        drops[dropCount++] = at;
    }
    std::sort(drops, drops + dropCount);
    // Maps a position in the part to its place after the drops. With drops 2 and 5, operation 3
    // becomes 2 and 7 becomes 5; an end position maps the same way.
    auto kept = [&](std::uint32_t op) {
      std::uint32_t n = op;
      for (std::size_t i = 0; i < dropCount; ++i) n -= drops[i] < op;
      return n;
    };
    const auto opBase = static_cast<std::uint32_t>(list.Ops.size());
    std::uint32_t from = 0;
    // Copies the runs between the drops: for drops 2 and 5 of 8 operations these are 0 to 1, 3 to
    // 4 and 6 to 7.
    for (std::size_t i = 0; i <= dropCount; ++i) {
      const std::uint32_t to =
          i < dropCount ? drops[i] : static_cast<std::uint32_t>(src.Ops.size());
      list.Ops.insert(list.Ops.end(), src.Ops.begin() + from, src.Ops.begin() + to);
      from = to + 1;
    }
    // Texts follow the list's; a first font the same as the list's last
    // one is not repeated.
    const auto textBase = static_cast<std::uint32_t>(list.Texts.size());
    const auto charBase = static_cast<std::uint32_t>(list.TextChars.size());
    const bool sameFont =
        !src.Fonts.empty() && !list.Fonts.empty() &&
        std::memcmp(&list.Fonts.back(), &src.Fonts.front(), sizeof(DLFontDef)) == 0;
    // With 3 fonts in the list and a shared one, the base is 2: the part's font 0 becomes the
    // list's last and its font 1 becomes number 3.
    const auto fontBase = static_cast<std::uint32_t>(list.Fonts.size() - (sameFont ? 1 : 0));
    list.Fonts.insert(list.Fonts.end(), src.Fonts.begin() + (sameFont ? 1 : 0), src.Fonts.end());
    list.TextChars.insert(list.TextChars.end(), src.TextChars.begin(), src.TextChars.end());
    for (TextRecord t : src.Texts) {
      t.Chars += charBase;
      t.Font += fontBase;
      list.Texts.push_back(t);
    }
    if (!src.Texts.empty())
      for (std::size_t i = opBase; i < list.Ops.size(); ++i)
        if (list.Ops[i].Code == kOpText) list.Ops[i].Extra += textBase;
    // The groups, in the part's order, each as BeginGroup would open it.
    std::uint32_t order = 0;
    for (std::uint32_t s = src.Head; s != kNoSlot; s = src.Groups[s].Next, ++order) {
      const Group& in = src.Groups[s];
      const std::uint32_t slot = list.FreeSlots.empty()
                                     ? static_cast<std::uint32_t>(list.Groups.size())
                                     : list.FreeSlots.back();
      if (!list.FreeSlots.empty())
        list.FreeSlots.pop_back();
      else
        list.Groups.emplace_back();
      Group& g = list.Groups[slot];
      // The slot's own count goes on, skipping 0, because the copy below brings the part's
      // generation with it.
      const std::uint32_t generation = g.Generation + 1 == 0 ? 1 : g.Generation + 1;
      g = in;
      g.Generation = generation;
      g.Live = true;
      g.InGrid = false;
      // If the colour became known in the third group, KnownAt is 3, and groups 0 to 2 start with
      // the list's colour; later groups already have the part's.
      if (order < part.KnownAt[kOpColor]) g.PenColor = penColor_;
      if (order < part.KnownAt[kOpStyle]) g.PenStyle = penStyle_;
      if (order < part.KnownAt[kOpWidth]) {
        g.PenWidth = penWidth_;
        // BeginGroup left the starting pen out of Reach while the width was unknown, so it is
        // added now.
        g.Reach = std::max(g.Reach, PenReach(penWidth_));
      }
      g.OpBegin = opBase + kept(in.OpBegin);
      g.OpEnd = opBase + kept(in.OpEnd);
      g.Prev = list.Tail;
      g.Next = kNoSlot;
      (list.Tail == kNoSlot ? list.Head : list.Groups[list.Tail].Next) = slot;
      list.Tail = slot;
      ++list.LiveCount;
      list.LiveOps += g.OpEnd - g.OpBegin;
      if (!list.GridDirty && g.HasBox()) {
        list.Grid.Insert(g.PickBox(slot));
        g.InGrid = true;
      }
      list.Last = slot;
      if (g.AppRef) {
        list.Pending.emplace_back(g.AppRef, slot);
        if (!part.HandsOverRefs) {
          TVistraOpInfo keep;
          keep.AppRef = g.AppRef;
          AddRefGroupRef(&keep);
        }
      }
    }
    // The state the part leaves is the next one's.
    if (part.Known[kOpColor]) penColor_ = p->penColor_;
    if (part.Known[kOpWidth]) penWidth_ = p->penWidth_;
    if (part.Known[kOpStyle]) penStyle_ = p->penStyle_;
    if (part.DownKnown) penDown_ = p->penDown_;
    if (part.PosKnown) posX_ = p->posX_, posY_ = p->posY_;
    if (part.HatchSeen && hatch_) hatch_->Begun = false;
    // Its references are the list's now.
    if (part.HandsOverRefs) p->lists_[p->selected_] = std::make_unique<List>();
  }
  list.Bulk = bulk;
  if (!bulk) IndexPending(list);
  CompactIfNeeded(list);
  return 0;
}

// Listed entities come first in the given order, the other groups follow in their old order. For
// groups A B C D and the references C, A, C the result is C A B D. Slots and boxes stay the same,
// so index and grid need no change.
void IDisplayListImp::OrderGroups(std::span<const std::uintptr_t> refs) {
  EndGroup();
  List& list = Current();
  IndexPending(list);
  std::vector<std::uint32_t> order;
  order.reserve(list.LiveCount);
  std::vector<bool> placed(list.Groups.size());
  for (std::uintptr_t ref : refs) {
    const std::uint32_t slot = ref ? list.ByRef.Find(ref) : TRefIndex::kNone;
    if (slot == TRefIndex::kNone || placed[slot]) continue;
    placed[slot] = true;
    order.push_back(slot);
  }
  for (std::uint32_t s = list.Head; s != kNoSlot; s = list.Groups[s].Next)
    if (!placed[s]) order.push_back(s);
  list.Head = list.Tail = kNoSlot;
  for (std::uint32_t slot : order) {
    Group& g = list.Groups[slot];
    g.Prev = list.Tail;
    g.Next = kNoSlot;
    (list.Tail == kNoSlot ? list.Head : list.Groups[list.Tail].Next) = slot;
    list.Tail = slot;
  }
}

void IDisplayListImp::ClearAll() {
  const std::uint32_t keep = selected_;
  for (std::uint32_t i = 0; i <= kSecondaryListCount; ++i) {
    if (!lists_[i]) continue;
    selected_ = i;
    Clear();
  }
  selected_ = keep;
}

// Opens a group for the entity, or one without a reference when info is null. Outside bulk, an
// entity that has a group records into it again; otherwise a new group is linked at the tail.
std::uint32_t IDisplayListImp::BeginGroup(const TVistraOpInfo* info, std::uint32_t flags) {
  EndGroup();
  List& list = Current();
  const std::uintptr_t ref = info ? info->AppRef : 0;
  // The slot a new group would take; the entity's own when it has one.
  const std::uint32_t fresh = list.FreeSlots.empty()
                                  ? static_cast<std::uint32_t>(list.Groups.size())
                                  : list.FreeSlots.back();
  std::uint32_t slot = TRefIndex::kNone;
  if (ref && list.Bulk) {
    // A part is indexed where it is joined.
    if (!part_) list.Pending.emplace_back(ref, fresh);
  } else if (ref) {
    IndexPending(list);
    // This enters the fresh slot in the index at once, so when the reference is new the group must
    // be made in exactly that slot.
    slot = list.ByRef.FindOrInsert(ref, fresh);
  }
  if (slot != TRefIndex::kNone) {
    // Re-recorded in place: keeps its position, handle and reference.
    Group& g = list.Groups[slot];
    list.LiveOps -= g.OpEnd - g.OpBegin;
    if (g.InGrid && !list.GridDirty) list.Grid.Remove(g.PickBox(slot));
    g.InGrid = false;
    // A right edge left of the left one means no box, so the first recorded point sets it anew.
    g.Right = g.Left - 1;
    g.Reach = 0;
  } else {
    slot = fresh;
    if (!list.FreeSlots.empty())
      list.FreeSlots.pop_back();
    else
      list.Groups.emplace_back();
    Group& g = list.Groups[slot];
    ++g.Generation;
    if (g.Generation == 0) g.Generation = 1;
    g.Live = true;
    g.AppRef = ref;
    g.Prev = list.Tail;
    g.Next = kNoSlot;
    (list.Tail == kNoSlot ? list.Head : list.Groups[list.Tail].Next) = slot;
    list.Tail = slot;
    ++list.LiveCount;
    if (ref) {
      TVistraOpInfo keep;
      keep.AppRef = ref;
      AddRefGroupRef(&keep);
    }
  }
  Group& g = list.Groups[slot];
  g.Flags = flags;
  g.OpBegin = g.OpEnd = static_cast<std::uint32_t>(list.Ops.size());
  list.Open = list.Last = slot;
  // Each group starts with the full pen so it replays alone after culling.
  g.PenColor = penColor_;
  g.PenWidth = penWidth_;
  g.PenStyle = penStyle_;
  g.Reach = part_ && !part_->Known[kOpWidth] ? 0 : PenReach(penWidth_);
  return 0;
}

// Counts the group's operations, lists its box in the grid if that is built, and may compact.
// Without an open group it does nothing, so callers need no test.
std::uint32_t IDisplayListImp::EndGroup() {
  List& list = Current();
  if (list.Open == kNoSlot) return 0;
  Group& g = list.Groups[list.Open];
  list.LiveOps += g.OpEnd - g.OpBegin;
  if (!list.GridDirty && g.HasBox()) {
    list.Grid.Insert(g.PickBox(list.Open));
    g.InGrid = true;
  }
  list.Open = kNoSlot;
  CompactIfNeeded(list);
  return 0;
}

// Copies live operations, texts and fonts into new pools in drawing order, once there are 4096
// operations and half or more are dead: 5000 with 2600 live stay, since 5000 < 5200, and 5000 with
// 2500 live are copied. An open group forbids it, as its operations are not counted yet.
void IDisplayListImp::CompactIfNeeded(List& list) {
  if (list.Open != kNoSlot || list.Ops.size() < 4096 || list.Ops.size() < 2 * list.LiveOps) return;
  std::vector<Op> ops;
  std::vector<TextRecord> texts;
  std::vector<char16_t> chars;
  std::vector<DLFontDef> fonts;
  ops.reserve(list.LiveOps);
  for (std::uint32_t s = list.Head; s != kNoSlot; s = list.Groups[s].Next) {
    Group& g = list.Groups[s];
    const auto begin = static_cast<std::uint32_t>(ops.size());
    for (std::uint32_t i = g.OpBegin; i < g.OpEnd; ++i) {
      Op op = list.Ops[i];
      if (op.Code == kOpText) {
        const TextRecord& t = list.Texts[op.Extra];
        op.Extra = static_cast<std::uint32_t>(texts.size());
        texts.push_back(AddText(chars, fonts, TextOf(list.TextChars, t), list.Fonts[t.Font]));
      }
      ops.push_back(op);
    }
    g.OpBegin = begin;
    g.OpEnd = static_cast<std::uint32_t>(ops.size());
  }
  list.Ops = std::move(ops);
  list.Texts = std::move(texts);
  list.TextChars = std::move(chars);
  list.Fonts = std::move(fonts);
}

void IDisplayListImp::EnsureGroup() {
  // Operations outside a group go to a group of their own without entity.
  if (Current().Open == kNoSlot) BeginGroup(nullptr, 0);
}

// Appends one operation to the open group and widens its box and reach. Open is used without a
// test, so callers check it or use EnsureGroup. A text's record has to be in Texts already.
void IDisplayListImp::Record(std::uint32_t code, std::int32_t a, std::int32_t b, std::int32_t c,
                             std::int32_t d, std::uint32_t extra) {
  List& list = Current();
  Group& g = list.Groups[list.Open];
  list.Ops.push_back(Op{code, a, b, c, d, extra});
  g.OpEnd = static_cast<std::uint32_t>(list.Ops.size());
  auto grow = [&g](std::int32_t x, std::int32_t y, std::int32_t margin) {
    if (!g.HasBox()) {
      g.Left = x - margin, g.Right = x + margin, g.Top = y - margin, g.Bottom = y + margin;
      return;
    }
    g.Left = std::min(g.Left, x - margin), g.Right = std::max(g.Right, x + margin);
    g.Top = std::min(g.Top, y - margin), g.Bottom = std::max(g.Bottom, y + margin);
  };
  // A text from (0, 0) to (50, 0) with height 12 gets the box -12 to 62 across and -12 to 12 down.
  // Two letters have a row reach of 26, of which the box holds 12, so Reach becomes at least 14.
  if (code == kOpLine || code == kOpText) {
    const std::int32_t m =
        code == kOpText ? std::abs(list.Fonts[list.Texts[extra].Font].Height) : 0;
    grow(a, b, m);
    grow(c, d, m);
    if (code == kOpText) {
      const TextRecord& t = list.Texts[extra];
      g.Reach = std::max(
          g.Reach,
          TextRowReach(a, b, c, d, TextOf(list.TextChars, t), list.Fonts[t.Font].Height) - m);
    }
  } else if (code == kOpWidth) {
    // The pen's width stays out of the box and counts in Reach, which SplitRows adds.
    g.Reach = std::max(g.Reach, PenReach(a));
  } else if (code == kOpPixel) {
    grow(a, b, 0);
  }
}

std::uint32_t IDisplayListImp::DeleteGroup(const TVistraOpInfo* info) {
  if (!info || !info->AppRef) return 10;
  return DeleteGroupByHandle(FindGroup(info->AppRef));
}

std::uint32_t IDisplayListImp::DeleteGroupByHandle(GroupHandle h) {
  if (!IsValidHandle(h)) return 2;
  List& list = Current();
  if (list.Open == h.Index) EndGroup();
  // A second group of an entity recorded in bulk goes to its first.
  IndexPending(list);
  // Checked again because indexing may have freed this very slot, if it held an entity's second
  // group.
  if (!IsValidHandle(h)) return 2;
  ReleaseSlot(list, h.Index);
  CompactIfNeeded(list);
  return 0;
}

GroupHandle IDisplayListImp::LastGroupHandle() const {
  const List& list = Current();
  if (list.Last == kNoSlot) return {};
  return {list.Last, list.Groups[list.Last].Generation};
}

// Tries the index, then searches Pending one by one, as a const method cannot index it; a long
// bulk makes that slow.
GroupHandle IDisplayListImp::FindGroup(std::uintptr_t appRef) const {
  const List& list = Current();
  std::uint32_t slot = appRef ? list.ByRef.Find(appRef) : TRefIndex::kNone;
  // In bulk the entity's first group counts.
  if (slot == TRefIndex::kNone && appRef)
    for (const auto& [ref, at] : list.Pending)
      if (ref == appRef) {
        slot = at;
        break;
      }
  if (slot == TRefIndex::kNone) return {};
  return {slot, list.Groups[slot].Generation};
}

// If the group in slot 4 had generation 1 and the slot was taken again, the new one has 2, and the
// old handle no longer matches.
bool IDisplayListImp::IsValidHandle(GroupHandle h) const {
  const List& list = Current();
  return h.Generation != 0 && h.Index < list.Groups.size() && list.Groups[h.Index].Live &&
         list.Groups[h.Index].Generation == h.Generation;
}

// Gives the box in recorded coordinates, without offset, pen width or pick margin. A group with
// pen changes alone has no box and gets 2.
std::uint32_t IDisplayListImp::GetGroupBox(GroupHandle h, DLRect* box) const {
  if (!box) return 10;
  if (!IsValidHandle(h)) return 2;
  const Group& g = Current().Groups[h.Index];
  if (!g.HasBox()) return 2;
  *box = {g.Left, g.Top, g.Right, g.Bottom};
  return 0;
}

std::size_t IDisplayListImp::GroupCount() const {
  return Current().LiveCount;
}

std::size_t IDisplayListImp::PickGridBuilds() const {
  return Current().GridBuilds;
}

std::uint32_t IDisplayListImp::NewSecondaryDList(std::uint32_t n) {
  if (n > kSecondaryListCount) return 10;
  for (std::uint32_t i = n ? n : 1; i <= (n ? n : kSecondaryListCount); ++i)
    if (!lists_[i]) lists_[i] = std::make_unique<List>();
  return 0;
}

// The open group belongs to the list being left, so it is ended before the selection changes. Pen
// and position belong to the object and carry over.
std::uint32_t IDisplayListImp::SelectPrimaryDList() {
  EndGroup();
  selected_ = 0;
  return 0;
}

std::uint32_t IDisplayListImp::SelectSecondaryDList(std::uint32_t n) {
  if (HasSecondaryDList(n) != 0) return 2;
  EndGroup();
  selected_ = n;
  return 0;
}

std::uint32_t IDisplayListImp::HasSecondaryDList(std::uint32_t n) const {
  return n >= 1 && n <= kSecondaryListCount && lists_[n] ? 0 : 2;
}

// An open group replays with the pen it started with and every change
// since, which is the pen kept here: a pen that changes nothing is not
// recorded.
std::uint32_t IDisplayListImp::PenColor(std::uint32_t color) {
  // In a part the first colour is recorded even when it equals penColor_, which at this point says
  // nothing about the pen before the part.
  if (part_ && !part_->Known[kOpColor]) {
    penColor_ = color;
    KnowPen(kOpColor, static_cast<std::int32_t>(color));
    return 0;
  }
  if (color == penColor_) return 0;
  penColor_ = color;
  // Outside a group the pen is just kept; the next BeginGroup stores it as the group's starting
  // pen.
  if (Current().Open != kNoSlot) Record(kOpColor, static_cast<std::int32_t>(color), 0, 0, 0);
  return 0;
}

std::uint32_t IDisplayListImp::PenWidth(std::int32_t width) {
  if (part_ && !part_->Known[kOpWidth]) {
    penWidth_ = width;
    KnowPen(kOpWidth, width);
    return 0;
  }
  if (width == penWidth_) return 0;
  penWidth_ = width;
  if (Current().Open != kNoSlot) Record(kOpWidth, width, 0, 0, 0);
  return 0;
}

std::uint32_t IDisplayListImp::PenStyle(std::uint32_t style) {
  if (part_ && !part_->Known[kOpStyle]) {
    penStyle_ = style;
    KnowPen(kOpStyle, static_cast<std::int32_t>(style));
    return 0;
  }
  if (style == penStyle_) return 0;
  penStyle_ = style;
  if (Current().Open != kNoSlot) Record(kOpStyle, static_cast<std::int32_t>(style), 0, 0, 0);
  return 0;
}

// Notes when the part first sets a pen property, and records the value if a group is open.
// Otherwise there is nothing to record, since later groups start with the known value.
void IDisplayListImp::KnowPen(std::uint32_t code, std::int32_t value) {
  List& list = Current();
  part_->Known[code] = true;
  // The open group counts too: at a join it starts with the list's pen and changes it by this
  // operation. The number fits the join's order only if the part has just added groups.
  part_->KnownAt[code] = static_cast<std::uint32_t>(list.Groups.size());
  if (list.Open == kNoSlot) return;
  part_->FirstOp[code] = static_cast<std::uint32_t>(list.Ops.size());
  Record(code, value, 0, 0, 0);
}

bool IDisplayListImp::PartRelied() {
  part_->Relied = true;
  return true;
}

std::uint32_t IDisplayListImp::PenDown() {
  if (part_) part_->DownKnown = true;
  penDown_ = true;
  return 0;
}

std::uint32_t IDisplayListImp::PenUp() {
  if (part_) part_->DownKnown = true;
  penDown_ = false;
  return 0;
}

std::uint32_t IDisplayListImp::MoveTo(std::int32_t x, std::int32_t y) {
  x = ClampCoord(x);
  y = ClampCoord(y);
  if (part_) {
    // An unknown pen state leaves open whether this draws, and an unknown position where the line
    // starts. PenUp followed by MoveTo relies on neither and makes the position known.
    if (!part_->DownKnown || (penDown_ && !part_->PosKnown)) PartRelied();
    part_->PosKnown = true;
  }
  if (penDown_) {
    EnsureGroup();
    if (x == posX_ && y == posY_)
      Record(kOpPixel, x, y, 0, 0);
    else
      Record(kOpLine, posX_, posY_, x, y);
  }
  posX_ = x;
  posY_ = y;
  return 0;
}

std::uint32_t IDisplayListImp::Text2P(std::int32_t x, std::int32_t y, std::u16string_view text,
                                      const DLFontDef* font) {
  if (!font) return 10;
  x = ClampCoord(x);
  y = ClampCoord(y);
  if (part_) {
    if (!part_->PosKnown) PartRelied();
    part_->PosKnown = true;
  }
  EnsureGroup();
  List& list = Current();
  list.Texts.push_back(AddText(list.TextChars, list.Fonts, text, *font));
  Record(kOpText, posX_, posY_, x, y, static_cast<std::uint32_t>(list.Texts.size() - 1));
  posX_ = x;
  posY_ = y;
  return 0;
}

std::uint32_t IDisplayListImp::BeginHatch(std::uint32_t pattern, std::uint32_t fillMode,
                                          double scale, double angle) {
  if (!hatch_) hatch_ = std::make_unique<HatchState>();
  if (part_) part_->HatchSeen = true;
  hatch_->Begun = true;
  hatch_->Points.clear();
  hatch_->Frame = {};
  hatch_->Pattern = pattern;
  hatch_->FillMode = fillMode;
  hatch_->Scale = scale;
  hatch_->Angle = angle;
  return 0;
}

bool IDisplayListImp::HatchBegun() const {
  return hatch_ && hatch_->Begun;
}

// 2. Without a hatch begun in a part, the recording before it may have
// begun one.
std::uint32_t IDisplayListImp::NoHatch() {
  if (part_ && !part_->HatchSeen) PartRelied();
  return 2;
}

std::uint32_t IDisplayListImp::SetHatchFrame(const Trattex::HatchFrame& frame) {
  if (!HatchBegun()) return NoHatch();
  hatch_->Frame = frame;
  return 0;
}

// Vertices of one path have to come together, with path numbers ascending: EndHatch closes a path
// where the number changes, and the path count comes from the last vertex. At the vertex limit it
// answers 10 and the hatch stays open.
std::uint32_t IDisplayListImp::HatchVertex(std::uint32_t path, std::uint16_t kind,
                                           std::uint16_t inner, std::int32_t x, std::int32_t y) {
  if (!HatchBegun()) return NoHatch();
  if (hatch_->Points.size() >= Trattex::kMaxHatchFigureVertices) return 10;
  hatch_->Points.push_back(
      {path, kind, inner, static_cast<double>(ClampCoord(x)), static_cast<double>(ClampCoord(y))});
  return 0;
}

// Hands the points to the registry through callbacks: GetPt reads them by index, and Draw records
// what it is given into the open group, which EndHatch has made sure of.
int IDisplayListImp::RecordHatchFigure() {
  const auto& pts = hatch_->Points;
  Trattex::HatchFigureParms p;
  p.Pattern = hatch_->Pattern;
  p.VertexCount = static_cast<std::uint32_t>(pts.size());
  p.PathCount = pts.empty() ? 0 : pts.back().PathIndex + 1;
  p.GetPt = [](unsigned i, Trattex::HatchFigurePt* out, void* user) {
    *out = (*static_cast<const std::vector<Trattex::HatchFigurePt>*>(user))[i];
    return 0;
  };
  p.GetPtUser = const_cast<std::vector<Trattex::HatchFigurePt>*>(&pts);
  p.Draw = [](const Trattex::HatchFigDrawProcParms* d) {
    auto* self = reinterpret_cast<IDisplayListImp*>(d->User);
    const auto x1 = ClampCoord(std::llround(d->X1)), y1 = ClampCoord(std::llround(d->Y1));
    const auto x2 = ClampCoord(std::llround(d->X2)), y2 = ClampCoord(std::llround(d->Y2));
    if ((d->Flags & Trattex::kHatchFigFlagPoint) || (x1 == x2 && y1 == y2))
      self->Record(kOpPixel, x1, y1, 0, 0);
    else
      self->Record(kOpLine, x1, y1, x2, y2);
    return 0;
  };
  p.DrawUser = this;
  p.FillMode = hatch_->FillMode;
  p.Scale = hatch_->Scale;
  p.Angle = hatch_->Angle;
  p.Frame = hatch_->Frame;
  if (!pts.empty()) {
    p.MinX = p.MaxX = pts[0].x;
    p.MinY = p.MaxY = pts[0].y;
    for (const auto& v : pts) {
      p.MinX = std::min(p.MinX, v.x), p.MaxX = std::max(p.MaxX, v.x);
      p.MinY = std::min(p.MinY, v.y), p.MaxY = std::max(p.MaxY, v.y);
    }
  }
  return hatches_->DrawHatchFigure(&p);
}

std::uint32_t IDisplayListImp::EndHatch() {
  if (!HatchBegun()) return NoHatch();
  EnsureGroup();
  int rc = 0;
  if (hatches_) {
    rc = RecordHatchFigure();
  } else {
    // Without a registry the boundary paths are drawn closed.
    const auto& pts = hatch_->Points;
    std::size_t start = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      // With path numbers 0 0 0 1 1 the third point is joined to the first and the fifth to the
      // fourth. A path of one vertex is joined to itself and gives a pixel.
      const bool last = i + 1 == pts.size() || pts[i + 1].PathIndex != pts[i].PathIndex;
      const auto& a = pts[i];
      const auto& b = last ? pts[start] : pts[i + 1];
      if (a.x == b.x && a.y == b.y)
        Record(kOpPixel, static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y), 0, 0);
      else
        Record(kOpLine, static_cast<std::int32_t>(a.x), static_cast<std::int32_t>(a.y),
               static_cast<std::int32_t>(b.x), static_cast<std::int32_t>(b.y));
      if (last) start = i + 1;
    }
  }
  hatch_->Begun = false;
  constexpr std::size_t kKeptPoints = 1 << 14;
  if (hatch_->Points.capacity() > kKeptPoints) hatch_->Points = {};
  return static_cast<std::uint32_t>(rc);
}

// Sends the renderer one whole group. The starting pen is set first, so nothing depends on the
// group drawn before. Points are shifted and then, if the flag asks for it, transformed; the box
// in info is shifted but not transformed.
void IDisplayListImp::ReplayGroup(const List& list, std::uint32_t slot,
                                  const TVistraExecuteParms& p, std::int32_t ox, std::int32_t oy) {
  const Group& g = list.Groups[slot];
  IDisplayListRender& r = *p.Render;
  const bool transform = (p.Flags & kExecuteTransform) != 0;
  auto map = [&](std::int32_t x, std::int32_t y, std::int32_t& mx, std::int32_t& my) {
    mx = x + ox;
    my = y + oy;
    if (transform) r.TransformPoint(mx, my, &mx, &my);
  };
  TVistraOpInfo info;
  info.AppRef = g.AppRef;
  if (g.HasBox()) {
    info.Left = g.Left + ox, info.Top = g.Top + oy;
    info.Right = g.Right + ox, info.Bottom = g.Bottom + oy;
  }
  r.BeginGroup(&info, g.Flags);
  r.SetPenColor(g.PenColor);
  r.SetPenWidth(g.PenWidth);
  r.SetPenStyle(g.PenStyle);
  std::int32_t x1, y1, x2, y2;
  for (std::uint32_t i = g.OpBegin; i < g.OpEnd; ++i) {
    const Op& op = list.Ops[i];
    switch (op.Code) {
      case kOpColor:
        r.SetPenColor(static_cast<std::uint32_t>(op.A));
        break;
      case kOpWidth:
        r.SetPenWidth(op.A);
        break;
      case kOpStyle:
        r.SetPenStyle(static_cast<std::uint32_t>(op.A));
        break;
      case kOpPixel:
        map(op.A, op.B, x1, y1);
        r.SetPixel(x1, y1);
        break;
      case kOpLine:
        map(op.A, op.B, x1, y1);
        map(op.C, op.D, x2, y2);
        // A line shorter than a pixel still shows as one.
        if (x1 == x2 && y1 == y2)
          r.SetPixel(x1, y1);
        else
          r.Line(x1, y1, x2, y2, 0);
        break;
      case kOpText: {
        const TextRecord& t = list.Texts[op.Extra];
        map(op.A, op.B, x1, y1);
        map(op.C, op.D, x2, y2);
        // The characters are passed without a length, so the ending 0 that AddText stores is
        // needed.
        r.Text2P(x1, y1, x2, y2, list.TextChars.data() + t.Chars, &list.Fonts[t.Font]);
        break;
      }
    }
  }
  r.EndGroup(&info, g.Flags);
}

// Clamped as a double first, since llround has no specified result for values beyond its range.
std::int32_t IDisplayListImp::ReplayOffset(double offset) {
  return ClampCoord(std::llround(std::clamp(offset, -1e9, 1e9)));
}

namespace {

// True when the parms' clip leaves the group, shifted by (ox, oy), out.
bool Culled(const TVistraExecuteParms& p, const Group& g, std::int64_t ox, std::int64_t oy) {
  // Without a box, or with a clip whose maximum does not exceed its minimum, the group stays. A
  // box that touches the clip's edge stays too. The 64-bit offsets keep the sums from overflowing.
  if (!g.HasBox() || !(p.ClipXMax > p.ClipXMin && p.ClipYMax > p.ClipYMin)) return false;
  return g.Right + ox < p.ClipXMin || g.Left + ox > p.ClipXMax || g.Bottom + oy < p.ClipYMin ||
         g.Top + oy > p.ClipYMax;
}

}  // namespace

// Draws the given slots in their order. If BeginDraw answers other than 0, that is returned and
// EndDraw is not called.
template <class Slots>
std::uint32_t IDisplayListImp::Replay(const TVistraExecuteParms& p, const Slots& slots) const {
  if (const std::uint32_t rc = p.Render->BeginDraw(); rc != 0) return rc;
  const List& list = Current();
  const std::int32_t ox = ReplayOffset(p.Offset.x), oy = ReplayOffset(p.Offset.y);
  // A band's groups lie apart in memory: their records are fetched a few
  // groups ahead, which the processor does not guess.
  constexpr std::size_t kAheadGroup = 8, kAheadOps = 4, kOpLines = 8;
  const std::size_t n = slots.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAheadGroup < n) __builtin_prefetch(&list.Groups[slots[i + kAheadGroup]]);
    if (i + kAheadOps < n) {
      const Group& ahead = list.Groups[slots[i + kAheadOps]];
      const char* op = reinterpret_cast<const char*>(list.Ops.data() + ahead.OpBegin);
      const char* end = reinterpret_cast<const char*>(list.Ops.data() + ahead.OpEnd);
      for (std::size_t line = 0; line < kOpLines && op < end; ++line, op += 64)
        __builtin_prefetch(op);
    }
    // An abort stops between groups; EndDraw still follows and the result is 0. The renderer is
    // asked once in kAbortPollGroups groups.
    if ((i + 1) % kAbortPollGroups == 0 && p.Render->CheckAbort() != 0) break;
    ReplayGroup(list, slots[i], p, ox, oy);
  }
  p.Render->EndDraw();
  return 0;
}

std::uint32_t IDisplayListImp::Execute(const TVistraExecuteParms* parms) {
  if (!parms || parms->Size != sizeof(TVistraExecuteParms) || !parms->Render) return 10;
  EndGroup();
  const List& list = Current();
  const std::int64_t ox = ReplayOffset(parms->Offset.x), oy = ReplayOffset(parms->Offset.y);
  std::vector<std::uint32_t> slots;
  slots.reserve(list.LiveCount);
  for (std::uint32_t s = list.Head; s != kNoSlot; s = list.Groups[s].Next)
    if (!Culled(*parms, list.Groups[s], ox, oy)) slots.push_back(s);
  return Replay(*parms, slots);
}

// Sorts groups into bands, where band i holds rows from edges[i] up to but not including edges[i +
// 1]. A group that crosses an edge goes to each band it touches, and one without a box to every
// band. Within a band the drawing order is kept.
std::uint32_t IDisplayListImp::SplitRows(const TVistraExecuteParms* parms,
                                         std::span<const std::int32_t> edges, std::int32_t margin,
                                         std::int32_t selectedMargin,
                                         std::vector<std::vector<std::uint32_t>>& bands) {
  bands.clear();
  if (!parms || parms->Size != sizeof(TVistraExecuteParms) || edges.size() < 2 ||
      !std::is_sorted(edges.begin(), edges.end()))
    return 10;
  EndGroup();
  margin = std::clamp(margin, 0, kCoordLimit);
  selectedMargin = std::clamp(selectedMargin, margin, kCoordLimit);
  const std::size_t n = edges.size() - 1;
  bands.resize(n);
  const List& list = Current();
  const std::int64_t ox = ReplayOffset(parms->Offset.x), oy = ReplayOffset(parms->Offset.y);
  for (std::uint32_t s = list.Head; s != kNoSlot; s = list.Groups[s].Next) {
    const Group& g = list.Groups[s];
    if (Culled(*parms, g, ox, oy)) continue;
    std::size_t first = 0, last = n - 1;
    if (g.HasBox()) {
      // With edges 0, 100, 200 and rows 90 to 95, a reach of 10 gives 80 to 105 and so bands 0 and
      // 1.
      const std::int64_t reach = std::int64_t(g.Reach) + (g.Flags & 1 ? selectedMargin : margin);
      const std::int64_t top = g.Top + oy - reach, bottom = g.Bottom + oy + reach;
      if (bottom < edges.front() || top >= edges.back()) continue;
      // The band holding the row: the last edge at or above it.
      auto band = [&](std::int64_t row) {
        const auto it = std::upper_bound(edges.begin(), edges.end(), row);
        return it == edges.begin() ? std::size_t(0)
                                   : std::min(std::size_t(it - edges.begin()) - 1, n - 1);
      };
      first = band(top);
      last = band(bottom);
    }
    for (std::size_t b = first; b <= last; ++b) bands[b].push_back(s);
  }
  return 0;
}

// Replays slots such as SplitRows gives, without culling again. A slot number carries no
// generation, so the numbers have to be used before the list changes.
std::uint32_t IDisplayListImp::ExecuteGroups(const TVistraExecuteParms* parms,
                                             std::span<const std::uint32_t> slots) const {
  if (!parms || parms->Size != sizeof(TVistraExecuteParms) || !parms->Render) return 10;
  const List& list = Current();
  for (std::uint32_t s : slots)
    if (s >= list.Groups.size() || !list.Groups[s].Live) return 10;
  return Replay(*parms, slots);
}

std::uint32_t IDisplayListImp::GetGroupAt(std::uint32_t slot, std::uintptr_t* appRef,
                                          std::uint32_t* flags) const {
  const List& list = Current();
  if (slot >= list.Groups.size() || !list.Groups[slot].Live) return 2;
  if (appRef) *appRef = list.Groups[slot].AppRef;
  if (flags) *flags = list.Groups[slot].Flags;
  return 0;
}

// The callback sees the reference, 0 for a group without an entity, and the present flags, and
// returns the new ones. It must not add or delete groups, as the loop walks their links.
std::uint32_t IDisplayListImp::SetGroupFlags(GroupFlagsProc proc, void* user) {
  if (!proc) return 10;
  EndGroup();
  List& list = Current();
  for (std::uint32_t s = list.Head; s != kNoSlot; s = list.Groups[s].Next) {
    Group& g = list.Groups[s];
    g.Flags = proc(g.AppRef, g.Flags, user);
  }
  return 0;
}

// Finds groups whose box, widened by the pick margin, holds the point and, with a rect, whose
// plain box meets it. Sorting comes before the cut to maxCount, so the nearest are kept.
std::uint32_t IDisplayListImp::GetGroupRefsByClipRectAndPt(const DLRect* rect, std::int32_t x,
                                                           std::int32_t y, std::int32_t maxCount,
                                                           std::vector<TVistraGroupRef>& out) {
  out.clear();
  if (maxCount <= 0) return 0;
  EndGroup();
  List& list = Current();
  if (list.GridDirty || list.Grid.NeedsRebuild()) {
    std::vector<GridBox> boxes;
    boxes.reserve(list.LiveCount);
    for (std::uint32_t s = list.Head; s != kNoSlot; s = list.Groups[s].Next) {
      Group& g = list.Groups[s];
      g.InGrid = g.HasBox();
      if (g.InGrid) boxes.push_back(g.PickBox(s));
    }
    list.Grid.Build(boxes);
    list.GridDirty = false;
    ++list.GridBuilds;
  }
  std::vector<std::uint32_t> candidates;
  list.Grid.Candidates(x, y, candidates);
  for (std::uint32_t s : candidates) {
    const Group& g = list.Groups[s];
    if (x < g.Left - kPickMargin || x > g.Right + kPickMargin || y < g.Top - kPickMargin ||
        y > g.Bottom + kPickMargin)
      continue;
    if (rect && (g.Right < rect->Left || g.Left > rect->Right || g.Bottom < rect->Top ||
                 g.Top > rect->Bottom))
      continue;
    // For a box from 10 to 20 both ways, the point (23, 24) gives 3 and 4 and so distance 5; a
    // point inside gives 0.
    const std::int64_t dx = std::max({g.Left - x, 0, x - g.Right});
    const std::int64_t dy = std::max({g.Top - y, 0, y - g.Bottom});
    const auto d = static_cast<std::int32_t>(std::lround(std::sqrt(double(dx * dx + dy * dy))));
    out.push_back({GroupHandle{s, g.Generation}, g.AppRef, d});
  }
  // Nearest first.
  std::stable_sort(out.begin(), out.end(), [](const TVistraGroupRef& a, const TVistraGroupRef& b) {
    return a.Distance < b.Distance;
  });
  if (out.size() > static_cast<std::size_t>(maxCount)) out.resize(maxCount);
  return 0;
}

}  // namespace Vistra
