/*
 * Records drawing calls into a display list and checks what comes out by replaying it into a
 * renderer that notes each call as a line of text. Most tests go the same way: record groups under
 * an entity reference, replay, then compare the calls or the order of the references. Others ask
 * the list directly for handles, boxes, picks or bands of rows. CountingList also counts the
 * references held per entity, so that replacing, deleting and clearing can be checked for balance.
 * Calls answer 0 on success, and the tests name the other codes they expect.
 */
#include "platform/vistra/display_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <map>

#include "platform/trattex/hatch_registry.h"
#include "tests/platform/vistra/list_checks.h"
#include "tests/platform/vistra/recording_render.h"

namespace {

using Vistra::TVistraOpInfo;
using VistraTest::RecordingRender;

using VistraTest::CountingList;

TVistraOpInfo Info(std::uintptr_t ref) {
  TVistraOpInfo i;
  i.AppRef = ref;
  return i;
}

// Records one group holding one line. The pen is lifted first, so the first MoveTo only sets the
// start, wherever the group before left the pen. Replayed, the first such group gives BeginDraw,
// BeginGroup, Color, Width, Style and then the line, which is why tests look for it at calls[5].
void RecordLine(Vistra::IDisplayListImp& dl, std::uintptr_t ref, int x1, int y1, int x2, int y2,
                std::uint32_t flags = 0) {
  const TVistraOpInfo i = Info(ref);
  dl.BeginGroup(&i, flags);
  dl.PenUp();
  dl.MoveTo(x1, y1);
  dl.PenDown();
  dl.MoveTo(x2, y2);
  dl.EndGroup();
}

// The parameters are taken by value: setting Render here leaves the caller's record as it was,
// ready for another replay. The calls also stay in the renderer, so each replay that is compared
// gets a new one.
std::vector<std::string> Replay(Vistra::IDisplayListImp& dl, RecordingRender& r,
                                Vistra::TVistraExecuteParms p = {}) {
  p.Render = &r;
  EXPECT_EQ(dl.Execute(&p), 0u);
  return r.calls;
}

// Lets a unique_ptr hold a reference-counted object: the end of its life gives the reference back
// through Release rather than delete.
class StdObjectDeleter {
 public:
  void operator()(Fondix::IStdInterface* o) const { o->Release(); }
};

TEST(VistraDisplayList, RecordsAndReplaysInOrderWithPenStateAndBox) {
  CountingList dl;
  dl.PenColor(0xFF);
  dl.PenWidth(3);
  dl.PenStyle(2);
  const TVistraOpInfo i = Info(7);
  dl.BeginGroup(&i, 1);
  // No PenUp comes before this, yet no line leads here in the expected calls: a new list starts
  // with the pen up.
  dl.MoveTo(10, 20);
  dl.PenDown();
  dl.MoveTo(30, 25);
  dl.MoveTo(30, 25);  // no movement: a pixel
  dl.PenColor(0x00FF00);
  Vistra::DLFontDef font{};
  font.Height = -12;
  dl.Text2P(50, 25, u"A1", &font);
  dl.EndGroup();
  RecordingRender r;
  // The pen set before BeginGroup appears as the group's opening pen. The box joins the line with
  // the text, whose points are widened by the font height of 12: 25 - 12 = 13 at the top, 25 + 12
  // = 37 at the bottom and 50 + 12 = 62 at the right. The left edge, 10, comes from the line.
  const std::vector<std::string> expected = {"BeginDraw",
                                             "BeginGroup 10 13 62 37 f1",
                                             "Color 255",
                                             "Width 3",
                                             "Style 2",
                                             "Line 10 20 30 25",
                                             "Pixel 30 25",
                                             "Color 65280",
                                             "Text 30 25 50 25 A1 h-12",
                                             "EndGroup",
                                             "EndDraw"};
  EXPECT_EQ(Replay(dl, r), expected);
  EXPECT_EQ(r.groupRefs, std::vector<std::uintptr_t>{7});
}

// A pen set to what it already is records nothing; each group still starts
// with its full pen, also when it is replayed alone.
TEST(VistraDisplayList, PenThatChangesNothingIsLeftOutAndGroupsKeepTheirPen) {
  CountingList dl;
  dl.PenColor(5);
  // Sets the pen the group already has but for its width, then a line.
  auto start = [&dl](std::uintptr_t ref, int x, int y) {
    const TVistraOpInfo i = Info(ref);
    dl.BeginGroup(&i, 0);
    dl.PenColor(5);
    dl.PenWidth(2);
    dl.PenStyle(0);
    dl.PenUp();
    dl.MoveTo(x, y);
    dl.PenDown();
    dl.MoveTo(x + 10, y);
  };
  start(1, 0, 0);
  dl.EndGroup();
  start(2, 100, 100);
  dl.PenColor(9);
  dl.PenColor(9);
  dl.MoveTo(120, 100);
  dl.EndGroup();
  RecordingRender all;
  // The first group opens with width 0, the pen in force at its BeginGroup, and then records the
  // change to 2. The second inherits width 2, so its own PenWidth(2) leaves no call. Of the two
  // PenColor(9) calls only the first is recorded.
  const std::vector<std::string> whole = {"BeginDraw",
                                          "BeginGroup 0 0 10 0 f0",
                                          "Color 5",
                                          "Width 0",
                                          "Style 0",
                                          "Width 2",
                                          "Line 0 0 10 0",
                                          "EndGroup",
                                          "BeginGroup 100 100 120 100 f0",
                                          "Color 5",
                                          "Width 2",
                                          "Style 0",
                                          "Line 100 100 110 100",
                                          "Color 9",
                                          "Line 110 100 120 100",
                                          "EndGroup",
                                          "EndDraw"};
  EXPECT_EQ(Replay(dl, all), whole);
  Vistra::TVistraExecuteParms p;
  // Leaves out the first group, whose box is 0 0 10 0, and keeps the second, at 100 100 120 100.
  p.ClipXMin = 50, p.ClipYMin = 50, p.ClipXMax = 200, p.ClipYMax = 200;
  RecordingRender alone;
  // Entry 8 is the second group's BeginGroup: BeginDraw and the seven calls of the first group
  // come before it.
  const std::vector<std::string> second(whole.begin() + 8, whole.end());
  std::vector<std::string> expected = {"BeginDraw"};
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Replay(dl, alone, p), expected);
}

TEST(VistraDisplayList, OffsetThenTransformApplyToEveryPoint) {
  CountingList dl;
  RecordLine(dl, 1, 0, 0, 10, 0);
  RecordingRender r;
  // The renderer's transform adds 100 to x. With the offset the line's start becomes 0 + 5 + 100 =
  // 105 and its end 10 + 5 + 100 = 115, while y only gets the 7 of the offset.
  r.shiftX = 100;
  Vistra::TVistraExecuteParms p;
  p.Offset = {5, 7};
  p.Flags = Vistra::kExecuteTransform;
  const auto calls = Replay(dl, r, p);
  // The box is shifted by the offset only; the points by offset then transform.
  EXPECT_EQ(calls[1], "BeginGroup 5 7 15 7 f0");
  EXPECT_EQ(calls[5], "Line 105 7 115 7");
}

TEST(VistraDisplayList, ReplaceKeepsPlaceAndHandleDeleteLeavesNeighbours) {
  CountingList dl;
  RecordLine(dl, 1, 0, 0, 1, 1);
  RecordLine(dl, 2, 0, 0, 2, 2);
  RecordLine(dl, 3, 0, 0, 3, 3);
  const Vistra::GroupHandle h2 = dl.FindGroup(2);
  RecordLine(dl, 2, 5, 5, 9, 9);  // re-recorded
  EXPECT_EQ(dl.FindGroup(2), h2);
  EXPECT_EQ(dl.GroupCount(), 3u);
  // The new recording takes a reference and the replaced one gives its own back, so one remains.
  EXPECT_EQ(dl.refs[2], 1);
  RecordingRender r;
  Replay(dl, r);
  EXPECT_EQ(r.groupRefs, (std::vector<std::uintptr_t>{1, 2, 3}));
  EXPECT_NE(std::find(r.calls.begin(), r.calls.end(), "Line 5 5 9 9"), r.calls.end());
  EXPECT_EQ(std::find(r.calls.begin(), r.calls.end(), "Line 0 0 2 2"), r.calls.end());

  const TVistraOpInfo i2 = Info(2);
  EXPECT_EQ(dl.DeleteGroup(&i2), 0u);
  EXPECT_EQ(dl.refs[2], 0);
  EXPECT_FALSE(dl.IsValidHandle(h2));
  // Deleting what is already gone answers 2, by handle as well as by entity, and changes nothing.
  EXPECT_EQ(dl.DeleteGroupByHandle(h2), 2u);
  EXPECT_EQ(dl.DeleteGroup(&i2), 2u);
  // A new group reusing the slot gets a new generation: the old handle stays dead.
  RecordLine(dl, 4, 0, 0, 4, 4);
  // The index is the same as the deleted group's, so only the generation tells the two handles
  // apart.
  EXPECT_EQ(dl.FindGroup(4).Index, h2.Index);
  EXPECT_FALSE(dl.IsValidHandle(h2));
  RecordingRender r2;
  Replay(dl, r2);
  EXPECT_EQ(r2.groupRefs, (std::vector<std::uintptr_t>{1, 3, 4}));
}

TEST(VistraDisplayList, OrderGroupsFollowsTheListedEntitiesAndKeepsTheRestAfter) {
  CountingList dl;
  for (std::uintptr_t ref : {1, 2, 3, 4, 5}) RecordLine(dl, ref, 0, 0, int(ref), int(ref));
  const Vistra::GroupHandle h3 = dl.FindGroup(3);
  // 9 has no group; 2 is listed twice; 5 and 1 are not listed.
  const std::uintptr_t order[] = {4, 2, 9, 3, 2};
  // Entity 4 comes first, then 2 at its first mention, then 3; 9 is passed over, and the unlisted
  // 1 and 5 follow in their former order. Only the replay order changes: handles and the count
  // stay.
  dl.OrderGroups(order);
  RecordingRender r;
  Replay(dl, r);
  EXPECT_EQ(r.groupRefs, (std::vector<std::uintptr_t>{4, 2, 3, 1, 5}));
  EXPECT_EQ(dl.FindGroup(3), h3);
  EXPECT_EQ(dl.GroupCount(), 5u);
  // Groups deleted and recorded afterwards keep the new links.
  const TVistraOpInfo i2 = Info(2);
  EXPECT_EQ(dl.DeleteGroup(&i2), 0u);
  RecordLine(dl, 6, 0, 0, 6, 6);
  RecordingRender r2;
  Replay(dl, r2);
  EXPECT_EQ(r2.groupRefs, (std::vector<std::uintptr_t>{4, 3, 1, 5, 6}));
  // With nothing listed every group belongs to the rest, which keeps its order.
  dl.OrderGroups({});
  RecordingRender r3;
  Replay(dl, r3);
  EXPECT_EQ(r3.groupRefs, r2.groupRefs);
}

TEST(VistraDisplayList, GroupFlagsChangeInPlaceWithoutRecording) {
  CountingList dl;
  RecordLine(dl, 1, 0, 0, 1, 1);
  RecordLine(dl, 2, 0, 0, 2, 2, 1);
  RecordLine(dl, 3, 0, 0, 3, 3);
  RecordingRender before;
  Replay(dl, before);
  // Every group but the second selected; the walk sees them in replay order.
  std::vector<std::uintptr_t> seen;
  // The callback gets each group's reference and present flags and returns the new flags. It
  // captures nothing, so the list to fill travels through the user pointer.
  EXPECT_EQ(dl.SetGroupFlags(
                [](std::uintptr_t ref, std::uint32_t flags, void* user) -> std::uint32_t {
                  static_cast<std::vector<std::uintptr_t>*>(user)->push_back(ref);
                  return ref == 2 ? flags & ~1u : flags | 1u;
                },
                &seen),
            0u);
  EXPECT_EQ(seen, (std::vector<std::uintptr_t>{1, 2, 3}));
  // A missing callback is refused with 10, and the flags set by the call before stay.
  EXPECT_EQ(dl.SetGroupFlags(nullptr, nullptr), 10u);
  RecordingRender after;
  Replay(dl, after);
  // Collects the last character of each BeginGroup call, which is the whole flag value as long as
  // it has one digit.
  auto flagsOf = [](const std::vector<std::string>& calls) {
    std::string f;
    for (const std::string& c : calls)
      if (c.rfind("BeginGroup", 0) == 0) f += c.back();
    return f;
  };
  // Bit 0 was set on group 2 alone; the callback clears it there and sets it on the other two, so
  // 010 turns into 101.
  EXPECT_EQ(flagsOf(before.calls), "010");
  EXPECT_EQ(flagsOf(after.calls), "101");
  // The operations are the same.
  auto ops = [](std::vector<std::string> calls) {
    std::erase_if(calls, [](const std::string& c) { return c.rfind("BeginGroup", 0) == 0; });
    return calls;
  };
  EXPECT_EQ(ops(before.calls), ops(after.calls));
  std::uint32_t flags = 0;
  ASSERT_EQ(dl.GetGroupAt(dl.FindGroup(3).Index, nullptr, &flags), 0u);
  EXPECT_EQ(flags, 1u);
}

TEST(VistraDisplayList, ClearAndDestructionReleaseEveryReference) {
  CountingList dl;
  for (std::uintptr_t ref = 1; ref <= 5; ++ref) RecordLine(dl, ref, 0, 0, 1, 1);
  dl.Clear();
  for (const auto& [ref, n] : dl.refs) EXPECT_EQ(n, 0) << ref;
  EXPECT_EQ(dl.GroupCount(), 0u);
}

// Recorded again after a Clear, with room reserved or not, groups take the
// slots from the first on; handles of the cleared ones stay dead.
TEST(VistraDisplayList, GroupsRecordedAfterClearTakeSlotsInOrderWithNewHandles) {
  // No room asked for, less than the six groups recorded below, and far more than they need: the
  // slots must come out the same each time.
  for (const std::size_t room : {std::size_t(0), std::size_t(2), std::size_t(1000)}) {
    CountingList dl;
    for (std::uintptr_t ref = 1; ref <= 4; ++ref) RecordLine(dl, ref, 0, 0, int(ref), 0);
    std::vector<Vistra::GroupHandle> old;
    for (std::uintptr_t ref = 1; ref <= 4; ++ref) old.push_back(dl.FindGroup(ref));
    dl.Clear();
    dl.Reserve(room);
    for (std::uintptr_t ref = 1; ref <= 6; ++ref) RecordLine(dl, ref + 10, 0, 0, int(ref), 0);
    for (std::uint32_t k = 0; k < 6; ++k) {
      const Vistra::GroupHandle h = dl.FindGroup(k + 11);
      // Four groups held slots 0 to 3 before the Clear. The six new ones must reuse those in order
      // and go on with 4 and 5.
      EXPECT_EQ(h.Index, k);
      EXPECT_TRUE(dl.IsValidHandle(h));
    }
    // The slots of the old handles are in use again, so it is the changed generation that makes
    // these handles invalid.
    for (const Vistra::GroupHandle& h : old) EXPECT_FALSE(dl.IsValidHandle(h));
    RecordingRender r;
    Replay(dl, r);
    EXPECT_EQ(r.groupRefs, (std::vector<std::uintptr_t>{11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(dl.refs[1], 0);
    EXPECT_EQ(dl.refs[16], 1);
  }
}

// What a list shows of itself: its replay, each entity's slot and box,
// the references it keeps.
struct ListState {
  std::vector<std::string> calls;
  std::vector<std::uintptr_t> order;
  // Boxes and slots run side by side in ascending order of reference. Entities without a group are
  // skipped, so an index here is not a reference.
  std::vector<std::array<std::int32_t, 4>> boxes;
  std::vector<std::uint32_t> slots;
  std::map<std::uintptr_t, int> refs;
  std::size_t count = 0;
};

ListState StateOf(CountingList& dl, std::uintptr_t maxRef) {
  ListState s;
  RecordingRender r;
  s.calls = Replay(dl, r);
  s.order = r.groupRefs;
  for (std::uintptr_t ref = 1; ref <= maxRef; ++ref) {
    const Vistra::GroupHandle h = dl.FindGroup(ref);
    Vistra::DLRect box;
    // Generation 0 is how a failed lookup shows.
    if (h.Generation == 0 || dl.GetGroupBox(h, &box) != 0) continue;
    s.boxes.push_back({box.Left, box.Top, box.Right, box.Bottom});
    s.slots.push_back(h.Index);
  }
  // Counts back at zero are dropped: a reference taken and released again then compares equal to
  // one never taken.
  for (const auto& [ref, n] : dl.refs)
    if (n != 0) s.refs[ref] = n;
  s.count = dl.GroupCount();
  return s;
}

// Recorded in bulk, a list ends as recorded group by group: after a Clear
// or onto groups it has, with entities recorded twice, groups without an
// entity, and a pick grid built before.
TEST(VistraDisplayList, BulkRecordingEndsAsRecordingGroupByGroup) {
  struct Case {
    const char* name;
    std::vector<std::uintptr_t> before;  // recorded first, group by group
    bool clear;
    std::vector<std::uintptr_t> refs;  // then these; 0 records outside a group
  };
  const std::vector<Case> cases = {
      {"empty", {}, false, {1, 2, 3}},
      {"after clear", {1, 2, 3}, true, {3, 1, 2, 4}},
      {"onto groups it has", {1, 2, 3}, false, {2, 5, 1}},
      {"twice in bulk", {}, false, {1, 2, 1, 3, 2, 2}},
      {"without entity", {4}, false, {0, 1, 0, 4}},
      {"many", {}, false, {}},
  };
  // Taken by copy because the last case gets its references filled in here.
  for (Case c : cases) {
    // 7919 shares no factor with 2000, so the first 2000 steps visit each reference from 1 to 2000
    // once and the other 1000 steps repeat the first 1000. That gives 2000 entities, half of them
    // recorded twice.
    if (c.refs.empty())
      for (std::uintptr_t i = 0; i < 3000; ++i) c.refs.push_back(1 + (i * 7919) % 2000);
    std::uintptr_t maxRef = 0;
    for (std::uintptr_t r : c.refs) maxRef = std::max(maxRef, r);
    for (std::uintptr_t r : c.before) maxRef = std::max(maxRef, r);
    auto record = [&](CountingList& dl, bool bulk) {
      for (std::uintptr_t r : c.before) RecordLine(dl, r, 0, 0, int(r), 1);
      // A pick builds the grid, which then follows each group.
      std::vector<Vistra::TVistraGroupRef> picked;
      // Must come before the Clear and the bulk, so that both have an existing grid to keep right.
      dl.GetGroupRefsByClipRectAndPt(nullptr, 0, 0, 1, picked);
      if (c.clear) dl.Clear();
      if (bulk) dl.BeginBulk();
      int k = 0;
      for (std::uintptr_t r : c.refs) {
        ++k;
        // Draws without a BeginGroup, then closes with EndGroup: this is the group without an
        // entity.
        if (r == 0) {
          dl.PenUp();
          dl.MoveTo(k, k);
          dl.PenDown();
          dl.MoveTo(k + 1, k);
          dl.EndGroup();
        } else {
          // The coordinates depend on k, so two recordings of one entity differ and the comparison
          // shows which of them was kept.
          RecordLine(dl, r, k, 2 * k, k + int(r), 3, std::uint32_t(k & 1));
        }
      }
      if (bulk) dl.EndBulk();
    };
    CountingList plain, bulk;
    record(plain, false);
    record(bulk, true);
    // An entity recorded twice in bulk takes a slot for a while: the
    // groups opened after it may take others.
    std::vector<std::uintptr_t> seen = c.clear ? std::vector<std::uintptr_t>{} : c.before;
    bool twice = false;
    for (std::uintptr_t r : c.refs) {
      if (r != 0 && std::find(seen.begin(), seen.end(), r) != seen.end()) twice = true;
      seen.push_back(r);
    }
    auto same = [&] {
      const ListState x = StateOf(bulk, maxRef), y = StateOf(plain, maxRef);
      EXPECT_EQ(x.calls, y.calls) << c.name;
      EXPECT_EQ(x.order, y.order) << c.name;
      EXPECT_EQ(x.boxes, y.boxes) << c.name;
      if (!twice) {
        EXPECT_EQ(x.slots, y.slots) << c.name;
      }
      EXPECT_EQ(x.refs, y.refs) << c.name;
      EXPECT_EQ(x.count, y.count) << c.name;
    };
    same();
    Vistra::DLRect at;
    // The pick point is a corner of the last entity's box, so at least that entity must be found
    // and the comparison cannot pass on two empty results.
    ASSERT_EQ(plain.GetGroupBox(plain.FindGroup(c.refs.back()), &at), 0u) << c.name;
    std::vector<Vistra::TVistraGroupRef> a, b;
    plain.GetGroupRefsByClipRectAndPt(nullptr, at.Left, at.Top, 1000, a);
    bulk.GetGroupRefsByClipRectAndPt(nullptr, at.Left, at.Top, 1000, b);
    // Sorted by distance and then reference, since groups at equal distance may come in a
    // different order from the two lists.
    auto picked = [](const std::vector<Vistra::TVistraGroupRef>& refs) {
      std::vector<std::pair<std::int32_t, std::uintptr_t>> out;
      for (const auto& r : refs) out.push_back({r.Distance, r.AppRef});
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(picked(a), picked(b)) << c.name;
    EXPECT_FALSE(a.empty()) << c.name;
    // Recording goes on group by group after the bulk.
    RecordLine(plain, 1, 9, 9, 10, 10);
    RecordLine(bulk, 1, 9, 9, 10, 10);
    same();
  }
}

// Looked up or deleted while in bulk, an entity recorded twice is its first
// group.
TEST(VistraDisplayList, BulkLookUpAndDeleteTakeTheFirstGroup) {
  CountingList dl;
  dl.BeginBulk();
  RecordLine(dl, 1, 0, 0, 1, 1);
  RecordLine(dl, 2, 0, 0, 2, 2);
  const Vistra::GroupHandle first = dl.FindGroup(2);
  RecordLine(dl, 2, 0, 0, 3, 3);
  EXPECT_EQ(dl.FindGroup(2), first);
  // The handle of the repeated recording, taken while the bulk is still open. Using it afterwards
  // answers 2, and the last group is then the first recording of entity 2.
  const Vistra::GroupHandle second = dl.LastGroupHandle();
  EXPECT_EQ(dl.DeleteGroupByHandle(second), 2u);  // gone into the first
  EXPECT_EQ(dl.LastGroupHandle(), first);
  const TVistraOpInfo i2 = Info(2);
  // One delete is enough for both recordings: after the bulk only entity 1 has a group, and no
  // reference to 2 is held.
  EXPECT_EQ(dl.DeleteGroup(&i2), 0u);
  dl.EndBulk();
  EXPECT_EQ(dl.GroupCount(), 1u);
  EXPECT_EQ(dl.refs[2], 0);
  EXPECT_EQ(dl.refs[1], 1);
}

TEST(VistraDisplayList, ManyReplacementsStayCorrectAfterCompaction) {
  CountingList dl;
  // 10000 recordings for 200 entities, so 9800 of them are replaced. Only round 49 may show:
  // entity 1 ends at 49 + 1 = 50 and entity 200 at 49 + 200 = 249.
  for (int round = 0; round < 50; ++round)
    for (std::uintptr_t ref = 1; ref <= 200; ++ref)
      RecordLine(dl, ref, round, 0, round + static_cast<int>(ref), 1);
  RecordingRender r;
  Replay(dl, r);
  EXPECT_EQ(r.groupRefs.size(), 200u);
  EXPECT_EQ(r.calls[5], "Line 49 0 50 1");
  // The last three calls are the line, EndGroup and EndDraw.
  EXPECT_EQ(r.calls[r.calls.size() - 3], "Line 49 0 249 1");
}

// Texts kept apart from the operations (characters in one pool, a font
// the same as the last not repeated) replay as recorded, also after the
// list has been compacted many times over and after a clear.
TEST(VistraDisplayList, TextsAndTheirFontsSurviveCompactionAndClear) {
  CountingList dl;
  auto font = [](std::int16_t height) {
    Vistra::DLFontDef f;
    f.Face[0] = u'A';
    f.Height = height;
    return f;
  };
  struct Case {
    std::u16string text;
    std::int16_t height;
  };
  // The first two share text and font, the empty text and the long one share another font, and the
  // last repeats a text in a new font. A font wrongly taken over from a neighbour, or characters
  // read from the wrong place, would show in the replay.
  const Case cases[] = {{u"Finestra", -12}, {u"Finestra", -12},
                        {u"", -9},          {u"Porta d'ingresso al piano terra", -9},
                        {u"Q", -12},        {u"Finestra", 30}};
  auto record = [&](int round) {
    for (std::uintptr_t ref = 1; ref <= 600; ++ref) {
      // Adding the round moves every entity on to the next case, so its replaced text is not
      // mistaken for the current one. Entity 1 in round 39 has case 40 % 6 = 4, the text Q.
      const Case& c = cases[(ref + round) % std::size(cases)];
      const TVistraOpInfo i = Info(ref);
      dl.BeginGroup(&i, 0);
      dl.PenUp();
      dl.MoveTo(int(ref), round);
      const Vistra::DLFontDef f = font(c.height);
      dl.Text2P(int(ref) + 40, round, c.text, &f);
      dl.EndGroup();
    }
  };
  auto check = [&](int round) {
    RecordingRender r;
    Replay(dl, r);
    ASSERT_EQ(r.groupRefs.size(), 600u);
    std::size_t at = 0;
    for (std::uintptr_t ref = 1; ref <= 600; ++ref) {
      const Case& c = cases[(ref + round) % std::size(cases)];
      // Goes on from the last group's end to the next EndGroup. The text is the call just before
      // it, because each group ends with its text.
      at = std::find(r.calls.begin() + at, r.calls.end(), "EndGroup") - r.calls.begin();
      ASSERT_LT(at, r.calls.size());
      // The texts are plain ASCII, so copying them character by character into a narrow string
      // loses nothing.
      EXPECT_EQ(r.calls[at - 1], "Text " + std::to_string(ref) + " " + std::to_string(round) + " " +
                                     std::to_string(ref + 40) + " " + std::to_string(round) + " " +
                                     std::string(c.text.begin(), c.text.end()) + " h" +
                                     std::to_string(c.height))
          << ref;
      ++at;
    }
  };
  // Records 24000 texts of which 600 are still in use at the end.
  for (int round = 0; round < 40; ++round) record(round);
  check(39);
  dl.Clear();
  record(3);
  check(3);
}

TEST(VistraDisplayList, ClipCullsGroupsOutsideAfterOffset) {
  CountingList dl;
  RecordLine(dl, 1, 0, 0, 10, 10);
  RecordLine(dl, 2, 100, 100, 110, 110);
  RecordingRender r;
  Vistra::TVistraExecuteParms p;
  p.ClipXMin = 95, p.ClipYMin = 95, p.ClipXMax = 150, p.ClipYMax = 150;
  Replay(dl, r, p);
  EXPECT_EQ(r.groupRefs, std::vector<std::uintptr_t>{2});
  RecordingRender r2;
  // The clip stays at 95 to 150 while the boxes move: 0 to 10 becomes 90 to 100 and overlaps it,
  // 100 to 110 becomes 190 to 200 and does not.
  p.Offset = {90, 90};  // group 1 moves in, group 2 out
  Replay(dl, r2, p);
  EXPECT_EQ(r2.groupRefs, (std::vector<std::uintptr_t>{1}));
}

TEST(VistraDisplayList, AbortPolledEvery256GroupsStopsTheReplay) {
  CountingList dl;
  for (std::uintptr_t ref = 1; ref <= 1000; ++ref) RecordLine(dl, ref, 0, 0, 1, 1);
  RecordingRender r;
  r.abortAnswer = 1;
  Replay(dl, r);
  EXPECT_EQ(r.abortPolls, 1);
  // The poll comes when a full count of groups is reached and before that last group is drawn, so
  // one group fewer has been replayed. EndDraw still closes the drawing.
  EXPECT_EQ(r.groupRefs.size(), Vistra::kAbortPollGroups - 1);
  EXPECT_EQ(r.calls.back(), "EndDraw");
  RecordingRender r2;
  Replay(dl, r2);
  // Whole number division: 1000 / 256 gives 3 polls.
  EXPECT_EQ(r2.abortPolls, 1000 / 256);
  EXPECT_EQ(r2.groupRefs.size(), 1000u);
}

TEST(VistraDisplayList, SecondaryListsAreSeparate) {
  CountingList dl;
  EXPECT_EQ(dl.HasSecondaryDList(1), 2u);
  EXPECT_EQ(dl.SelectSecondaryDList(1), 2u);
  // Number 8 is refused with 10. Number 0 is accepted, and all seven secondary lists exist after
  // it.
  EXPECT_EQ(dl.NewSecondaryDList(8), 10u);
  EXPECT_EQ(dl.NewSecondaryDList(0), 0u);
  for (std::uint32_t n = 1; n <= 7; ++n) EXPECT_EQ(dl.HasSecondaryDList(n), 0u) << n;
  RecordLine(dl, 1, 0, 0, 1, 1);
  ASSERT_EQ(dl.SelectSecondaryDList(3), 0u);
  RecordLine(dl, 2, 0, 0, 1, 1);
  RecordingRender r;
  Replay(dl, r);
  EXPECT_EQ(r.groupRefs, std::vector<std::uintptr_t>{2});
  // Clears only the selected list, number 3; the group in the primary list is still there when
  // that is selected again.
  dl.Clear();
  dl.SelectPrimaryDList();
  RecordingRender r2;
  Replay(dl, r2);
  EXPECT_EQ(r2.groupRefs, std::vector<std::uintptr_t>{1});
}

TEST(VistraDisplayList, PickFindsGroupsWithinMarginNearestFirst) {
  CountingList dl;
  RecordLine(dl, 1, 0, 0, 10, 0);
  RecordLine(dl, 2, 100, 0, 110, 0);
  RecordLine(dl, 3, 30, 0, 40, 0);
  std::vector<Vistra::TVistraGroupRef> out;
  // Distances run from the point to the nearest edge of a box: group 3 begins at 30, 5 away, and
  // group 1 ends at 10, 15 away.
  dl.GetGroupRefsByClipRectAndPt(nullptr, 25, 0, 400, out);
  ASSERT_EQ(out.size(), 2u);  // group 2 is 75 pixels away
  EXPECT_EQ(out[0].AppRef, 3u);
  EXPECT_EQ(out[0].Distance, 5);
  EXPECT_EQ(out[1].AppRef, 1u);
  EXPECT_EQ(out[1].Distance, 15);
  // Same point with a last argument of 1: the two finds above are cut to one. The result replaces
  // what the vector held.
  dl.GetGroupRefsByClipRectAndPt(nullptr, 25, 0, 1, out);
  EXPECT_EQ(out.size(), 1u);
  // Group 3 is nearer but lies at 30 to 40, outside the rectangle, so only group 1 is left.
  const Vistra::DLRect onlyLeft{0, -5, 12, 5};
  dl.GetGroupRefsByClipRectAndPt(&onlyLeft, 25, 0, 400, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].AppRef, 1u);
  // Exactly at the margin is in, one beyond is out.
  dl.GetGroupRefsByClipRectAndPt(nullptr, 150, 0, 400, out);
  ASSERT_EQ(out.size(), 1u);
  dl.GetGroupRefsByClipRectAndPt(nullptr, 151, 0, 400, out);
  EXPECT_TRUE(out.empty());
  // The grid follows deletions.
  const TVistraOpInfo i3 = Info(3);
  dl.DeleteGroup(&i3);
  dl.GetGroupRefsByClipRectAndPt(nullptr, 25, 0, 400, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].AppRef, 1u);
}

TEST(VistraDisplayList, HugeCoordinatesAreClampedAndHugeBoxesStillPicked) {
  CountingList dl;
  RecordLine(dl, 1, -2'000'000'000, 0, 2'000'000'000, 0);
  RecordLine(dl, 2, 0, 0, 3, 3);
  Vistra::DLRect box;
  ASSERT_EQ(dl.GetGroupBox(dl.FindGroup(1), &box), 0u);
  EXPECT_EQ(box.Left, -Vistra::kCoordLimit);
  EXPECT_EQ(box.Right, Vistra::kCoordLimit);
  std::vector<Vistra::TVistraGroupRef> out;
  // Far outside the box of group 2, yet inside the clamped box of group 1, which spans almost the
  // whole coordinate range.
  dl.GetGroupRefsByClipRectAndPt(nullptr, 123456, 0, 400, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].AppRef, 1u);
}

TEST(VistraDisplayList, HatchWithoutRegistryRecordsClosedBoundary) {
  CountingList dl;
  const TVistraOpInfo i = Info(1);
  dl.BeginGroup(&i, 0);
  // With no registry the pattern number cannot be looked up, and EndHatch still succeeds by
  // recording the outline.
  dl.BeginHatch(1, 0, 1.0, 0.0);
  dl.HatchVertex(0, 0, 0, 0, 0);
  dl.HatchVertex(0, 0, 0, 10, 0);
  dl.HatchVertex(0, 0, 0, 10, 10);
  EXPECT_EQ(dl.EndHatch(), 0u);
  dl.EndGroup();
  // No hatch is open any more, which is answered with 2.
  EXPECT_EQ(dl.EndHatch(), 2u);
  RecordingRender r;
  Replay(dl, r);
  // Three vertices give three lines: the last, from 10 10 back to 0 0, is added to close the
  // outline.
  const std::vector<std::string> lines(r.calls.begin() + 5, r.calls.begin() + 8);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Line 0 0 10 0", "Line 10 0 10 10", "Line 10 10 0 0"}));
}

TEST(VistraDisplayList, SolidHatchThroughRegistryFillsWithScanLines) {
  // Declared before the list, which gets only a plain pointer to it, so that the list is destroyed
  // first.
  std::unique_ptr<Trattex::IHatchRegistry, StdObjectDeleter> reg(Trattex::AllocHatchRegistry());
  std::uint32_t solid = 0;
  ASSERT_EQ(reg->FindPatternByName(u"SOLID", &solid), 0);
  CountingList dl(reg.get());
  const TVistraOpInfo i = Info(1);
  dl.BeginGroup(&i, 0);
  dl.BeginHatch(solid, 0, 1.0, 0.0);
  for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {20, 10}, {0, 10}}) dl.HatchVertex(0, 0, 0, x, y);
  EXPECT_EQ(dl.EndHatch(), 0u);
  dl.EndGroup();
  RecordingRender r;
  Replay(dl, r);
  const auto lines = std::count_if(r.calls.begin(), r.calls.end(),
                                   [](const std::string& c) { return c.rfind("Line", 0) == 0; });
  EXPECT_GE(lines, 9);  // one per scan line of a 10-pixel-high rectangle
  Vistra::DLRect box;
  ASSERT_EQ(dl.GetGroupBox(dl.FindGroup(1), &box), 0u);
  EXPECT_GE(box.Left, 0);
  EXPECT_LE(box.Right, 20);
}

// Hatches one after the other, with and without a frame, each record what
// they record alone: nothing of the one before carries over.
TEST(VistraDisplayList, HatchesInARowRecordAsEachAlone) {
  std::unique_ptr<Trattex::IHatchRegistry, StdObjectDeleter> reg(Trattex::AllocHatchRegistry());
  // Lines 3 pixels apart: a frame turns them.
  auto lines = std::make_unique<Trattex::HatchPatternRecord>();
  lines->Name = u"H3";
  lines->Lines = {{0, 0, 0, 0, 3, {}}};
  std::uint32_t pattern = 0;
  // The registry takes over the pattern record and gives back the number by which BeginHatch names
  // it.
  ASSERT_EQ(reg->RegisterPattern(nullptr, std::move(lines), &pattern), 0);
  struct Hatch {
    std::vector<std::pair<int, int>> corners;
    bool turned;
  };
  // The first hatch is the largest and the only one with a frame, so a frame or corners carried
  // over would change the lines of the two after it.
  const Hatch hatches[] = {{{{0, 0}, {30, 0}, {30, 20}, {0, 20}}, true},
                           {{{5, 5}, {12, 5}, {12, 9}}, false},
                           {{{40, 0}, {50, 0}, {50, 10}, {40, 10}}, false}};
  auto record = [&](Vistra::IDisplayListImp& dl, const Hatch& h, std::uintptr_t ref) {
    const TVistraOpInfo i = Info(ref);
    dl.BeginGroup(&i, 0);
    dl.BeginHatch(pattern, 0, 1.0, 0.0);
    if (h.turned) dl.SetHatchFrame({0, 1, -1, 0});
    for (auto [x, y] : h.corners) dl.HatchVertex(0, 0, 0, x, y);
    EXPECT_EQ(dl.EndHatch(), 0u);
    dl.EndGroup();
  };
  CountingList inRow(reg.get());
  for (std::uintptr_t k = 0; k < std::size(hatches); ++k) record(inRow, hatches[k], k + 1);
  RecordingRender row;
  Replay(inRow, row);
  std::vector<std::string> alone;
  // Each hatch goes into a list of its own under the same reference, so its calls can be set
  // against its part of the row.
  for (std::uintptr_t k = 0; k < std::size(hatches); ++k) {
    CountingList dl(reg.get());
    record(dl, hatches[k], k + 1);
    RecordingRender r;
    const auto calls = Replay(dl, r);
    alone.insert(alone.end(), calls.begin() + 1, calls.end() - 1);  // within BeginDraw/EndDraw
  }
  EXPECT_EQ(std::vector<std::string>(row.calls.begin() + 1, row.calls.end() - 1), alone);
}

TEST(VistraDisplayList, BadExecuteRecordsAreRefused) {
  CountingList dl;
  EXPECT_EQ(dl.Execute(nullptr), 10u);
  Vistra::TVistraExecuteParms p;
  EXPECT_EQ(dl.Execute(&p), 10u);
  RecordingRender r;
  p.Render = &r;
  // A record brings a valid Size by default, as the other tests rely on; one that does not fit is
  // refused. None of the refusals reaches the renderer, not even with BeginDraw.
  p.Size = 12;
  EXPECT_EQ(dl.Execute(&p), 10u);
  EXPECT_TRUE(r.calls.empty());
}

}  // namespace

namespace {

// Which bands SplitRows puts each group in, by the group's reference.
std::map<std::uintptr_t, std::vector<int>> BandsOf(Vistra::IDisplayListImp& dl,
                                                   const std::vector<std::int32_t>& edges,
                                                   std::int32_t margin, std::int32_t selected,
                                                   Vistra::TVistraExecuteParms p = {}) {
  // The bands hold numbers for ExecuteGroups, not entity references, so each band is replayed to
  // learn which entities it has. No renderer is needed for the split itself.
  std::vector<std::vector<std::uint32_t>> bands;
  EXPECT_EQ(dl.SplitRows(&p, edges, margin, selected, bands), 0u);
  std::map<std::uintptr_t, std::vector<int>> out;
  for (std::size_t b = 0; b < bands.size(); ++b) {
    RecordingRender r;
    p.Render = &r;
    EXPECT_EQ(dl.ExecuteGroups(&p, bands[b]), 0u);
    for (std::uintptr_t ref : r.groupRefs) out[ref].push_back(int(b));
  }
  return out;
}

}  // namespace

// Bands of rows 0-99, 100-199, 200-299: a group goes to every band its ink
// may reach, with the renderer's margin, half its pen and its texts' run.
TEST(VistraDisplayList, SplitRowsPutsEachGroupInTheBandsItMayDrawOn) {
  CountingList dl;
  RecordLine(dl, 1, 10, 20, 50, 40);    // inside band 0
  RecordLine(dl, 2, 10, 90, 50, 110);   // across the first seam
  RecordLine(dl, 3, 10, 96, 50, 96);    // 4 rows above the seam
  RecordLine(dl, 4, 10, 150, 10, 260);  // across the second seam
  const TVistraOpInfo wide = Info(5);
  // Row 195 plus 5 for half the pen is 200, the first row of band 2.
  dl.PenWidth(9);  // reaches 5 rows
  dl.BeginGroup(&wide, 0);
  dl.PenUp();
  dl.MoveTo(10, 195);
  dl.PenDown();
  dl.MoveTo(80, 195);
  dl.EndGroup();
  // The pen outlasts its group: left at 9, it would widen the reach of the groups recorded after
  // it.
  dl.PenWidth(0);
  RecordLine(dl, 6, 10, 94, 50, 94, 1);  // selected: its grips reach further
  Vistra::DLFontDef font{};
  font.Height = -10;
  const TVistraOpInfo upright = Info(7);  // a text running up from row 150
  dl.BeginGroup(&upright, 0);
  dl.PenUp();
  dl.MoveTo(30, 150);
  // The two points cover only rows 140 to 150, yet the group belongs to all three bands, because
  // the text may run on well past them.
  dl.Text2P(30, 140, u"Quota 12.50", &font);
  dl.EndGroup();
  const TVistraOpInfo level = Info(8);  // a level text at row 150
  dl.BeginGroup(&level, 0);
  dl.PenUp();
  dl.MoveTo(30, 150);
  dl.Text2P(40, 150, u"Quota 12.50", &font);
  dl.EndGroup();
  const std::vector<std::int32_t> edges{0, 100, 200, 300};
  // Margin 2, and 8 for selected groups: group 3 reaches 96 + 2 = 98 and stays in band 0, while
  // group 6 reaches 94 + 8 = 102 and enters band 1.
  auto bands = BandsOf(dl, edges, 2, 8);
  EXPECT_EQ(bands[1], (std::vector<int>{0}));
  EXPECT_EQ(bands[2], (std::vector<int>{0, 1}));
  EXPECT_EQ(bands[3], (std::vector<int>{0}));
  EXPECT_EQ(bands[4], (std::vector<int>{1, 2}));
  EXPECT_EQ(bands[5], (std::vector<int>{1, 2}));
  EXPECT_EQ(bands[6], (std::vector<int>{0, 1}));
  EXPECT_EQ(bands[7], (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(bands[8], (std::vector<int>{1}));
  // With 4 for both, group 3 reaches 96 + 4 = 100 and enters band 1, and group 6 ends at 94 + 4 =
  // 98 and leaves it.
  bands = BandsOf(dl, edges, 4, 4);
  EXPECT_EQ(bands[3], (std::vector<int>{0, 1}));  // the margin reaches the seam
  EXPECT_EQ(bands[6], (std::vector<int>{0}));
  // Replayed in recorded order within a band, as Execute would.
  std::vector<std::vector<std::uint32_t>> split;
  Vistra::TVistraExecuteParms p;
  // With no margin at all, groups 3 and 6 stay above row 100 and are missing from band 1.
  ASSERT_EQ(dl.SplitRows(&p, edges, 0, 0, split), 0u);
  RecordingRender r;
  p.Render = &r;
  ASSERT_EQ(dl.ExecuteGroups(&p, split[1]), 0u);
  EXPECT_EQ(r.groupRefs, (std::vector<std::uintptr_t>{2, 4, 5, 7, 8}));
}

TEST(VistraDisplayList, SplitRowsKeepsTheClipAndTheOffsetAndRefusesBadEdges) {
  CountingList dl;
  RecordLine(dl, 1, 10, 20, 50, 20);
  RecordLine(dl, 2, 400, 20, 450, 20);  // right of the clip
  Vistra::TVistraExecuteParms p;
  p.ClipXMax = 300, p.ClipYMax = 300;
  p.Offset = {0, 100};  // row 20 is drawn at row 120
  auto bands = BandsOf(dl, {0, 100, 200}, 0, 0, p);
  EXPECT_EQ(bands[1], (std::vector<int>{1}));
  // A group outside the clip is put in no band at all, so it never enters the map.
  EXPECT_EQ(bands.count(2), 0u);
  std::vector<std::vector<std::uint32_t>> split;
  // A single edge bounds no band, edges must ascend, and the parameters may not be null: each is
  // refused with 10.
  EXPECT_EQ(dl.SplitRows(&p, std::vector<std::int32_t>{0}, 0, 0, split), 10u);
  EXPECT_EQ(dl.SplitRows(&p, std::vector<std::int32_t>{100, 0}, 0, 0, split), 10u);
  EXPECT_EQ(dl.SplitRows(nullptr, std::vector<std::int32_t>{0, 100}, 0, 0, split), 10u);
  // A group deleted after the split is refused, not replayed.
  ASSERT_EQ(dl.SplitRows(&p, std::vector<std::int32_t>{0, 300}, 0, 0, split), 0u);
  const TVistraOpInfo gone = Info(1);
  ASSERT_EQ(dl.DeleteGroup(&gone), 0u);
  RecordingRender r;
  p.Render = &r;
  // The numbers from a split hold only while the groups stay: split again after deleting one.
  EXPECT_EQ(dl.ExecuteGroups(&p, split[0]), 10u);
}
