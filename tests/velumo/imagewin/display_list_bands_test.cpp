// A display list drawn in bands of rows on several threads gives the very
// pixels it gives drawn whole on one: lines and polylines across the seams
// (thin, wide, dashed), pixels, texts at every turn and alignment, a solid
// hatch, selected groups with their dotted outlines, grips and text frames,
// and control-point labels.
#include <gtest/gtest.h>

#include <QImage>
#include <random>
#include <vector>

#include "dravio/model/drawing_imp.h"
#include "dravio/model/entity_data.h"
#include "platform/fondix/std_ref.h"
#include "platform/trattex/hatch_registry.h"
#include "velumo/imagewin/velumo_display_list.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace {

using velumo::DisplayRedrawParms;
using velumo::IVelumoDisplayList;

// 330 rows are enough for eight bands of at least 32 rows, so the largest thread count tried below
// can really split the picture eight ways.
constexpr int kWidth = 420, kHeight = 330;

// Lets unique_ptr hold objects that are counted by reference: it gives up one reference instead of
// deleting them.
struct ListRelease {
  void operator()(Fondix::IStdInterface* o) const { o->Release(); }
};

class TBandScene {
 public:
  TBandScene() : hatches_(Trattex::AllocHatchRegistry()) {
    velumo::TVelumoDisplayListParms parms;
    // The label is P with the last digit of the id, so 12 gives P2. Id 0 has no label, and the
    // control points recorded below are numbered from 1 for that reason.
    parms.GcpCode = [](std::uintptr_t id) -> std::optional<std::u16string> {
      if (id == 0) return std::nullopt;
      return u"P" + std::u16string(1, char16_t(u'0' + id % 10));
    };
    list_.reset(new IVelumoDisplayList(hatches_.get(), parms));
    list_->SetBandMinGroups(0);
    Record();
  }
  // The limit is global and Draw leaves its last value in place, so it is set back to 0 here for
  // whatever test runs next.
  ~TBandScene() { VelumoLib::SetPassThreadLimit(0); }

  // The frame drawn on `threads` threads (1: whole, no bands).
  QImage Draw(unsigned threads, const DisplayRedrawParms& p) {
    VelumoLib::SetPassThreadLimit(threads);
    EXPECT_EQ(list_->PrepareBuffer(kWidth, kHeight), 0u);
    EXPECT_EQ(list_->Redraw(&p), 0u);
    // A deep copy, because the next Draw paints into the same buffer and would otherwise change
    // the reference picture while it is being compared.
    return list_->Buffer().Image().copy();
  }

 private:
  // Returns a borrowed pointer. The reference goes into entities_, since each recorded group keeps
  // the entity's bare address and redrawing happens long after this call.
  Dravio::ICADEntity* Entity(unsigned short type, unsigned appId) {
    Dravio::ICADEntity* raw = nullptr;
    EXPECT_EQ(drawing_->NewEntity(type, appId, &raw, 0), 0);
    entities_.push_back(Fondix::StdRef<Dravio::ICADEntity>::Adopt(raw));
    return raw;
  }

  void Begin(Dravio::ICADEntity* e, std::uint32_t flags) {
    Vistra::TVistraOpInfo info;
    info.AppRef = reinterpret_cast<std::uintptr_t>(e);
    list_->Recorder().BeginGroup(&info, flags);
  }

  // Needs at least one point. The first point is visited twice, once with the pen up and once with
  // it down, so a line whose ends coincide still makes strokes of the pen.
  void Polyline(const std::vector<std::pair<int, int>>& pts) {
    Vistra::IDisplayListImp& dl = list_->Recorder();
    dl.PenUp();
    dl.MoveTo(pts[0].first, pts[0].second);
    dl.PenDown();
    for (auto [x, y] : pts) dl.MoveTo(x, y);
    dl.PenUp();
  }

  // Kept apart from the constructor because the ASSERT macros return from the function they stand
  // in, which a constructor does not allow.
  void Record() {
    Vistra::IDisplayListImp& dl = list_->Recorder();
    // The fixed seed repeats the scene on each run with the same standard library. Another library
    // may spread the numbers differently, so the tests compare pictures with each other and not
    // with a stored one.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(-20, kWidth + 20), y(-20, kHeight + 20), step(-70, 70);
    std::uniform_int_distribution<int> colour(0, 0xFFFFFF), pick(0, 99);
    for (int i = 0; i < 700; ++i) {
      const int kind = pick(rng);
      dl.PenColor(std::uint32_t(colour(rng)));
      // About 70 of 100 lines are 0 or 1 wide, 15 are between 3 and 11, and the rest are 33, more
      // than the 32 rows a band has at least. Kind 80, for example, gives 3 + 8 = 11.
      dl.PenWidth(kind < 70 ? kind % 2 : kind < 85 ? 3 + kind % 9 : 33);
      dl.PenStyle(kind % 7 < 5 ? 0 : std::uint32_t(1 + kind % 4));
      // Line entities, every tenth selected: dotted, with its grips.
      Dravio::ICADEntity* e = Entity(Dravio::CAD_ENTITY_LINE, 0);
      const Kartex::T_POINT2D a{double(x(rng)), double(y(rng))};
      const Kartex::T_POINT2D b{a.x + step(rng), a.y + step(rng)};
      e->SetPoint(0, &a);
      e->SetPoint(1, &b);
      Begin(e, i % 10 == 3 ? 1 : 0);
      std::vector<std::pair<int, int>> pts{{int(a.x), int(a.y)}, {int(b.x), int(b.y)}};
      if (kind % 3 == 0)  // a polyline walking on
        for (int k = 0; k < 4; ++k)
          pts.emplace_back(pts.back().first + step(rng) / 2, pts.back().second + step(rng) / 2);
      // A two-point line shrinks to one pixel. For kinds such as 33, which also walked on above,
      // this closes the polyline on its start instead.
      if (kind % 11 == 0) pts.back() = pts.front();  // a lone pixel
      Polyline(pts);
      dl.EndGroup();
    }
    // Texts at three turns and three alignments, some selected.
    Vistra::DLFontDef font{};
    // Copies five letters without a terminator. The zeroed struct supplies it.
    std::copy_n(u"Arial", 5, font.Face);
    for (int i = 0; i < 60; ++i) {
      dl.PenColor(std::uint32_t(colour(rng)));
      font.Height = std::int16_t(-(8 + i % 13));
      font.Flags = std::uint16_t((i % 3) << 5 | (i % 4 == 1 ? Vistra::kFontBold : 0) |
                                 (i % 5 == 2 ? Vistra::kFontItalic | Vistra::kFontUnderline : 0));
      Dravio::ICADEntity* t = Entity(Dravio::CAD_ENTITY_TEXT, 0);
      const Kartex::T_POINT2D a{double(x(rng)), double(y(rng))};
      t->SetPoint(0, &a);
      const int dir = i % 3;
      // The second point sets the direction of the text: level, straight up, or slanting down to
      // the right.
      const Kartex::T_POINT2D b = dir == 0   ? Kartex::T_POINT2D{a.x + 60, a.y}
                                  : dir == 1 ? Kartex::T_POINT2D{a.x, a.y - 60}
                                             : Kartex::T_POINT2D{a.x + 50, a.y + 30};
      t->SetPoint(1, &b);
      Begin(t, i % 7 == 0 ? 1 : 0);
      dl.PenUp();
      dl.MoveTo(int(a.x), int(a.y));
      dl.Text2P(int(b.x), int(b.y), u"Quota 12.50 Wg", &font);
      dl.EndGroup();
    }
    // A solid hatch across two seams.
    std::uint32_t solid = 0;
    ASSERT_EQ(hatches_->FindPatternByName(u"SOLID", &solid), 0);
    dl.PenColor(0x00A0FF);
    dl.PenWidth(0);
    dl.PenStyle(0);
    Begin(Entity(Dravio::CAD_ENTITY_POLYLINE, 0), 0);
    dl.BeginHatch(solid, 0, 1.0, 0.0);
    for (auto [hx, hy] : {std::pair{60, 30}, {190, 70}, {150, 300}, {40, 250}})
      dl.HatchVertex(0, 0, 0, hx, hy);
    ASSERT_EQ(dl.EndHatch(), 0u);
    dl.EndGroup();
    // Control points with their labels near the seams.
    for (int i = 1; i <= 12; ++i) {
      Dravio::ICADEntity* p = Entity(Dravio::CAD_ENTITY_POINT, velumo::kGcpEntityAppId);
      p->SetAppData(0, reinterpret_cast<void*>(std::uintptr_t(i)), 0);
      const Kartex::T_POINT2D c{30.0 * i, 27.5 * i};
      p->SetPoint(0, &c);
      dl.PenColor(0);
      Begin(p, i % 4 == 0 ? 1 : 0);
      Polyline({{int(c.x) - 3, int(c.y)}, {int(c.x) + 4, int(c.y)}});
      Polyline({{int(c.x), int(c.y) - 3}, {int(c.x), int(c.y) + 4}});
      dl.EndGroup();
    }
  }

  // Declared first so that it is destroyed last: the display list was built on this registry and
  // refers to the entities, and must go before both.
  std::unique_ptr<Trattex::IHatchRegistry, ListRelease> hatches_;
  Fondix::StdRef<Dravio::ICADDrawingImp> drawing_ =
      Fondix::StdRef<Dravio::ICADDrawingImp>::Adopt(new Dravio::ICADDrawingImp);
  std::vector<Fondix::StdRef<Dravio::ICADEntity>> entities_;
  std::unique_ptr<IVelumoDisplayList, ListRelease> list_;
};

// Both pictures come from Draw at one fixed size, so the bounds of the first serve for the second.
int DifferentPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

int InkedPixels(const QImage& a) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != qRgb(255, 255, 255);
  return n;
}

TEST(VelumoDisplayListBands, BandsOnThreadsDrawTheSamePixelsAsOneWholeReplay) {
  TBandScene scene;
  DisplayRedrawParms whole;
  DisplayRedrawParms shifted;  // scrolled, with a clip that leaves rows out
  // With these numbers rows 35 to about 270 and columns up to 380 stay inside the clip, so some
  // bands are partly or wholly outside it.
  shifted.Offset = {-13, 21};
  shifted.ClipXMax = kWidth - 40;
  shifted.ClipYMin = 35;
  shifted.ClipYMax = kHeight - 60;
  for (const DisplayRedrawParms& p : {whole, shifted}) {
    const QImage reference = scene.Draw(1, p);
    // Two blank pictures would also be equal. More than a quarter of the 138600 pixels must carry
    // ink before the comparison counts for anything.
    ASSERT_GT(InkedPixels(reference), kWidth * kHeight / 4);
    for (unsigned threads : {2u, 3u, 5u, 8u}) {
      const QImage banded = scene.Draw(threads, p);
      EXPECT_EQ(DifferentPixels(reference, banded), 0) << threads << " threads";
      if (threads == 5 && p.Offset.x == 0)
        banded.save(QStringLiteral(VELUMO_IMAGEWIN_PICTURE_DIR "/display_list_bands.png"));
    }
  }
}

// The smaller of the two limits wins: 100 rows hold three bands of 32 although eight threads are
// offered. Ten rows are less than one such band and still give 1, not 0.
TEST(VelumoDisplayListBands, BandCountFollowsTheThreadsAndTheHeight) {
  EXPECT_EQ(IVelumoDisplayList::BandCount(1000, 1), 1u);
  EXPECT_EQ(IVelumoDisplayList::BandCount(1000, 8), 8u);
  EXPECT_EQ(IVelumoDisplayList::BandCount(100, 8), 3u);  // bands of 32 rows at least
  EXPECT_EQ(IVelumoDisplayList::BandCount(10, 8), 1u);
}

}  // namespace
