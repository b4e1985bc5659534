// The main road through the real program: a tilted façade photograph with
// its plumb lines, the rectify command of its window, the set-up dialog and
// the wait dialog, and the result opened in the rectified-image window,
// whose picture is written for a person to look at.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/imarex/raster_image.h"
#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/seams.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness {
namespace {

class RectifyRoadTest : public SessionTest {};

TEST_F(RectifyRoadTest, RectifyOpensTheResultInTheRectifiedWindow) {
  RunSession([](TSession& s) {
    VelumoTest::TSceneParams params;
    params.camera.focalDist = 0.043;
    params.camera.omega = 0.21;
    params.camera.phi = -0.27;
    params.camera.kappa = 0.08;
    const VelumoTest::CSyntheticScene scene(params);
    const auto photo = s.WorkFolder() / "facade.bmp";
    {
      Imarex::IImageFileWriter* raw = nullptr;
      ASSERT_EQ(ImgIOExpert->CreateImageWriter(&raw), 0);
      const auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(raw);
      ASSERT_EQ(writer->Write(2, photo.u16string().c_str(), scene.RenderPhoto().get()), 0);
    }
    const std::uint32_t srcId = s.NewProjectWithImage(photo);
    TSourceImageForm* source = s.OpenSourceFromTree(srcId);
    ASSERT_NE(source, nullptr);
    VelumoLib::IVelumoSrcImage* image = source->SourceImage();
    // The model keeps drawing points; the scene gives raster positions.
    const double rows = params.height;
    const Kartex::T_POINT2D axis = VelumoLib::RasterToDrawing(scene.OpticalAxis(), rows);
    image->SetOpticalAxis(&axis);
    for (const auto& l : scene.PlumbLines()) {
      VelumoLib::VelumoSrcCadente c{};
      c.Size = sizeof c;
      c.P1 = VelumoLib::RasterToDrawing(l.start, rows);
      c.P2 = VelumoLib::RasterToDrawing(l.end, rows);
      c.Angle = l.refAngle;
      c.Length = std::hypot(l.facadeEnd.x - l.facadeStart.x, l.facadeEnd.y - l.facadeStart.y);
      c.Weight = 1.0;
      image->NewCadenteCode(u"PL", c.Code);
      std::uint32_t index = 0;
      ASSERT_EQ(image->AddCadente(&c, &index), 0u);
    }
    // The set-up dialog is accepted; the wait dialog runs its own loop.
    // The lines at the fit zoom leave the angle between the axes open: OK.
    s.ExpectBox(TMsgAnswer::kOk, AxesQuestionLead());
    const TRectifyRun run = RunRectifyCommand(s, srcId, image);
    const QStringList& shown = run.shown;
    ASSERT_GE(shown.size(), 2) << shown.join('|').toStdString();
    std::uint32_t count = 0;
    image->GetComputedImageCount(&count);
    ASSERT_EQ(count, 1u) << s.Boxes().join('|').toStdString();
    auto* form = run.form;
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(TFenzoMainForm::Instance()->ActiveFenzoChild(), form)
        << "active is the source window: "
        << (TFenzoMainForm::Instance()->ActiveFenzoChild() == source);
    ASSERT_NE(form->Image(), nullptr);
    double focal = 0;
    form->RectifiedImage()->GetFocalDist(&focal);
    EXPECT_NEAR(focal, params.camera.focalDist, 1e-3);
    s.Settle();
    const QImage shot = form->grab().toImage();
    EXPECT_TRUE(
        shot.save(QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("rectified_window_facade.png")));
    // The façade's light wall comes out upright: its left edge stands in one
    // column and its top edge on one row, within a pixel or two.
    auto wall = [&shot](int x, int y) {
      const QRgb p = shot.pixel(x, y);
      return qRed(p) > 170 && qGreen(p) > 150 && qBlue(p) > 110 && qRed(p) > qBlue(p) + 25;
    };
    std::vector<int> lefts, tops;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (wall(x, y)) {
          lefts.push_back(x);
          break;
        }
    for (int x = 0; x < shot.width(); ++x)
      for (int y = 0; y < shot.height(); ++y)
        if (wall(x, y)) {
          tops.push_back(y);
          break;
        }
    ASSERT_GT(lefts.size(), 20u);
    ASSERT_GT(tops.size(), 20u);
    // The outer rows and columns meet the corners' antialiasing.
    auto spread = [](std::vector<int> v) {
      std::sort(v.begin(), v.end());
      const std::size_t cut = v.size() / 10;
      return v[v.size() - 1 - cut] - v[cut];
    };
    EXPECT_LE(spread(lefts), 2);
    EXPECT_LE(spread(tops), 2);
  });
}

}  // namespace
}  // namespace velumo::harness
