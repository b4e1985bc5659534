// The data tab models on a source image without any window: rows, cell
// texts and alignments read from the record on demand.
#include "velumo/shell/data_tab_models.h"

#include <gtest/gtest.h>

#include <memory>

#include "main_window_fixture.h"
#include "velumo/foundation/messages.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {
namespace {

class DataTabModelsTest : public testing::MainWindowTest {};

TEST_F(DataTabModelsTest, SourceImagePointsAndNoMeasures) {
  RunProgram([](TMainForm&) {
    auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
        new VelumoLib::IVelumoProjectImp(nullptr));
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    info.Width = 800;
    info.Height = 600;
    std::uint32_t id = 0;
    ASSERT_EQ(project->AddSourceImage(&info, &id), 0u);
    VelumoLib::IVelumoSrcImage* raw = nullptr;
    ASSERT_EQ(project->GetSourceImageByID(id, &raw), 0u);
    const auto image = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    VelumoLib::VelumoSrcGCPoint p{};
    p.Size = sizeof p;
    p.ID = VelumoLib::kNoID;
    std::char_traits<char16_t>::copy(p.Code, u"A4", 3);
    p.X = 1.5, p.Y = -2.25, p.Z = 7;
    // Known by its coordinates only, not placed on the photograph.
    p.Flags = 0x4;
    ASSERT_EQ(image->AddGCPoint(&p, nullptr), 0u);

    auto record = std::make_unique<ObjPropsRecord>();
    record->SrcImage = image.get();
    auto source = [&record](ObjPropsRecord& r) {
      r = *record;
      return true;
    };
    TPointsTabModel points(source);
    TMeasuresTabModel measures(source);
    points.Sync();
    measures.Sync();
    ASSERT_EQ(points.rowCount(), 1);
    EXPECT_EQ(measures.rowCount(), 0) << "a source window has no measures here";
    const struct {
      int column;
      const char* text;
      Qt::Alignment align;
    } cells[] = {
        {0, "1", Qt::AlignCenter},
        {1, "A4", Qt::AlignCenter},
        {2, "1.5000", Qt::AlignLeft | Qt::AlignVCenter},
        {3, "-2.2500", Qt::AlignLeft | Qt::AlignVCenter},
        // Z is left-aligned for a source image, centred for a rectified one.
        {4, "7.0000", Qt::AlignLeft | Qt::AlignVCenter},
        {5, "?", Qt::AlignLeft | Qt::AlignVCenter},
        {6, "?", Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (const auto& c : cells) {
      const QModelIndex index = points.index(0, c.column);
      EXPECT_EQ(points.data(index, Qt::DisplayRole).toString(), c.text) << c.column;
      EXPECT_EQ(points.data(index, Qt::TextAlignmentRole).value<Qt::Alignment>(), c.align)
          << c.column;
    }
    EXPECT_EQ(points.data(points.index(0, 7), Qt::DisplayRole).toString(), GetMsg(msg::m509));
    EXPECT_EQ(points.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), GetMsg(msg::m1490));
    // Without a window nothing is painted and nothing counted.
    record = std::make_unique<ObjPropsRecord>();
    points.Sync();
    EXPECT_EQ(points.rowCount(), 0);
  });
}

}  // namespace
}  // namespace velumo
