// The main road on the sample photograph: plumb lines on two vertical and
// two horizontal edges of the façade, the rectify command with its set-up
// and wait dialogs, the result in its window. Control points on the plumb
// lines' ends travel to the rectified image, where the vertical pairs must
// stand in one column and the horizontal pairs lie on one row; and the
// façade comes out as the photograph shows it: sky above, grass below.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "rectify_command.h"
#include "tests/velumo/harness/session.h"
#include "velumo/foundation/seams.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/pixel_frame.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;

// Edges read off the photograph: the building's left corner, a ground-floor
// pillar, the canopy's lower edge and the top of the ground-floor band.
constexpr TEdge kEdges[] = {
    {{152.7, 157}, {150.7, 363}, true},
    {{511.7, 414}, {512.3, 522}, true},
    {{485, 382.5}, {745, 342.5}, false},
    {{262.5, 406.5}, {485, 370}, false},
};

// The model keeps drawing points, y up from the bottom edge.
constexpr double kPhotoRows = 600;

// A control point at a photograph pixel (rows from the top), carried to the
// rectified image and not used by the computation.
void AddCarriedPoint(VelumoLib::IVelumoSrcImage* image, T_POINT2D pixel) {
  VelumoLib::VelumoSrcGCPoint p{};
  p.Size = sizeof p;
  p.ID = VelumoLib::kNoID;
  p.Position = VelumoLib::RasterToDrawing(pixel, kPhotoRows);
  p.Weight = 1.0;
  p.Flags = 1;
  image->NewGCPointCode(u"E", p.Code);
  std::uint32_t index = 0;
  ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
}

// The rectify command's window, the run told when there is none; the
// question of the ratio its lines leave open answered OK (`advice`: what
// it says to add).
TRectifiedImageForm* RectifyThroughTheCommand(TSession& s, std::uint32_t srcId,
                                              VelumoLib::IVelumoSrcImage* image,
                                              const QString& advice) {
  ExpectOpenRatioQuestion(s, advice);
  const TRectifyRun run = RunRectifyCommand(s, srcId, image);
  EXPECT_NE(run.form, nullptr) << run.shown.join('|').toStdString() << " / "
                               << s.Boxes().join('|').toStdString();
  s.Settle();
  return run.form;
}

// The edges' ends, carried to the rectified image in order, stand within a
// degree of the edges' directions on the façade, tops above feet and left
// ends left of right ones (drawing points, y up).
void ExpectEdgesUpright(VelumoLib::IVelumoRectifiedImage* rectified, std::span<const TEdge> edges) {
  std::uint32_t points = 0;
  rectified->GetGCPointCount(&points);
  ASSERT_EQ(points, 2 * edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    VelumoLib::VelumoRctfdGCPoint a{}, b{};
    a.Size = b.Size = sizeof a;
    rectified->GetGCPoint(std::uint32_t(2 * i), &a);
    rectified->GetGCPoint(std::uint32_t(2 * i + 1), &b);
    const double dx = b.ImagePt.x - a.ImagePt.x, dy = b.ImagePt.y - a.ImagePt.y;
    ASSERT_GT(std::hypot(dx, dy), 20.0) << "edge " << i;
    // Degrees away from the direction the edge has on the façade.
    const double off = edges[i].vertical ? std::atan2(std::fabs(dx), std::fabs(dy))
                                         : std::atan2(std::fabs(dy), std::fabs(dx));
    EXPECT_LT(off * 180 / std::numbers::pi, 1.0) << "edge " << i;
    if (edges[i].vertical)
      EXPECT_EQ(a.ImagePt.y > b.ImagePt.y, edges[i].a.y < edges[i].b.y) << "edge " << i;
    else
      EXPECT_EQ(a.ImagePt.x < b.ImagePt.x, edges[i].a.x < edges[i].b.x) << "edge " << i;
  }
}

class SamplePhotoRectifyTest : public SessionTest {};

TEST_F(SamplePhotoRectifyTest, TheFacadesEdgesComeOutVerticalAndHorizontal) {
  RunSession([](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(TSession::SamplePhoto());
    TSourceImageForm* source = s.OpenSourceFromTree(srcId);
    ASSERT_NE(source, nullptr);
    VelumoLib::IVelumoSrcImage* image = source->SourceImage();
    bool first = true;
    for (const TEdge& e : kEdges) {
      // One known length sets the scale: the corner is about five floors.
      AddPlumbLine(image, VelumoLib::RasterToDrawing(e.a, kPhotoRows),
                   VelumoLib::RasterToDrawing(e.b, kPhotoRows), e.vertical, 16.0, first ? 0 : 2);
      first = false;
      AddCarriedPoint(image, e.a);
      AddCarriedPoint(image, e.b);
    }
    // The one length fixes the scale only.
    TRectifiedImageForm* form = RectifyThroughTheCommand(s, srcId, image, GetMsg(msg::m5798));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->grab().toImage().save(
        QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("rectified_window_sample_photo.png")));

    ExpectEdgesUpright(form->RectifiedImage(), kEdges);
  });
}

// Two vertical edges drawn straight down the photograph (parallel on it)
// and two horizontal ones, as in the report: {0,6,9,12}, {0,7,8,12},
// {1,6,8,11}, {1,7,9,12}, {6,7,8,12}. No camera meets them exactly, and
// they are met ever better as the façade turns edge on; they leave the
// ratio of height to width open. The rectify command asks, and on OK
// delivers the image of the usual camera that meets them, their edges
// upright, the right way round.
constexpr TEdge kParallelVerticals[] = {{{262, 278}, {262, 42}, true},
                                        {{299, 253}, {299, 65}, true},
                                        {{258, 338}, {258, 194}, true},
                                        {{222, 356}, {222, 239}, true}};
constexpr TEdge kSampleHorizontals[] = {{{147, 323}, {625, 120}, false},
                                        {{309, 249}, {763, 54}, false},
                                        {{249, 347}, {866, 155}, false},
                                        {{220, 230}, {546, 55}, false},
                                        {{149, 268}, {647, 0}, false}};
constexpr int kReportedSets[][4] = {
    {0, 2, 1, 4}, {0, 3, 0, 4}, {1, 2, 0, 3}, {1, 3, 1, 4}, {2, 3, 0, 4}};

TEST_F(SamplePhotoRectifyTest, ParallelVerticalsGiveTheFacadeUpright) {
  for (const auto& set : kReportedSets) {
    SCOPED_TRACE(::testing::Message() << set[0] << "," << set[1] << "," << set[2] << "," << set[3]);
    RunSession([&set](TSession& s) {
      const std::uint32_t srcId = s.NewProjectWithImage(TSession::SamplePhoto());
      TSourceImageForm* source = s.OpenSourceFromTree(srcId);
      ASSERT_NE(source, nullptr);
      VelumoLib::IVelumoSrcImage* image = source->SourceImage();
      const T_POINT2D axis = VelumoLib::RasterToDrawing({434, 300}, kPhotoRows);
      image->SetOpticalAxis(&axis);
      const TEdge edges[] = {kParallelVerticals[set[0]], kParallelVerticals[set[1]],
                             kSampleHorizontals[set[2]], kSampleHorizontals[set[3]]};
      for (const TEdge& e : edges) {
        AddPlumbLine(image, VelumoLib::RasterToDrawing(e.a, kPhotoRows),
                     VelumoLib::RasterToDrawing(e.b, kPhotoRows), e.vertical, 0.0, 2);
        AddCarriedPoint(image, e.a);
        AddCarriedPoint(image, e.b);
      }
      TRectifiedImageForm* form = RectifyThroughTheCommand(s, srcId, image, GetMsg(msg::m5797));
      ASSERT_NE(form, nullptr);
      EXPECT_EQ(s.Boxes().size(), 1) << s.Boxes().join('|').toStdString();
      ExpectEdgesUpright(form->RectifiedImage(), edges);
    });
  }
}

// Top and foot of the building's left corner, photograph rows from the top.
constexpr T_POINT2D kCornerTop{262, 42}, kCornerFoot{262, 278};

// A clear blue of the sky, which nothing else in the photograph has.
bool IsSky(QRgb c) {
  return qBlue(c) > 140 && qBlue(c) > qRed(c) + 40 && qBlue(c) > qGreen(c) + 10;
}

std::array<double, 3> Mean(const QImage& img, int top, int bottom) {
  std::array<double, 3> sum{};
  double n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c);
      ++n;
    }
  for (double& v : sum) v /= std::max(n, 1.0);
  return sum;
}

double Distance(QRgb c, const std::array<double, 3>& m) {
  const double dr = qRed(c) - m[0], dg = qGreen(c) - m[1], db = qBlue(c) - m[2];
  return dr * dr + dg * dg + db * db;
}

TEST_F(SamplePhotoRectifyTest, SkyAboveGrassBelowAndTheCornerStandsUp) {
  RunSession([](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(TSession::SamplePhoto());
    TSourceImageForm* source = s.OpenSourceFromTree(srcId);
    ASSERT_NE(source, nullptr);
    VelumoLib::IVelumoSrcImage* image = source->SourceImage();
    // The optical axis in the middle.
    const T_POINT2D axis{434, 300};
    image->SetOpticalAxis(&axis);
    for (const TEdge& l : kFirstWalkLines) AddPlumbLine(image, l.a, l.b, l.vertical, 0.0, 2);
    AddCarriedPoint(image, kCornerTop);
    AddCarriedPoint(image, kCornerFoot);
    TRectifiedImageForm* form = RectifyThroughTheCommand(s, srcId, image, GetMsg(msg::m5797));
    ASSERT_NE(form, nullptr);
    const QDir pictures(VELUMO_RCTFDIMG_PICTURE_DIR);
    EXPECT_TRUE(form->grab().toImage().save(pictures.filePath("sample_photo_upright_window.png")));

    // Pixels: the blue sky of the photograph's upper part and the colour of
    // its bottom band (grass), and where they land in the rectified image.
    const QImage photo(QString::fromStdString(TSession::SamplePhoto().string()));
    ASSERT_FALSE(photo.isNull());
    const auto grass = Mean(photo, photo.height() - 40, photo.height());
    std::uint32_t w = 0, h = 0;
    form->Image()->GetSize(&w, &h);
    QImage result(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t c[3] = {};
        form->Image()->GetPixelSample(x, y, c);
        result.setPixel(static_cast<int>(x), static_cast<int>(y), qRgb(c[0], c[1], c[2]));
      }
    EXPECT_TRUE(result.save(pictures.filePath("sample_photo_upright_result.png")));
    int skyAbove = 0, skyBelow = 0, grassAbove = 0, grassBelow = 0;
    for (int y = 0; y < result.height(); ++y)
      for (int x = 0; x < result.width(); ++x) {
        const QRgb c = result.pixel(x, y);
        const bool above = y < result.height() / 2;
        if (IsSky(c)) (above ? skyAbove : skyBelow)++;
        if (Distance(c, grass) < 400) (above ? grassAbove : grassBelow)++;
      }
    // The photograph shows sky in its upper part only.
    int photoSkyAbove = 0, photoSkyBelow = 0;
    for (int y = 0; y < photo.height(); ++y)
      for (int x = 0; x < photo.width(); ++x)
        if (IsSky(photo.pixel(x, y))) (y < photo.height() / 2 ? photoSkyAbove : photoSkyBelow)++;
    ASSERT_GT(photoSkyAbove, 10 * photoSkyBelow);
    EXPECT_GT(skyAbove, 2 * skyBelow) << "sky " << skyAbove << " above, " << skyBelow << " below";
    EXPECT_GT(grassBelow, 2 * grassAbove)
        << "grass " << grassAbove << " above, " << grassBelow << " below";

    // The corner's top above its foot: in the carried points (drawing
    // points, y up) and in the window's coordinates.
    VelumoLib::IVelumoRectifiedImage* rectified = form->RectifiedImage();
    VelumoLib::VelumoRctfdGCPoint top{}, foot{};
    top.Size = foot.Size = sizeof top;
    ASSERT_EQ(rectified->GetGCPoint(0, &top), 0u);
    ASSERT_EQ(rectified->GetGCPoint(1, &foot), 0u);
    EXPECT_GT(top.ImagePt.y, foot.ImagePt.y + 50);
    EXPECT_GT(form->DrawingToSpace(top.ImagePt).y, form->DrawingToSpace(foot.ImagePt).y);
  });
}

}  // namespace
}  // namespace velumo::harness
