// The image-information block: its strip height, one block per image, and
// the undo of the block it replaced.
#include <gtest/gtest.h>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_georef_scene.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/undo_root.h"
#include "velumo/imagewin/imginfos_entity.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/vector_types.h"

namespace velumo::harness {
namespace {

constexpr std::uint16_t kImgInfosBlockCmd = 604, kUndoCmd = 201;

TEST(ImgInfosStrip, SixMillimetresAtMostFivePercent) {
  struct Row {
    std::uint32_t height, dpi;
    double strip;
  } const rows[] = {
      {1000, 300, 50.0},              // 5 % is below 6 mm
      {2000, 300, 300 * 6.0 / 25.4},  // 6 mm, about 70.9 pixels
      {700, 72, 72 * 6.0 / 25.4},     // 17 pixels against 35
      {100, 0, 0.0},                  // no resolution, no strip
  };
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(ImgInfosStripHeight(r.height, r.dpi), r.strip) << r.height << "/" << r.dpi;
}

unsigned Blocks(TRectifiedImageForm& w) {
  unsigned n = 0;
  w.Drawing()->GetEntityCountByType(kImgInfosEntity.Type, kImgInfosEntity.AppId, &n);
  return n;
}

std::uint32_t BlockVectors(VelumoLib::IVelumoRectifiedImage* image) {
  VelumoLib::IVelumoVectors* raw = nullptr;
  image->GetVectors(&raw);
  const auto set = Fondix::StdRef<VelumoLib::IVelumoVectors>::Adopt(raw);
  std::uint32_t count = 0, n = 0;
  set->GetCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::IVelumoVector* rawV = nullptr;
    if (set->GetVectorByIndex(i, &rawV) != 0) continue;
    const auto v = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(rawV);
    VelumoLib::VelumoVectorKind k{};
    v->GetKind(&k);
    if (k.Kind == VelumoLib::VVK_IMGINFOS) ++n;
  }
  return n;
}

class ImgInfosBlockSessionTest : public SessionTest {};

TEST_F(ImgInfosBlockSessionTest, MadeTwiceLeavesOneAndUndoBringsTheOldOneBack) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_EQ(scene.image->SetRotoTrans(TurnedFiveUnitGeoref().get()), 0u);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    ASSERT_TRUE(s.Command(kImgInfosBlockCmd));
    EXPECT_EQ(Blocks(*w), 1u);
    EXPECT_EQ(BlockVectors(scene.image.get()), 1u);
    EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 0u) << "a new block is no step";
    ASSERT_TRUE(s.Command(kImgInfosBlockCmd));
    EXPECT_EQ(Blocks(*w), 1u);
    EXPECT_EQ(BlockVectors(scene.image.get()), 1u);
    EXPECT_EQ(AppUndoStack->StepCount(w->DocKey(), false), 1u) << "the old one's deletion";
    ASSERT_TRUE(s.Command(kUndoCmd));
    EXPECT_EQ(Blocks(*w), 2u);
    EXPECT_EQ(BlockVectors(scene.image.get()), 2u);
  });
}

// The strip lies along the top edge of the image: the rows it covers
// change, those along the bottom edge do not.
TEST_F(ImgInfosBlockSessionTest, TheStripLiesAlongTheTopEdge) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    ASSERT_EQ(scene.image->SetRotoTrans(TurnedFiveUnitGeoref().get()), 0u);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    // 6 mm at 300 dpi are 70.9 pixels, 5 % of 700 are 35: 35 rows.
    ASSERT_EQ(w->Image()->SetResolutionY(300), 0);
    s.SetView(*w, 0.3, {kRectW / 2.0, kRectH / 2.0});
    auto picture = [w] {
      return w->PaintBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = picture();
    ASSERT_TRUE(before.rect().contains(s.ClientOf({0, 0})));
    ASSERT_TRUE(before.rect().contains(s.ClientOf({kRectW, kRectH})));
    ASSERT_TRUE(s.Command(kImgInfosBlockCmd));
    s.Settle();
    const QImage after = picture();
    // Changed pixels in a band of rows, drawing y from `low` to `high`,
    // away from the image's left and right edges.
    auto changed = [&](double low, double high) {
      const QPoint a = s.ClientOf({100, high}), b = s.ClientOf({kRectW - 100.0, low});
      int n = 0;
      for (int y = a.y(); y <= b.y(); ++y)
        for (int x = a.x(); x <= b.x(); ++x) n += before.pixel(x, y) != after.pixel(x, y);
      return n;
    };
    const int band = (s.ClientOf({0, kRectH - 31.0}).y() - s.ClientOf({0, kRectH - 3.0}).y() + 1) *
                     (s.ClientOf({kRectW - 100.0, 0}).x() - s.ClientOf({100, 0}).x() + 1);
    EXPECT_GT(changed(kRectH - 31.0, kRectH - 3.0), band / 2) << "the top rows";
    EXPECT_EQ(changed(3, 31), 0) << "the bottom rows";
    EXPECT_EQ(changed(45, kRectH - 45.0), 0) << "the rows below the strip";
  });
}

// Without a georeference the block offers the georeferencing with its own
// three lines, not the drawing tools' four.
TEST_F(ImgInfosBlockSessionTest, WithoutGeoreferenceOffersItWithTheBlocksOwnMessage) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    TRectifiedImageForm* w = Open(s, scene);
    ASSERT_NE(w, nullptr);
    s.Target(w);
    s.ExpectBox(TMsgAnswer::kCancel);
    ASSERT_TRUE(s.Command(kImgInfosBlockCmd));
    ASSERT_EQ(s.Boxes().size(), 1);
    EXPECT_EQ(s.Boxes().back(),
              GetMsg(msg::m5349) + "\n" + GetMsg(msg::m5350) + "\n" + GetMsg(msg::m5351));
    EXPECT_FALSE(s.Boxes().back().contains(GetMsg(msg::m5330)));
    EXPECT_EQ(Blocks(*w), 0u);
    EXPECT_EQ(BlockVectors(scene.image.get()), 0u);
  });
}

}  // namespace
}  // namespace velumo::harness
