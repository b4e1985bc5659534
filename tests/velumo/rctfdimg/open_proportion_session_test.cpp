// Plumb lines typed on the command line of a level camera's photograph
// (6000 x 4000 at 72 dpi, 24 mm equivalent): its verticals are parallel and
// leave the ratio of height to width open, so the rectify command asks
// before its result is accepted; Cancel adds nothing.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"

namespace velumo::harness {
namespace {

class OpenProportionSessionTest : public SessionTest {};

TEST_F(OpenProportionSessionTest, TypedPlumbLinesOfALevelCameraAskBeforeTheResult) {
  RunSession([](TSession& s) {
    QImage photo(6000, 4000, QImage::Format_Grayscale8);
    photo.fill(200);
    photo.setDotsPerMeterX(2835);  // 72 dpi
    photo.setDotsPerMeterY(2835);
    const auto file = s.WorkFolder() / "level.png";
    ASSERT_TRUE(photo.save(QString::fromStdString(file.string())));
    photo = QImage();
    const std::uint32_t srcId = s.NewProjectWithImage(file);
    TSourceImageForm* form = s.OpenSourceFromTree(srcId);
    ASSERT_NE(form, nullptr);
    VelumoLib::IVelumoSrcImage* image = form->SourceImage();
    auto typeLines = [&](Qt::Key key, std::initializer_list<const char*> points) {
      form->PaintBox()->setFocus();
      QTest::keyClick(form->PaintBox(), key, Qt::ControlModifier | Qt::AltModifier);
      s.Settle();
      for (const char* p : points) s.Type(QString::fromLatin1(p));
      s.Key(Qt::Key_Escape);
    };
    typeLines(Qt::Key_V,
              {"!1628.08,1867.99", "!1628.08,2976.90", "!5271.54,1781.42", "!5271.54,3617.49"});
    typeLines(Qt::Key_H,
              {"!1655.72,1867.33", "!5196.75,1783.20", "!1655.72,2981.76", "!5196.75,3604.34"});
    std::uint32_t lines = 0;
    ASSERT_EQ(image->GetCadentiCount(&lines), 0u);
    ASSERT_EQ(lines, 4u);
    s.ExpectBox(TMsgAnswer::kCancel, FormatMsg(msg::m5796, Text(QStringLiteral("level.png"))) +
                                         QStringLiteral("\n\n") + GetMsg(msg::m5797));
    const TRectifyRun run = RunRectifyCommand(s, srcId, image);
    EXPECT_EQ(run.form, nullptr);
    std::uint32_t count = 0;
    image->GetComputedImageCount(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(s.Boxes().size(), 1);
  });
}

}  // namespace
}  // namespace velumo::harness
