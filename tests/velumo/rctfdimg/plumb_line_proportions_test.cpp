// A rectified image is true to the façade's proportions whatever lengths
// its plumb lines carry. A virtual pinhole camera photographs a 24 x 10 m
// façade 25 degrees off square; the picture is a JPEG without a
// resolution. Four vertical and three horizontal plumb lines lie on true
// edges, with no length, one horizontal length, one vertical length or
// both; the façade's corners ride along as control points. The analytic
// method, from the control points, must come out the same. In the
// rectified image a metre is as many pixels across as up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "facade_photo.h"
#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_orientation.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr std::uint8_t kLineNoLength = 2;
constexpr std::uint32_t kWidth = 2400, kHeight = 1600;
constexpr double kFacadeWidth = 24.0, kFacadeHeight = 10.0;

// A 34 mm lens on a 36 mm frame, the camera turned 25 degrees and tilted 9.
VelumoTest::CSyntheticScene Facade() {
  VelumoTest::TSceneParams p;
  p.width = kWidth;
  p.height = kHeight;
  p.supersampling = 1;
  const double focalPixels = 34.14 / 36.0 * kWidth;
  p.camera.dpi = 96;
  p.camera.focalDist = focalPixels * 0.0254 / p.camera.dpi;
  p.camera.omega = -0.155;
  p.camera.phi = -0.432;
  p.camera.kappa = 0.0;
  p.distance = focalPixels * kFacadeWidth / (0.6 * kWidth);
  p.facadeWidth = kFacadeWidth;
  p.facadeHeight = kFacadeHeight;
  p.windowColumns = 6;
  p.windowRows = 2;
  p.windowWidth = 1.6;
  p.windowHeight = 2.2;
  return VelumoTest::CSyntheticScene(p);
}

struct TLine {
  T_POINT2D a, b;  // façade metres
  bool vertical;
};

// The façade's sides and two window sides; its bottom, its top and the top
// of the upper windows.
std::vector<TLine> PlumbLines(const VelumoTest::CSyntheticScene& scene) {
  const auto& windows = scene.Windows();
  const auto& first = windows.front();
  const auto& last = windows.back();
  const T_POINT2D bl{0, 0}, br{kFacadeWidth, 0}, tr{kFacadeWidth, kFacadeHeight},
      tl{0, kFacadeHeight};
  return {{bl, tl, true},
          {br, tr, true},
          {first.corners[3], first.corners[0], true},
          {last.corners[2], last.corners[1], true},
          {bl, br, false},
          {tl, tr, false},
          {last.corners[0], last.corners[1], false}};
}

// Pixels per metre across and up the façade, from where the rectification
// put its corners (bottom-left, bottom-right, top-right, top-left first).
struct TPixelsPerMetre {
  double across = 0.0, up = 0.0;
};

TPixelsPerMetre MeasureFacade(VelumoLib::IVelumoRectifiedImage* rectified) {
  std::uint32_t count = 0;
  EXPECT_EQ(rectified->GetGCPointCount(&count), 0u);
  std::vector<T_POINT2D> at;
  for (std::uint32_t i = 0; i < count && i < 4; ++i) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    EXPECT_EQ(rectified->GetGCPoint(i, &p), 0u);
    at.push_back(p.ImagePt);
  }
  if (at.size() < 4) {
    ADD_FAILURE() << "the façade's corners were not carried over";
    return {};
  }
  const auto span = [](T_POINT2D a, T_POINT2D b) { return std::hypot(b.x - a.x, b.y - a.y); };
  return {(span(at[0], at[1]) + span(at[3], at[2])) / (2 * kFacadeWidth),
          (span(at[0], at[3]) + span(at[1], at[2])) / (2 * kFacadeHeight)};
}

class PlumbLineProportionsTest : public SessionTest {};

TEST_F(PlumbLineProportionsTest, PixelsAreSquareOnTheFacadeWithAnyLengths) {
  const struct {
    const char* name;
    std::uint32_t method;  // 0 plumb lines, 1 control points
    bool horizontalLength, verticalLength;
  } rows[] = {
      {"plumb lines, no length", 0, false, false},
      {"plumb lines, one horizontal length", 0, true, false},
      {"plumb lines, one vertical length", 0, false, true},
      {"plumb lines, a horizontal and a vertical length", 0, true, true},
      {"analytic, from the control points", 1, false, false},
  };
  const TRectificationSetup before = RectificationSetupDlgLP;
  RectificationSetupDlgLP.focalOption = 0;
  RunSession([&rows](TSession& s) {
    const VelumoTest::CSyntheticScene scene = Facade();
    const auto photo = s.WorkFolder() / "facade.jpg";
    {
      // Density unit 0: the file names no resolution.
      const auto raster = scene.RenderPhoto();
      raster->SetResolutionX(0);
      raster->SetResolutionY(0);
      WriteJpegPhoto(raster.get(), photo);
    }
    int n = 0;
    for (const auto& r : rows) {
      SCOPED_TRACE(r.name);
      RectificationSetupDlgLP.method = r.method;
      const auto copy = s.WorkFolder() / ("facade_" + std::to_string(n++) + ".jpg");
      std::filesystem::copy_file(photo, copy);
      const std::uint32_t srcId = AddPicture(s, copy);
      TSourceImageForm* source = s.OpenSourceFromTree(srcId);
      ASSERT_NE(source, nullptr);
      VelumoLib::IVelumoSrcImage* image = source->SourceImage();
      const T_POINT2D axis = VelumoLib::RasterToDrawing(scene.OpticalAxis(), kHeight);
      image->SetOpticalAxis(&axis);
      const auto drawn = [&scene](T_POINT2D f) {
        return VelumoLib::RasterToDrawing(scene.FacadeToPixel(f), kHeight);
      };
      bool horizontalGiven = false, verticalGiven = false;
      for (const TLine& l : PlumbLines(scene)) {
        bool& given = l.vertical ? verticalGiven : horizontalGiven;
        const bool wanted = l.vertical ? r.verticalLength : r.horizontalLength;
        const double length = std::hypot(l.b.x - l.a.x, l.b.y - l.a.y);
        AddPlumbLine(image, drawn(l.a), drawn(l.b), l.vertical, length,
                     wanted && !given ? 0 : kLineNoLength);
        given = given || wanted;
      }
      AddFacadeControlPoints(image, scene, FacadeControlPoints(scene), kHeight);

      // Lines placed at the window's fit zoom on a photograph of 2,400
      // pixels leave the ratio to their clicks, by some per cents: the user
      // is asked unless lengths both ways or the control points fix it (OK).
      // Lengths both ways leave the angle between the axes, which is asked
      // of alone (OK).
      if (r.method == 0 && !(r.horizontalLength && r.verticalLength)) {
        const QString open = FormatMsg(msg::m5794, 1.0);
        s.ExpectBox(TMsgAnswer::kOk, open.left(open.indexOf(QLatin1Char('1'))));
      } else if (r.method == 0) {
        s.ExpectBox(TMsgAnswer::kOk, AxesQuestionLead());
      }
      const TRectifyRun run = RunRectifyCommand(s, srcId, image);
      ASSERT_NE(run.form, nullptr) << s.Boxes().join('|').toStdString();
      const TPixelsPerMetre m = MeasureFacade(run.form->RectifiedImage());
      ASSERT_GT(m.across, 0.0);
      EXPECT_NEAR(m.up / m.across, 1.0, 0.002) << m.across << " px/m across, " << m.up << " up";
      // A size of the order of the photograph's.
      std::uint32_t w = 0, h = 0;
      ASSERT_NE(run.form->Image(), nullptr);
      run.form->Image()->GetSize(&w, &h);
      EXPECT_GT(double(w) * h, 0.5 * kWidth * kHeight);
      EXPECT_LT(double(w) * h, 2.0 * kWidth * kHeight);
    }
  });
  RectificationSetupDlgLP = before;
}

}  // namespace
}  // namespace velumo::harness
