// Plumb lines typed zoomed in on the true edges of a 12 x 9 m façade
// (4,000 x 3,000, a 50 mm equivalent turned 20 degrees and tilted up 1, no
// EXIF), with a further vertical along a pilaster whose top is 15 px off
// plumb: the lines disagree beyond the precision of their ends, the result
// is well out of proportion, and the rectify command says so before it is
// accepted; with one more exact vertical, it names the pilaster's line.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rectify_command.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumo/foundation/edit_dlg_parts.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

constexpr std::uint32_t kWidth = 4000, kHeight = 3000;
constexpr double kFacadeWidth = 12.0, kFacadeHeight = 9.0;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
// Keypad + sixteen times from the fit.
constexpr double kCloseZoom = 4.52;

// The shot, at a distance that fills nine tenths of the frame.
VelumoTest::CSyntheticScene Facade() {
  VelumoTest::TSceneParams p;
  p.width = kWidth;
  p.height = kHeight;
  p.supersampling = 1;
  p.camera.dpi = 96;
  const double focalPixels = 50.0 / std::hypot(36.0, 24.0) * std::hypot(kWidth, kHeight);
  p.camera.focalDist = focalPixels * 0.0254 / p.camera.dpi;
  p.camera.omega = 1.0 * kDegree;
  p.camera.phi = 20.0 * kDegree;
  p.facadeWidth = kFacadeWidth;
  p.facadeHeight = kFacadeHeight;
  p.distance = 30.0;
  for (int i = 0; i < 30; ++i) {
    const VelumoTest::CSyntheticScene scene(p);
    double reach = 0.0;
    for (const T_POINT2D c : scene.FacadeCorners()) {
      const T_POINT2D px = scene.FacadeToIdealPixel(c);
      reach = std::max({reach, std::abs(px.x - 0.5 * (kWidth - 1)) / (0.45 * kWidth),
                        std::abs(px.y - 0.5 * (kHeight - 1)) / (0.45 * kHeight)});
    }
    p.distance *= reach;
  }
  return VelumoTest::CSyntheticScene(p);
}

struct TTypedLine {
  T_POINT2D a, b;  // façade metres
  double topOff;   // pixels the top end lies right of the edge
};

QString Typed(T_POINT2D p) {
  return QStringLiteral("!%1,%2").arg(p.x, 0, 'f', 3).arg(p.y, 0, 'f', 3);
}

class PlumbLineDisagreementTest : public SessionTest {
 protected:
  // A blank photograph of the shot's size (the lines alone matter), its
  // optical axis the shot's.
  static TSourceImageForm* OpenShot(TSession& s, const VelumoTest::CSyntheticScene& scene,
                                    std::uint32_t* srcId) {
    QImage photo(kWidth, kHeight, QImage::Format_RGB888);
    photo.fill(Qt::gray);
    const auto file = s.WorkFolder() / "facade.png";
    EXPECT_TRUE(photo.save(QString::fromStdString(file.string())));
    *srcId = s.NewProjectWithImage(file);
    TSourceImageForm* form = s.OpenSourceFromTree(*srcId);
    if (!form) return nullptr;
    const T_POINT2D axis = VelumoLib::RasterToDrawing(scene.OpticalAxis(), kHeight);
    form->SourceImage()->SetOpticalAxis(&axis);
    return form;
  }

  // The lines typed with the window zoomed in: verticals with their tool,
  // then horizontals with theirs.
  static void TypeLines(TSession& s, TSourceImageForm& form,
                        const VelumoTest::CSyntheticScene& scene,
                        const std::vector<TTypedLine>& verticals,
                        const std::vector<TTypedLine>& horizontals) {
    const auto drawn = [&scene](T_POINT2D f, double off) {
      T_POINT2D px = scene.FacadeToPixel(f);
      px.x += off;
      return VelumoLib::RasterToDrawing(px, kHeight);
    };
    s.SetView(form, kCloseZoom, VelumoLib::RasterToDrawing({kWidth / 2.0, kHeight / 2.0}, kHeight));
    for (const auto& [command, lines] :
         {std::pair{srccmd::kVCad, &verticals}, std::pair{srccmd::kHCad, &horizontals}}) {
      ASSERT_TRUE(s.Command(command));
      for (const TTypedLine& l : *lines) {
        s.Type(Typed(drawn(l.a, 0.0)));
        s.Type(Typed(drawn(l.b, l.topOff)));
      }
      s.Type("");
    }
  }

  static QString CodeOf(VelumoLib::IVelumoSrcImage* image, std::uint32_t index) {
    VelumoLib::VelumoSrcCadente c{};
    c.Size = sizeof c;
    EXPECT_EQ(image->GetCadente(index, &c), 0u);
    return CodeText(c.Code);
  }

  static QString InfoNote(VelumoLib::IVelumoRectifiedImage* r) {
    VelumoLib::VelumoImageInfo info{};
    info.Size = sizeof info;
    r->GetImageInfo(&info);
    return QString::fromStdU16String(std::u16string(info.Description));
  }

  // What the rectify command said and noted.
  struct TTold {
    QString box, note;
  };
  // The shot's verticals and its plinth and cornice typed zoomed in, then
  // the rectify command, OK to the one question, which holds `asked` (of
  // the photograph's lines).
  static TTold TypeAndRectify(TSession& s, const std::vector<TTypedLine>& verticals,
                              const std::function<QString(VelumoLib::IVelumoSrcImage*)>& asked) {
    const double w = kFacadeWidth, h = kFacadeHeight;
    const VelumoTest::CSyntheticScene scene = Facade();
    std::uint32_t srcId = 0;
    TSourceImageForm* form = OpenShot(s, scene, &srcId);
    if (!form) {
      ADD_FAILURE() << "no window";
      return {};
    }
    VelumoLib::IVelumoSrcImage* image = form->SourceImage();
    TypeLines(s, *form, scene, verticals, {{{0, 0}, {w, 0}, 0.0}, {{0, h}, {w, h}, 0.0}});
    s.ExpectBox(TMsgAnswer::kOk, asked(image));
    const TRectifyRun run = RunRectifyCommand(s, srcId, image);
    if (!run.form || s.Boxes().size() != 1) {
      ADD_FAILURE() << s.Boxes().join('|').toStdString();
      return {};
    }
    return {s.Boxes()[0], InfoNote(run.form->RectifiedImage())};
  }
};

constexpr double w = kFacadeWidth, h = kFacadeHeight;
const TTypedLine kLeft{{0, 0}, {0, h}, 0.0}, kRight{{w, 0}, {w, h}, 0.0};
// Along a pilaster at X = 6 m, its top 15 px off plumb.
const TTypedLine kPilaster{{6, 0.5}, {6, h - 0.5}, 15.0};

// Four exact edges and the pilaster: five lines are one beyond the
// camera's unknowns, so no one line can be named, but the question comes,
// says the lines disagree, and does not offer zooming in as the remedy.
// On OK the result's information says so too.
TEST_F(PlumbLineDisagreementTest, ALineOffPlumbIsAskedAbout) {
  RunSession([](TSession& s) {
    const TTold told =
        TypeAndRectify(s, {kLeft, kRight, kPilaster},
                       [](VelumoLib::IVelumoSrcImage*) { return GetMsg(msg::m5823); });
    EXPECT_FALSE(told.box.contains(GetMsg(msg::m5826))) << told.box.toStdString();
    EXPECT_TRUE(told.note.contains(GetMsg(msg::m5829))) << told.note.toStdString();
  });
}

// With a further exact vertical at X = 3 m the pilaster's line is the one
// that alone disagrees: the question names it, and so does the result's
// information.
TEST_F(PlumbLineDisagreementTest, TheLineThatAloneDisagreesIsNamed) {
  RunSession([](TSession& s) {
    QString pilaster;
    const TTold told = TypeAndRectify(s, {kLeft, kRight, kPilaster, {{3, 0.5}, {3, h - 0.5}, 0.0}},
                                      [&pilaster](VelumoLib::IVelumoSrcImage* image) {
                                        pilaster = CodeOf(image, 2);
                                        return FormatMsg(msg::m5824, Text(pilaster));
                                      });
    EXPECT_TRUE(told.note.contains(FormatMsg(msg::m5830, Text(pilaster))))
        << told.note.toStdString();
  });
}

}  // namespace
}  // namespace velumo::harness
