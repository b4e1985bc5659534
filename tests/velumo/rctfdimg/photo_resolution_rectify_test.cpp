// Rectified results must not depend on whether the photograph's file names
// a resolution. A virtual pinhole camera photographs a 24 x 10 m façade;
// the picture is written as a JPEG without a resolution (density unit 0)
// and at 72 dpi, opened in the program, given eight exact control points,
// rectified by the analytic method and georeferenced from the points in
// the rectified window: every point must lie within millimetres of where
// the georeference puts its metres.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "facade_photo.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/project/project_form.h"
#include "velumo/rctfdimg/georef_err_table_dlg.h"
#include "velumo/rctfdimg/georef_wizard_dlg.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_orientation.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr std::uint16_t kCmdGeoRef = 905;
constexpr std::uint32_t kWidth = 2500, kHeight = 1750;

// The camera's focal length in pixels; the façade fills about 60 % of the
// picture's width at either.
VelumoTest::TSceneParams Facade(double focalPixels) {
  VelumoTest::TSceneParams p;
  p.width = kWidth;
  p.height = kHeight;
  p.supersampling = 1;
  p.camera.dpi = 72;
  p.camera.focalDist = focalPixels * 0.0254 / p.camera.dpi;
  p.camera.omega = 0.12;
  p.camera.phi = -0.22;
  p.camera.kappa = 0.03;
  p.distance = focalPixels * 24.0 / (0.6 * kWidth);
  p.facadeWidth = 24.0;
  p.facadeHeight = 10.0;
  p.windowColumns = 6;
  p.windowRows = 2;
  p.windowWidth = 1.6;
  p.windowHeight = 2.2;
  return p;
}

// The wizard's computation by points on the active rectified window.
void GeoreferenceByPoints(TSession& s, std::size_t points) {
  s.Answer<TGeoRefWizardDlg>([points](TGeoRefWizardDlg& w) {
    w.Main_Kind_PtAbs()->setChecked(true);
    w.NextBtn()->click();
    ASSERT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBYPT_INTRO);
    w.NextBtn()->click();
    ASSERT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBTPT_RESOK);
    EXPECT_EQ(w.Label("GeoRefByPt_NPtsUsed")->text().trimmed(), QString::number(points));
    w.NextBtn()->click();
  });
  s.Command(kCmdGeoRef);
  s.Settle();
}

class PhotoResolutionRectifyTest : public SessionTest {};

TEST_F(PhotoResolutionRectifyTest, ExactControlPointsComeOutExactWithOrWithoutAResolution) {
  const struct {
    const char* name;
    std::uint32_t dpi;  // written into the file; 0 names none
    double focalPixels;
  } rows[] = {
      {"no resolution, normal lens", 0, 2000},
      {"no resolution, long lens", 0, 3500},
      {"72 dpi, normal lens", 72, 2000},
      {"72 dpi, long lens", 72, 3500},
  };
  const TRectificationSetup before = RectificationSetupDlgLP;
  RectificationSetupDlgLP.method = 1;
  RunSession([&rows](TSession& s) {
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      const VelumoTest::CSyntheticScene scene(Facade(r.focalPixels));
      const auto photo = s.WorkFolder() / (std::string("facade_") + std::to_string(r.dpi) + "_" +
                                           std::to_string(int(r.focalPixels)) + ".jpg");
      {
        const auto raster = scene.RenderPhoto();
        raster->SetResolutionX(r.dpi);
        raster->SetResolutionY(r.dpi);
        WriteJpegPhoto(raster.get(), photo);
      }
      const std::uint32_t srcId = AddPicture(s, photo);
      TSourceImageForm* source = s.OpenSourceFromTree(srcId);
      ASSERT_NE(source, nullptr);
      std::uint32_t fileDpi = 99;
      ASSERT_NE(source->Image(), nullptr);
      source->Image()->GetResolutionX(&fileDpi);
      EXPECT_EQ(fileDpi, r.dpi) << "as the file names it";
      VelumoLib::IVelumoSrcImage* image = source->SourceImage();
      const T_POINT2D axis = VelumoLib::RasterToDrawing(scene.OpticalAxis(), kHeight);
      image->SetOpticalAxis(&axis);
      const std::vector<T_POINT2D> facade = FacadeControlPoints(scene);
      AddFacadeControlPoints(image, scene, facade, kHeight);

      const TRectifyRun run = RunRectifyCommand(s, srcId, image);
      ASSERT_NE(run.form, nullptr) << s.Boxes().join('|').toStdString();
      GeoreferenceByPoints(s, facade.size());
      ASSERT_NE(run.form->RotoTrans(), nullptr);
      const TGeoRefResiduals res =
          ComputeGeoRefResiduals(run.form->RectifiedImage(), run.form->RotoTrans());
      ASSERT_EQ(res.rows.size(), facade.size());
      for (const TGeoRefResidualRow& row : res.rows)
        EXPECT_LT(std::hypot(row.direct.x, row.direct.y), 0.003) << row.code.toStdString();
    }
  });
  RectificationSetupDlgLP = before;
}

}  // namespace
}  // namespace velumo::harness
