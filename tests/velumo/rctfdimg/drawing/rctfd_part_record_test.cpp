// The rectified drawing recorded on several threads in parts, against the
// same drawing recorded entity after entity through the window's target:
// the same display list, group for group.
#include "velumo/rctfdimg/rctfd_part_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_hatch_intf.h"
#include "dravio/model/entity_text.h"
#include "platform/trattex/hatch_registry.h"
#include "tests/platform/vistra/list_checks.h"
#include "tests/velumo/srcimg/drawing/fake_view.h"
#include "velumo/imagewin/imginfos_entity.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumo/rctfdimg/rctfd_draw_target.h"
#include "velumo/rctfdimg/rctfd_entities.h"

namespace velumo {
namespace {

using Kartex::T_POINT2D;

using VistraTest::CountingList;

// The view owns its recorder and hands it out as the display list, so what a target on this view
// records can be read back through the recorder.
class ListView : public testing::FakeView {
 public:
  explicit ListView(Trattex::IHatchRegistry* hatches)
      : FakeView(1.0, false),
        recorder(Fondix::StdRef<CountingList>::Adopt(new CountingList(hatches))) {}
  Vistra::IDisplayList* ViewDisplayList() const override { return recorder.get(); }
  Fondix::StdRef<CountingList> recorder;
};

// A drawing of lines, polylines, texts, solid and patterned hatches, in
// runs of colours and widths; every 13th entity hidden.
struct TDrawing {
  TDrawing() {
    auto lines = std::make_unique<Trattex::HatchPatternRecord>();
    lines->Name = u"HLINES";
    lines->Lines.push_back({0, 0, 0.5, 0, 4, {}});
    std::uint32_t id = 0;
    EXPECT_EQ(registry->RegisterPattern(nullptr, std::move(lines), &id), 0);
    InstallRectifiedDrawingExtensions(drawing.get());
    EXPECT_EQ(drawing->SetHatchRegistry(registry.get()), 0);
  }
  void Add(int count) {
    for (int k = 0; k < count; ++k) {
      // The index runs on across calls, so a drawing filled one entity at a time equals one filled
      // by a single call. Kind, place, colour and the rest follow from it alone.
      const int i = added++;
      static constexpr unsigned kKinds[] = {Dravio::CAD_ENTITY_LINE, Dravio::CAD_ENTITY_POLYLINE,
                                            Dravio::CAD_ENTITY_TEXT, Dravio::CAD_ENTITY_HATCH,
                                            Dravio::CAD_ENTITY_LINE};
      Dravio::ICADEntity* raw = nullptr;
      ASSERT_EQ(drawing->NewEntity(kKinds[i % 5], 5000, &raw, 0), 0);
      const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
      Pixara::GfxColor colour{};
      // Colours come in runs of three: 0 to 2 give 0, 3 to 5 give 0x400000, 6 to 8 give 0x800000,
      // 9 to 11 give 0xC00000, then 0 again. Widths run in sevens, so the two mostly change at
      // different entities.
      Pixara::GfxColor::SetRGB(&colour, 0x400000u * ((i / 3) % 4));
      e->SetColor(&colour);
      e->SetLineWidth((i / 7) % 3);
      const T_POINT2D p{double(20 + (i * 37) % 900), double(30 + (i * 53) % 700)};
      if (auto* hatch = dynamic_cast<Dravio::ICADEntityHatch*>(e.get())) {
        // Hatches fall on i = 3, 8, 13 and so on; the step of five flips odd and even, so
        // line-patterned and solid hatches take turns.
        hatch->SetHatchName(i % 2 ? u"HLINES" : u"SOLID");
        const T_POINT2D box[] = {p, {p.x + 40, p.y}, {p.x + 40, p.y + 25}, {p.x, p.y + 25}};
        ASSERT_EQ(Dravio::AddPolygonPathToHatch(hatch, box, 4), 0);
      } else {
        // A polyline gets four vertices in a zigzag, y shifted by 0, 9, 0, 9; lines and texts get
        // two.
        for (unsigned v = 0; v < (kKinds[i % 5] == Dravio::CAD_ENTITY_POLYLINE ? 4u : 2u); ++v) {
          const T_POINT2D q{p.x + 15 * v, p.y + 9 * (v % 2)};
          // An entity may already have some of its points: those are set in place, and only the
          // missing ones are inserted.
          if (v < e->GetPtCount())
            e->SetPoint(v, &q);
          else
            e->InsertPoint(v, &q);
        }
      }
      if (auto* text = dynamic_cast<Dravio::ICADEntityText*>(e.get())) {
        Dravio::GfxDrawTargetText2PFontSettings font{};
        font.Size = Dravio::kText2PFontSettingsSize;
        // Four letters are copied without a terminator; the rest of the face name stays zero from
        // the initialisation with braces.
        std::copy_n(u"Sans", 4, font.Face);
        font.Size1 = 12 + 6 * ((i / 4) % 2);
        font.SetUnit(1);
        text->SetText(i % 2 ? u"Quota" : u"Finestra");
        text->SetFontSettings(&font);
      }
      Dravio::CADEntityDataHdr* record = nullptr;
      // Hidden are 12, 25, 38, 51, 64 and so on. As 13 and 5 share no factor, the hidden ones go
      // through every slot of the kind table: text, line, hatch, polyline, line.
      if (i % 13 == 12 && e->GetEntityData(&record) == 0) record->Flags |= Dravio::CADEF_HIDDEN;
    }
  }
  void AddInfoBlock() {
    Dravio::ICADEntity* raw = nullptr;
    ASSERT_EQ(drawing->NewEntity(kImgInfosEntity.Type, kImgInfosEntity.AppId, &raw, 0), 0);
    raw->Release();
    // The block uses up an index like any other entity, so `added` stays equal to the drawing's
    // entity count and the filling loop of the first test moves past it.
    ++added;
  }

  // Declared before the drawing, so it is built first and this reference is released after the
  // drawing's.
  Fondix::StdRef<Trattex::IHatchRegistry> registry =
      Fondix::StdRef<Trattex::IHatchRegistry>::Adopt(Trattex::AllocHatchRegistry());
  Fondix::StdRef<Dravio::ICADDrawingImp> drawing =
      Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  int added = 0;
};

struct TWindow {
  explicit TWindow(TDrawing& d) : view(d.registry.get()), target(&view) {
    view.drawing = d.drawing.get();
    target.SetOption(0, 1);
    target.SetResolutionY(300);
  }
  ListView view;
  // Built on the address of `view`, so it has to stay declared after it.
  IRctfdImgDrawTargetImp target;
  CountingList& List() { return *view.recorder; }
};

// The entities from `first` as the window records them one by one: the
// whole drawing, or those added.
void RecordOneByOne(TDrawing& d, TWindow& w, unsigned first, bool added) {
  w.List().BeginBulk();
  if (!added) {
    d.drawing->DisplayTo(&w.target);
  } else {
    // `first` counts only here; the whole-drawing branch ignores it. This loop leaves out hidden
    // entities itself, and also any whose data cannot be read.
    for (unsigned i = first; i < d.drawing->GetEntityCount(); ++i) {
      Dravio::ICADEntity* raw = nullptr;
      ASSERT_EQ(d.drawing->GetEntityAt(i, &raw), 0);
      const auto e = Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw);
      Dravio::CADEntityDataHdr* record = nullptr;
      if (e->GetEntityData(&record) == 0 && !(record->Flags & Dravio::CADEF_HIDDEN))
        d.drawing->DisplayEntityTo(e.get(), &w.target);
    }
  }
  w.List().EndBulk();
}

bool RecordParts(TDrawing& d, TWindow& w, unsigned first, bool added, unsigned threads) {
  TPartRecordRequest rq;
  rq.Drawing = d.drawing.get();
  rq.Target = &w.target;
  rq.View = &w.view;
  rq.First = first;
  rq.End = d.drawing->GetEntityCount();
  rq.Added = added;
  rq.Threads = threads;
  // Without this a small case, such as one entity, would be declined as not worth the threads and
  // the comparison would have nothing to compare.
  rq.Always = true;
  w.List().BeginBulk();
  const bool done = RecordInParts(rq, w.List());
  w.List().EndBulk();
  return done;
}

// The drawing's entities, as their groups know them.
std::vector<std::uintptr_t> EntitiesOf(TDrawing& d) {
  std::vector<std::uintptr_t> refs;
  for (unsigned i = 0; i < d.drawing->GetEntityCount(); ++i) {
    Dravio::ICADEntity* raw = nullptr;
    EXPECT_EQ(d.drawing->GetEntityAt(i, &raw), 0);
    refs.push_back(reinterpret_cast<std::uintptr_t>(raw));
    // Only the address is kept, as a number to compare; the drawing's own reference keeps the
    // entity alive.
    if (raw) raw->Release();
  }
  return refs;
}

TEST(RctfdPartRecord, PartsRecordTheListOfOneByOne) {
  struct Case {
    const char* what;
    int before;  // entities recorded before, for `entities` added after
    int entities;
    int infoBlockAt;  // -1: none
    unsigned threads;
  };
  const Case cases[] = {
      {"one entity", 0, 1, -1, 4},
      {"fewer entities than workers", 0, 3, -1, 8},
      {"mixed kinds", 0, 400, -1, 4},
      {"the information block among them", 0, 300, 137, 3},
      {"added to a list with groups", 250, 260, -1, 4},
      {"added with the information block", 100, 90, 120, 2},
  };
  for (const Case& c : cases) {
    TDrawing d;
    // Takes a total, not an amount to add: with 250 before and 260 after, the calls are fill(250)
    // and fill(510). The block's index is a total too, so 120 in the last case lies among the
    // added ones.
    auto fill = [&](int upTo) {
      while (d.added < upTo) {
        if (d.added == c.infoBlockAt)
          d.AddInfoBlock();
        else
          d.Add(1);
      }
    };
    fill(c.before);
    // Both windows show one drawing, so their groups refer to the same entities and a single list
    // of addresses serves both.
    TWindow serial(d), parts(d);
    const bool added = c.before > 0;
    if (added) {
      RecordOneByOne(d, serial, 0, false);
      // The earlier groups are recorded one by one in both windows, so a difference can only come
      // from the added range.
      RecordOneByOne(d, parts, 0, false);
    }
    fill(c.before + c.entities);
    RecordOneByOne(d, serial, c.before, added);
    ASSERT_TRUE(RecordParts(d, parts, c.before, added, c.threads)) << c.what;
    VistraTest::ExpectSameGroups(serial.List(), parts.List(), EntitiesOf(d), 1100, 900, c.what);
  }
}

TEST(RctfdPartRecord, NothingToRecordIsLeftToTheCaller) {
  TDrawing d;
  TWindow w(d);
  EXPECT_FALSE(RecordParts(d, w, 0, false, 4)) << "an empty drawing";
  d.Add(3);
  // First and End are both 3 here, an empty range, which is declined even with Always set.
  EXPECT_FALSE(RecordParts(d, w, 3, true, 4)) << "nothing added";
  EXPECT_EQ(w.List().GroupCount(), 0u);
  // Too few entities to pay unless asked.
  TPartRecordRequest rq;
  rq.Drawing = d.drawing.get();
  rq.Target = &w.target;
  rq.View = &w.view;
  // Always is not set here, unlike in RecordParts, so these three entities are declined and the
  // list must stay without groups.
  rq.End = 3;
  EXPECT_FALSE(RecordInParts(rq, w.List()));
  EXPECT_EQ(w.List().GroupCount(), 0u);
}

// The window's list keeps each entity it has a group of once, whether the
// parts took it or the list: the same counts as one by one, given back at
// a clear.
TEST(RctfdPartRecord, TheWindowListKeepsEachShownEntityOnce) {
  TDrawing d;
  d.Add(150);
  auto counts = [&] {
    std::vector<unsigned> n;
    for (unsigned i = 0; i < d.drawing->GetEntityCount(); ++i) {
      Dravio::ICADEntity* raw = nullptr;
      EXPECT_EQ(d.drawing->GetEntityAt(i, &raw), 0);
      // The count includes the reference just taken by GetEntityAt. Each snapshot has the same
      // extra one, so it cancels out in the differences.
      n.push_back(raw->GetRefCount());
      raw->Release();
    }
    return n;
  };
  class WindowView : public testing::FakeView {
   public:
    explicit WindowView(Trattex::IHatchRegistry* hatches)
        : FakeView(1.0, false),
          window(Fondix::StdRef<IVelumoDisplayList>::Adopt(
              new IVelumoDisplayList(hatches, TVelumoDisplayListParms{}))) {}
    Vistra::IDisplayList* ViewDisplayList() const override { return &window->Recorder(); }
    Fondix::StdRef<IVelumoDisplayList> window;
  };
  WindowView one(d.registry.get()), parts(d.registry.get());
  IRctfdImgDrawTargetImp oneTarget(&one), partsTarget(&parts);
  for (IRctfdImgDrawTargetImp* t : {&oneTarget, &partsTarget}) t->SetOption(0, 1);
  // Taken once both windows and targets exist, so only references gained by recording show up
  // later.
  const auto before = counts();
  one.window->BeginBulk();
  d.drawing->DisplayTo(&oneTarget);
  one.window->EndBulk();
  const auto afterOne = counts();
  TPartRecordRequest rq;
  rq.Drawing = d.drawing.get();
  rq.Target = &partsTarget;
  rq.View = &parts;
  rq.End = d.drawing->GetEntityCount();
  rq.Threads = 4;
  rq.Always = true;
  parts.window->BeginBulk();
  ASSERT_TRUE(RecordInParts(rq, parts.window->Recorder()));
  parts.window->EndBulk();
  const auto afterParts = counts();
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The counts are unsigned: a lost reference would wrap to a huge number and fail too, not pass
    // as zero.
    EXPECT_EQ(afterOne[i] - before[i], i % 13 == 12 ? 0u : 1u) << "entity " << i;
    // The second snapshot still holds the first window's references, so the parts' share is
    // measured from afterOne, not from before.
    EXPECT_EQ(afterParts[i] - afterOne[i], afterOne[i] - before[i]) << "entity " << i;
  }
  EXPECT_EQ(VistraTest::ReplayCalls(parts.window->Recorder()),
            VistraTest::ReplayCalls(one.window->Recorder()));
  parts.window->Clear();
  // Only the parts' window was cleared; the other keeps its references, so the counts fall back to
  // afterOne and not to the start.
  EXPECT_EQ(counts(), afterOne);
}

}  // namespace
}  // namespace velumo
