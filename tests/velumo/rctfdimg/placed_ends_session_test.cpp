// A 12 x 9 m façade on a 4000 x 3000 photograph without EXIF data (a
// 50 mm equivalent turned 20 degrees and tilted up 1): each plumb line's
// first end typed with the whole photograph in a usual window, then the view
// zoomed in sixteen steps of the numeric pad, its second end typed exact.
// The first ends are as good as the fit zoom lets them be, whatever the
// zoom when the line ends: the ratio of height to width they leave is open
// beyond half a per cent, and the rectify command asks.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/pixara/zoomer.h"
#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"

namespace velumo::harness {
namespace {

class PlacedEndsSessionTest : public SessionTest {};

constexpr int kZoomSteps = 16;
// The zoom that fits the photograph in a window on a usual screen: a
// screen pixel some four of the photograph's.
constexpr double kFitZoom = 0.245;

struct TTypedLine {
  Qt::Key tool;  // Ctrl+Alt+V vertical, Ctrl+Alt+H horizontal
  const char* first;
  const char* second;
};

// The first ends where a user reads them at the fit zoom, the second ends
// exact.
constexpr TTypedLine kLines[] = {
    {Qt::Key_V, "!736.63,485.55", "!744.14,2494.21"},
    {Qt::Key_V, "!3501.27,311.88", "!3491.86,2700.00"},
    {Qt::Key_H, "!736.10,483.28", "!3502.67,310.40"},
    {Qt::Key_H, "!746.99,2494.45", "!3491.86,2700.00"},
};

TEST_F(PlacedEndsSessionTest, EndsTypedAtTheFitZoomKeepItsPrecisionAndTheRatioIsAsked) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = nullptr;
    const std::uint32_t srcId = OpenBlankPhotograph(s, 4000, 3000, "facade.png", &form);
    ASSERT_NE(form, nullptr);
    VelumoLib::IVelumoSrcImage* image = form->SourceImage();
    for (const TTypedLine& line : kLines) {
      SCOPED_TRACE(line.first);
      StartPlumbLine(s, *form, line.tool, kFitZoom, {2000, 1500});
      s.Type(QString::fromLatin1(line.first));
      form->PaintBox()->setFocus();
      for (int i = 0; i < kZoomSteps; ++i)
        s.Key(Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
      EXPECT_NEAR(form->Zoomer()->GetZoom(), 4.52, 0.05);
      s.Type(QString::fromLatin1(line.second));
      form->PaintBox()->setFocus();
      s.Key(Qt::Key_Escape);
    }
    std::uint32_t lines = 0;
    ASSERT_EQ(image->GetCadentiCount(&lines), 0u);
    ASSERT_EQ(lines, 4u);
    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m5797));
    const TRectifyRun run = RunRectifyCommand(s, srcId, image);
    EXPECT_EQ(run.form, nullptr);
    EXPECT_EQ(s.Boxes().size(), 1) << s.Boxes().join('|').toStdString();
  });
}

}  // namespace
}  // namespace velumo::harness
