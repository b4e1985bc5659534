// A recording cut into parts, each recorded alone and joined in order,
// against the same recording made entity after entity: the same groups,
// operations, boxes, picks, bands and references.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/trattex/hatch_registry.h"
#include "platform/vistra/display_list.h"
#include "tests/platform/vistra/list_checks.h"

namespace {

using Vistra::TVistraOpInfo;
using VistraTest::CountingList;
using VistraTest::ExpectSameGroups;
using VistraTest::ReplayCalls;

std::uintptr_t RefOf(int i) {
  return 0x1000 + std::uintptr_t(i) * 16;
}

// Entity i as the window's target records it: a group, the pen (the same
// for runs of entities, as neighbours mostly have it), then a line, a
// polyline, a text, a solid hatch or a point.
void RecordEntity(Vistra::IDisplayListImp& dl, int i, std::uintptr_t ref, std::uint32_t solid) {
  const TVistraOpInfo info{.AppRef = ref};
  dl.BeginGroup(&info, i % 4 == 0 ? 1 : 0);
  dl.PenColor(0x100 * ((i / 3) % 4));
  dl.PenWidth((i / 7) % 3);
  const int kind = i % 5;
  if (kind != 2 && kind != 4) dl.PenStyle((i / 11) % 2);
  const int x = 20 + (i * 37) % 700, y = 30 + (i * 53) % 500;
  switch (kind) {
    case 0:
      dl.PenUp();
      dl.MoveTo(x, y);
      dl.PenDown();
      dl.MoveTo(x + 40, y + 10);
      break;
    case 1:
      for (int k = 0; k < 3; ++k) {
        dl.PenUp();
        dl.MoveTo(x + 10 * k, y + 7 * k);
        dl.PenDown();
        dl.MoveTo(x + 10 * k + 10, y + 7 * k + 7);
      }
      break;
    case 2: {
      Vistra::DLFontDef font{};
      font.Face[0] = u'S';
      font.Height = std::int16_t(-12 - 6 * ((i / 3) % 2));
      dl.PenUp();
      dl.MoveTo(x, y);
      dl.Text2P(x + 50, y, i % 2 ? u"Quota" : u"Finestra", &font);
      break;
    }
    case 3:
      dl.BeginHatch(solid, 0, 1.0, 0.0);
      for (auto [dx, dy] : {std::pair{0, 0}, {30, 0}, {30, 12}, {0, 12}})
        dl.HatchVertex(0, 0, 0, x + dx, y + dy);
      dl.EndHatch();
      break;
    default:
      dl.PenUp();
      dl.MoveTo(x, y);
      dl.PenDown();
      dl.MoveTo(x, y);
      break;
  }
  dl.EndGroup();
}

struct Case {
  const char* what;
  int before;               // entities recorded one by one first
  int entities;             // then recorded in bulk, or in parts
  std::vector<int> splits;  // part boundaries within those
  int again = -1;           // an entity recorded a second time at the end
  bool runner = false;      // the join maps its room through a task runner
};

void RunInOrder(std::uint32_t count, void (*fn)(void*, std::uint32_t), void* context) {
  for (std::uint32_t t = 0; t < count; ++t) fn(context, t);
}

std::vector<std::uintptr_t> RefsUpTo(int last) {
  std::vector<std::uintptr_t> refs;
  for (int i = 0; i <= last; ++i) refs.push_back(RefOf(i));
  return refs;
}

TEST(VistraDisplayListParts, JoinedPartsMakeTheListOfOneRecording) {
  const auto registry =
      Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  std::uint32_t solid = 0;
  ASSERT_EQ(registry->FindPatternByName(u"SOLID", &solid), 0);
  const Case cases[] = {
      {"empty", 0, 0, {}},
      {"empty parts", 0, 0, {0, 0}},
      {"one entity", 0, 1, {}},
      {"one entity among empty parts", 0, 1, {0, 1, 1}},
      {"fewer entities than parts", 0, 3, {0, 1, 1, 2, 3, 3, 3}},
      {"mixed kinds", 0, 60, {7, 8, 33, 34, 35}},
      {"onto a list with groups", 12, 50, {10, 11, 40}},
      {"an entity twice", 0, 40, {5, 20}, 7},
      {"a part per entity",
       3,
       20,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {"megabytes of operations, mapped ahead", 100, 60000, {9000, 9001, 30000}, -1, true},
  };
  for (const Case& c : cases) {
    CountingList serial(registry.get()), parts(registry.get());
    for (CountingList* dl : {&serial, &parts})
      for (int i = 0; i < c.before; ++i) RecordEntity(*dl, i, RefOf(i), solid);
    const int first = c.before, end = c.before + c.entities;
    auto refOf = [&](int i) { return c.again >= 0 && i == end - 1 ? RefOf(c.again) : RefOf(i); };
    serial.BeginBulk();
    for (int i = first; i < end; ++i) RecordEntity(serial, i, refOf(i), solid);
    serial.EndBulk();

    std::vector<std::unique_ptr<Vistra::IDisplayListImp>> owned;
    std::vector<Vistra::IDisplayListImp*> order;
    std::vector<int> bounds{0};
    bounds.insert(bounds.end(), c.splits.begin(), c.splits.end());
    bounds.push_back(c.entities);
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
      owned.push_back(std::make_unique<Vistra::IDisplayListImp>(registry.get()));
      owned.back()->BeginPart();
      for (int i = first + bounds[k]; i < first + bounds[k + 1]; ++i)
        RecordEntity(*owned.back(), i, refOf(i), solid);
      order.push_back(owned.back().get());
    }
    parts.BeginBulk();
    ASSERT_EQ(parts.AppendParts(order, c.runner ? &RunInOrder : nullptr), 0u) << c.what;
    parts.EndBulk(c.runner ? &RunInOrder : nullptr);
    owned.clear();
    ExpectSameGroups(serial, parts, RefsUpTo(end - 1), 800, 600, c.what);
    // The pen the join leaves is the one the recording left: the next
    // entity records the same.
    for (CountingList* dl : {&serial, &parts}) RecordEntity(*dl, end + 1, RefOf(end + 1), solid);
    ExpectSameGroups(serial, parts, RefsUpTo(end + 1), 800, 600, c.what);
  }
}

// A part that draws from where the recording before it left the pen, or
// goes on with a hatch begun before it, cannot be joined: the list stays.
TEST(VistraDisplayListParts, PartRelyingOnTheStateBeforeItIsRefused) {
  struct Relying {
    const char* what;
    void (*record)(Vistra::IDisplayListImp&);
  };
  const Relying cases[] = {
      {"a line from the pen before",
       [](Vistra::IDisplayListImp& dl) {
         const TVistraOpInfo info{.AppRef = RefOf(9)};
         dl.BeginGroup(&info, 0);
         dl.MoveTo(5, 5);
         dl.EndGroup();
       }},
      {"a text from the position before",
       [](Vistra::IDisplayListImp& dl) {
         Vistra::DLFontDef font{};
         dl.Text2P(40, 40, u"x", &font);
       }},
      {"a hatch begun before",
       [](Vistra::IDisplayListImp& dl) {
         dl.HatchVertex(0, 0, 0, 1, 1);
         dl.EndHatch();
       }},
      {"a hatch left begun", [](Vistra::IDisplayListImp& dl) { dl.BeginHatch(0, 0, 1.0, 0.0); }},
  };
  for (const Relying& c : cases) {
    CountingList list(nullptr);
    for (int i = 0; i < 4; ++i) RecordEntity(list, i, RefOf(i), 0);
    const auto before = ReplayCalls(list);
    Vistra::IDisplayListImp good(nullptr), bad(nullptr);
    good.BeginPart();
    bad.BeginPart();
    RecordEntity(good, 5, RefOf(5), 0);
    c.record(bad);
    Vistra::IDisplayListImp* order[] = {&good, &bad};
    list.BeginBulk();
    EXPECT_EQ(list.AppendParts(order), 2u) << c.what;
    list.EndBulk();
    EXPECT_EQ(ReplayCalls(list), before) << c.what;
    EXPECT_EQ(list.GroupCount(), 4u) << c.what;
    EXPECT_EQ(list.refs.count(RefOf(5)), 0u) << c.what;
  }
}

}  // namespace
