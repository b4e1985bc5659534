// A 6000 x 4000 photograph without EXIF data (a 24 mm equivalent tilted up
// 8 degrees and turned 20): the façade's four edges typed with the view at
// a quarter. The lines fix the ratio of height to width within half a per
// cent, but the angle between the axes only within some tenth of a degree:
// the rectify command asks, saying by how much and to place the ends zoomed
// in; Cancel adds nothing.
#include <gtest/gtest.h>

#include <QTest>

#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"

namespace velumo::harness {
namespace {

class OpenAxesSessionTest : public SessionTest {};

TEST_F(OpenAxesSessionTest, AxesLeftOpenByTheClicksAreAsked) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = nullptr;
    const std::uint32_t srcId = OpenBlankPhotograph(s, 6000, 4000, "facade.png", &form);
    ASSERT_NE(form, nullptr);
    VelumoLib::IVelumoSrcImage* image = form->SourceImage();
    auto typeLine = [&](Qt::Key tool, const char* a, const char* b) {
      StartPlumbLine(s, *form, tool, 0.25, {3000, 2000});
      s.Type(QString::fromLatin1(a));
      s.Type(QString::fromLatin1(b));
      form->PaintBox()->setFocus();
      s.Key(Qt::Key_Escape);
    };
    typeLine(Qt::Key_V, "!392.13,878.57", "!300.00,3211.11");
    typeLine(Qt::Key_V, "!4706.78,1234.41", "!4875.18,2806.36");
    typeLine(Qt::Key_H, "!392.13,878.57", "!4706.78,1234.41");
    typeLine(Qt::Key_H, "!300.00,3211.11", "!4875.18,2806.36");
    std::uint32_t lines = 0;
    ASSERT_EQ(image->GetCadentiCount(&lines), 0u);
    ASSERT_EQ(lines, 4u);
    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m5833));
    const TRectifyRun run = RunRectifyCommand(s, srcId, image);
    EXPECT_EQ(run.form, nullptr);
    std::uint32_t count = 0;
    image->GetComputedImageCount(&count);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(s.Boxes().size(), 1) << s.Boxes().join('|').toStdString();
    // The figure, rounded up, is beyond the 0.05 degrees; the ratio is
    // not asked of.
    const QString lead = AxesQuestionLead();
    const qsizetype n = lead.size();
    const QString& box = s.Boxes()[0];
    ASSERT_TRUE(box.startsWith(lead)) << box.toStdString();
    bool read = false;
    const double degrees = box.mid(n).section(QChar(0x00B0), 0, 0).toDouble(&read);
    EXPECT_TRUE(read) << box.toStdString();
    EXPECT_GT(degrees, 0.05);
    EXPECT_TRUE(box.contains(GetMsg(msg::m5826))) << box.toStdString();
    EXPECT_FALSE(box.contains(FormatMsg(msg::m5794, 1.0).left(n)));
  });
}

}  // namespace
}  // namespace velumo::harness
