// Plumb lines typed on the command line of a photograph (6000 x 4000 at 72
// dpi) of a façade taken with a 24 mm equivalent turned 25 degrees and
// tilted up half a degree: their ends, read at the window's fit zoom (a
// screen pixel some four of the photograph's), leave the ratio of height to
// width open by per cents, and the rectify command asks, saying by how
// much; the same ends typed with the photograph shown at four times its
// size are good to a tenth of a pixel and fix it, and nothing is asked.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "platform/pixara/zoomer.h"
#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/scroll_paint_box.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness {
namespace {

class ClickedEndsSessionTest : public SessionTest {};

// "!x,y" of a façade point, drawing points of the photograph (y up).
QString Typed(const VelumoTest::CSyntheticScene& scene, Kartex::T_POINT2D facade) {
  const Kartex::T_POINT2D p = VelumoLib::RasterToDrawing(scene.FacadeToIdealPixel(facade), 4000);
  return QStringLiteral("!%1,%2").arg(p.x, 0, 'f', 4).arg(p.y, 0, 'f', 4);
}

TEST_F(ClickedEndsSessionTest, EndsReadAtTheFitZoomAskAndReadCloseDoNot) {
  RunSession([](TSession& s) {
    const VelumoTest::CSyntheticScene scene(VelumoTest::FacadeShot(24, 0.5, 25));
    const double w = scene.Params().facadeWidth, h = scene.Params().facadeHeight;
    TSourceImageForm* form = nullptr;
    const std::uint32_t srcId = OpenBlankPhotograph(s, 6000, 4000, "facade.png", &form);
    ASSERT_NE(form, nullptr);
    VelumoLib::IVelumoSrcImage* image = form->SourceImage();
    auto typeLines = [&](Qt::Key key, std::initializer_list<QString> points) {
      form->PaintBox()->setFocus();
      QTest::keyClick(form->PaintBox(), key, Qt::ControlModifier | Qt::AltModifier);
      s.Settle();
      for (const QString& p : points) s.Type(p);
      s.Key(Qt::Key_Escape);
    };
    auto typeEdges = [&] {
      typeLines(Qt::Key_V, {Typed(scene, {0, 0}), Typed(scene, {0, h}), Typed(scene, {w, 0}),
                            Typed(scene, {w, h})});
      typeLines(Qt::Key_H, {Typed(scene, {0, 0}), Typed(scene, {w, 0}), Typed(scene, {0, h}),
                            Typed(scene, {w, h})});
    };
    EXPECT_LT(form->Zoomer()->GetZoom(), 0.3);
    typeEdges();
    std::uint32_t lines = 0;
    ASSERT_EQ(image->GetCadentiCount(&lines), 0u);
    ASSERT_EQ(lines, 4u);
    s.ExpectBox(TMsgAnswer::kCancel, GetMsg(msg::m5797));
    TRectifyRun run = RunRectifyCommand(s, srcId, image);
    EXPECT_EQ(run.form, nullptr);
    ASSERT_EQ(s.Boxes().size(), 1);

    // Shown four times larger, the same ends typed again.
    for (std::uint32_t i = 0; i < lines; ++i) ASSERT_EQ(image->DeleteCadente(0), 0u);
    form->PaintBox()->setFocus();
    for (int i = 0; i < 30 && form->Zoomer()->GetZoom() < 4.0; ++i)
      s.Key(Qt::Key_Plus, Qt::KeypadModifier, QStringLiteral("+"));
    ASSERT_GE(form->Zoomer()->GetZoom(), 3.4);
    typeEdges();
    ASSERT_EQ(image->GetCadentiCount(&lines), 0u);
    ASSERT_EQ(lines, 4u);
    run = RunRectifyCommand(s, srcId, image);
    EXPECT_NE(run.form, nullptr);
    EXPECT_EQ(s.Boxes().size(), 1) << s.Boxes().join('|').toStdString();
  });
}

}  // namespace
}  // namespace velumo::harness
