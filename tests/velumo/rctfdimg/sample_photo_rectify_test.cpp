// The main road on the sample photograph: plumb lines on two vertical and
// two horizontal edges of the façade, the rectify command with its set-up
// and wait dialogs, the result in its window. Control points on the plumb
// lines' ends travel to the rectified image, where the vertical pairs must
// stand in one column and the horizontal pairs lie on one row.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/velumo/harness/session.h"
#include "velumo/foundation/seams.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/srcimg/rectify_setup_dialog.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/project/images.h"

namespace velumo::harness {
namespace {

struct TEdge {
  Kartex::T_POINT2D a, b;  // (column, row) of the photograph
  bool vertical;
};

// Edges read off the photograph: the building's left corner, a ground-floor
// pillar, the canopy's lower edge and the top of the ground-floor band.
constexpr TEdge kEdges[] = {
    {{152.7, 157}, {150.7, 363}, true},
    {{511.7, 414}, {512.3, 522}, true},
    {{485, 382.5}, {745, 342.5}, false},
    {{262.5, 406.5}, {485, 370}, false},
};

// The model keeps photo points y up from the bottom edge.
constexpr double kPhotoRows = 600;

class SamplePhotoRectifyTest : public SessionTest {};

TEST_F(SamplePhotoRectifyTest, TheFacadesEdgesComeOutVerticalAndHorizontal) {
  RunSession([](TSession& s) {
    const std::uint32_t srcId = s.NewProjectWithImage(TSession::SamplePhoto());
    TSourceImageForm* source = s.OpenSourceFromTree(srcId);
    ASSERT_NE(source, nullptr);
    VelumoLib::IVelumoSrcImage* image = source->SourceImage();
    bool first = true;
    for (const TEdge& e : kEdges) {
      VelumoLib::VelumoSrcCadente c{};
      c.Size = sizeof c;
      c.P1 = FlipRows(e.a, kPhotoRows);
      c.P2 = FlipRows(e.b, kPhotoRows);
      c.Angle = e.vertical ? 0 : std::numbers::pi / 2;
      // One known length sets the scale: the corner is about five floors.
      c.Length = 16.0;
      c.Flags = first ? 0 : 2;
      first = false;
      c.Weight = 1.0;
      image->NewCadenteCode(u"PL", c.Code);
      std::uint32_t index = 0;
      ASSERT_EQ(image->AddCadente(&c, &index), 0u);
      for (const auto& end : {e.a, e.b}) {
        VelumoLib::VelumoSrcGCPoint p{};
        p.Size = sizeof p;
        p.ID = VelumoLib::kNoID;
        p.Position = FlipRows(end, kPhotoRows);
        p.Weight = 1.0;
        p.Flags = 1;  // not used by the computation, only carried along
        image->NewGCPointCode(u"E", p.Code);
        ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
      }
    }
    QStringList shown;
    const auto previous = TDialogRunner::Install([&shown](QDialog& d) {
      shown << d.objectName();
      if (dynamic_cast<TRectificationSetupDlg*>(&d)) {
        if (auto* ok = d.findChild<QPushButton*>("OkBtn")) ok->click();
        return d.result();
      }
      return d.exec();
    });
    s.Command(srccmd::kRectify);
    TDialogRunner::Install(previous);
    s.Settle();
    std::uint32_t count = 0;
    image->GetComputedImageCount(&count);
    ASSERT_EQ(count, 1u) << shown.join('|').toStdString() << " / "
                         << s.Boxes().join('|').toStdString();
    std::uint32_t cmpId = 0;
    image->GetComputedImageID(0, &cmpId);
    auto* form = dynamic_cast<TRectifiedImageForm*>(s.Project().GetCmpImageForm(srcId, cmpId));
    ASSERT_NE(form, nullptr);
    s.Settle();
    EXPECT_TRUE(form->grab().toImage().save(
        QDir(VELUMO_RCTFDIMG_PICTURE_DIR).filePath("rectified_window_sample_photo.png")));

    VelumoLib::IVelumoRectifiedImage* rectified = form->RectifiedImage();
    std::uint32_t points = 0;
    rectified->GetGCPointCount(&points);
    ASSERT_EQ(points, 2 * std::size(kEdges));
    for (std::size_t i = 0; i < std::size(kEdges); ++i) {
      VelumoLib::VelumoRctfdGCPoint a{}, b{};
      a.Size = b.Size = sizeof a;
      rectified->GetGCPoint(std::uint32_t(2 * i), &a);
      rectified->GetGCPoint(std::uint32_t(2 * i + 1), &b);
      const double dx = b.ImagePt.x - a.ImagePt.x, dy = b.ImagePt.y - a.ImagePt.y;
      ASSERT_GT(std::hypot(dx, dy), 20.0) << "edge " << i;
      // Degrees away from the direction the edge has on the façade.
      const double off = kEdges[i].vertical ? std::atan2(std::fabs(dx), std::fabs(dy))
                                            : std::atan2(std::fabs(dy), std::fabs(dx));
      EXPECT_LT(off * 180 / std::numbers::pi, 1.0) << "edge " << i;
    }
  });
}

}  // namespace
}  // namespace velumo::harness
