// The lens-distortion correction in sessions: the sample photograph, given a
// known barrel distortion, with three markers on edges that are straight in
// reality; the corrected "_U" image is added and opened and its marked edges
// come out straighter. Without markers the user is told; Cancel adds
// nothing.
#include <gtest/gtest.h>

#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <utility>

#include "support/write_refusal.h"
#include "tests/velumo/harness/data_rows.h"
#include "tests/velumo/srcimg/imagetools/image_tools_fixture.h"
#include "velumo/foundation/computation.h"
#include "velumo/foundation/fenzo_main_form.h"
#include "velumo/foundation/messages.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/shell/main_form.h"
#include "velumo/srcimg/engine_refusal.h"
#include "velumo/srcimg/source_undistort.h"
#include "velumo/srcimg/undistort_wait_dialog.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/click_precision.h"
#include "velumolib/rectification/distortion_fit.h"
#include "velumolib/rectification/pixel_frame.h"
#include "velumolib/report.h"

namespace velumo::harness::imagetools {
namespace {

// distorted = centre + d (1 + k |d|^2): a barrel whose photograph shows
// the scene to its corners, moving them 59 pixels.
constexpr double kBarrel = -4.0e-7;

struct TEdge {
  QPointF a, b;  // (column, row) of the undistorted photograph
};
// Straight edges of the façade, then three along the borders the façade's
// do not reach: a lens is pinned down only where edges cross the photograph.
const TEdge kEdges[] = {{{152.7, 157}, {150.7, 363}}, {{485, 382.5}, {745, 342.5}},
                        {{262.5, 406.5}, {485, 370}}, {{60, 40}, {808, 40}},
                        {{60, 560}, {808, 560}},      {{40, 60}, {40, 540}},
                        {{828, 60}, {828, 540}}};

QPointF Distort(QPointF p, QPointF c) {
  const QPointF d = p - c;
  const double r2 = d.x() * d.x() + d.y() * d.y();
  return c + d * (1 + kBarrel * r2);
}

QRgb Bilinear(const QImage& image, double x, double y) {
  if (x < 0 || y < 0 || x > image.width() - 1.001 || y > image.height() - 1.001)
    return qRgb(0, 0, 0);
  const int x0 = int(x), y0 = int(y);
  const double fx = x - x0, fy = y - y0;
  double out[3] = {};
  for (int k = 0; k < 4; ++k) {
    const int dx = k & 1, dy = k >> 1;
    const double w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
    const QRgb p = image.pixel(x0 + dx, y0 + dy);
    out[0] += w * qRed(p);
    out[1] += w * qGreen(p);
    out[2] += w * qBlue(p);
  }
  return qRgb(int(out[0] + 0.5), int(out[1] + 0.5), int(out[2] + 0.5));
}

// The photograph as a lens with barrel distortion would show it.
QImage Distorted(const QImage& photo, QPointF c) {
  QImage out(photo.size(), QImage::Format_RGB888);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      const QPointF d = QPointF(x, y) - c;
      const double rd = std::hypot(d.x(), d.y());
      // The undistorted radius: r (1 + k r^2) = rd.
      double r = rd;
      for (int i = 0; i < 20; ++i)
        r -= (r * (1 + kBarrel * r * r) - rd) / (1 + 3 * kBarrel * r * r);
      // Past the lens's largest radius nothing of the scene shows.
      if (std::fabs(r * (1 + kBarrel * r * r) - rd) > 1e-3 || r < 0) {
        out.setPixel(x, y, qRgb(0, 0, 0));
        continue;
      }
      const QPointF u = rd > 0 ? c + d * (r / rd) : c;
      out.setPixel(x, y, Bilinear(photo, u.x(), u.y()));
    }
  }
  return out;
}

double Grey(const QImage& image, QPointF p) {
  return qGray(Bilinear(image, p.x(), p.y()));
}

// The largest distance of a curve's points from the chord of its ends.
template <class F>
double Sagitta(F curve) {
  const QPointF a = curve(0.0), b = curve(1.0);
  const QPointF along = b - a;
  const double length = std::hypot(along.x(), along.y());
  double most = 0;
  for (int i = 1; i < 40; ++i) {
    const QPointF d = curve(i / 40.0) - a;
    most = std::max(most, std::fabs(d.x() * along.y() - d.y() * along.x()) / length);
  }
  return most;
}

// Where a point of the distorted photograph lies in the corrected one: the
// correction takes a destination radius r from the source radius
// R1 r + R3 r^3 + R5 r^5 + R7 r^7, the coefficients that the same fit of
// the same markers gives.
struct TCorrection {
  VelumoLib::TVelumoBPDistCoeffs k{};
  QPointF centre;
  QPointF Locate(QPointF source) const {
    const QPointF d = source - centre;
    const double rs = std::hypot(d.x(), d.y());
    double r = rs;
    for (int i = 0; i < 50; ++i) {
      const double r2 = r * r;
      const double f = r * (k.R1Coeff + r2 * (k.R3Coeff + r2 * (k.R5Coeff + r2 * k.R7Coeff)));
      const double df =
          k.R1Coeff + r2 * (3 * k.R3Coeff + r2 * (5 * k.R5Coeff + 7 * r2 * k.R7Coeff));
      r -= (f - rs) / df;
    }
    return rs > 0 ? centre + d * (r / rs) : centre;
  }
};

// The coefficients the command fits to an image's markers from its optical
// axis; none when the fit refuses them.
std::optional<VelumoLib::TVelumoBPDistCoeffs> FitOf(const TObjects& objects, double width,
                                                    double height,
                                                    VelumoLib::TBPDistVerdict* verdict = nullptr,
                                                    double precision = 0.0) {
  std::vector<VelumoLib::TVelumoBPDistMarker> records;
  for (std::size_t i = 0; i + 2 < objects.markerPoints.size(); i += 3) {
    VelumoLib::TVelumoBPDistMarker m{};
    m.Size = VelumoLib::kBPDistMarkerSize;
    m.FirstEnd = objects.markerPoints[i];
    m.SecondEnd = objects.markerPoints[i + 1];
    m.MidPoint = objects.markerPoints[i + 2];
    records.push_back(m);
  }
  std::vector<VelumoLib::TVelumoBPDistMarker*> pointers;
  for (auto& m : records) pointers.push_back(&m);
  VelumoLib::TVelumoBPDistMathCalcParms parms{};
  parms.Size = VelumoLib::kBPDistCalcParmsSize;
  parms.ImageWidth = width;
  parms.ImageHeight = height;
  parms.Center = objects.axis;
  parms.MarkerCount = std::uint32_t(pointers.size());
  parms.Markers = pointers.data();
  parms.Flags = VelumoLib::kBPDistFlagEstimateCenter;
  parms.ClickPrecision = precision;
  if (VelumoLib::VelumoCalcBPDistCoeffs(parms, verdict) != 0) return std::nullopt;
  return parms.Coeffs;
}

QImage RasterImage(Imarex::IRasterImage* raster) {
  Imarex::TRasterRows rows;
  if (!raster || raster->GetRows(&rows) != 0) return {};
  return QImage(rows.data, int(rows.width), int(rows.height), qsizetype(rows.stride),
                QImage::Format_RGB888)
      .copy();
}

std::uint32_t SourceCount(TSession& s) {
  std::uint32_t n = 0;
  s.Project().Project()->GetSourceImageCount(&n);
  return n;
}

QString CommandLine() {
  return CmdEditorFrame ? CmdEditorFrame->CmdRE()->text() : QString();
}

// Ctrl+Alt+M, then the three points of each marker typed as the prompts ask.
void TypeMarkers(TSession& s, const std::vector<T_POINT2D>& points) {
  QTest::keyClick(s.Main().windowHandle(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
  s.Settle();
  const char* const prompts[] = {"Un estremo di un bordo diritto nella realtà (x,y in pixel): ",
                                 "L'altro estremo del bordo (x,y in pixel): ",
                                 "Un punto del bordo tra i due estremi (x,y in pixel): "};
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(CommandLine(), QString::fromUtf8(prompts[i % 3]));
    s.Type(QStringLiteral("!%1,%2").arg(points[i].x, 0, 'f', 3).arg(points[i].y, 0, 'f', 3));
  }
}

// A zoom at which a typed point is as good as a point can be read.
constexpr double kCloseZoom = 4.0;

class UndistortTest : public SessionTest {
 protected:
  // The distorted photograph's window, with the optical axis in the middle.
  TSourceImageForm* OpenDistorted(TSession& s) {
    const QImage photo = QImage(QString::fromStdString(TSession::SamplePhoto().string()))
                             .convertToFormat(QImage::Format_RGB888);
    EXPECT_FALSE(photo.isNull());
    centre = QPointF(photo.width() / 2.0, photo.height() / 2.0);
    height = photo.height();
    distorted = Distorted(photo, centre);
    const auto file = s.WorkFolder() / "distorted.png";
    EXPECT_TRUE(distorted.save(QString::fromStdString(file.string())));
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(file));
    EXPECT_NE(form, nullptr);
    if (!form) return nullptr;
    const T_POINT2D axis = Model(centre);
    form->SourceImage()->SetOpticalAxis(&axis);
    return form;
  }
  // A raster position (column, row) to the model's drawing points.
  T_POINT2D Model(QPointF p) const { return VelumoLib::RasterToDrawing({p.x(), p.y()}, height); }
  // A marker on the edge as the distorted photograph shows it, typed with
  // the window zoomed in on it; the whole photograph shown again after.
  void MarkEdge(TSession& s, TSourceImageForm& form, const TEdge& e) const {
    const T_POINT2D a = Model(Distort(e.a, centre)), b = Model(Distort(e.b, centre));
    s.SetView(form, kCloseZoom, {(a.x + b.x) / 2, (a.y + b.y) / 2});
    TypeMarkers(s, {a, b, Model(Distort((e.a + e.b) / 2, centre))});
    s.Key(Qt::Key_Escape);
    form.ZoomToFit();
    s.Settle();
  }

  QPointF centre;
  double height = 0;
  QImage distorted;
};

TEST_F(UndistortTest, MarkedEdgesOfTheSamplePhotographComeOutStraighter) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = OpenDistorted(s);
    ASSERT_NE(form, nullptr);
    for (const TEdge& e : kEdges) MarkEdge(s, *form, e);
    form->ReloadDrawing(true);
    SaveShot(*form, "undistort_before.png");
    const TObjects markers = ReadObjects(form->SourceImage());
    const std::uint32_t sources = SourceCount(s);

    bool disabled = false;
    s.Answer<TUndistortWaitDialog>([&disabled](TUndistortWaitDialog& d) {
      EXPECT_EQ(UndistortWaitDialog, &d);
      disabled = MainForm && !MainForm->isEnabled();
      d.exec();
    });
    EXPECT_TRUE(s.Command(kCmdUndistort));
    s.Settle();
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_EQ(UndistortWaitDialog, nullptr);
    ASSERT_EQ(SourceCount(s), sources + 1) << s.Boxes().join('|').toStdString();

    // The new image's window is the active one; its file is a "_U" bitmap.
    auto* corrected =
        dynamic_cast<TSourceImageForm*>(TFenzoMainForm::Instance()->ActiveFenzoChild());
    ASSERT_NE(corrected, nullptr);
    ASSERT_NE(corrected, form);
    char16_t name[VelumoLib::kFileNameChars + 1] = {};
    std::uint32_t length = 0;
    corrected->SourceImage()->GetFileName(name, &length);
    EXPECT_NE(QString::fromStdU16String(name).indexOf("_U"), -1);
    std::uint32_t count = 1;
    corrected->SourceImage()->GetDistortionMarkerCount(&count);
    EXPECT_EQ(count, 0u);
    // The photograph and its markers are as they were.
    ExpectMoved(markers, ReadObjects(form->SourceImage()), [](T_POINT2D p) { return p; });

    const QImage result = RasterImage(corrected->Image());
    ASSERT_EQ(result.size(), distorted.size());
    SaveShot(*corrected, "undistort_after.png");
    QImage sideBySide(result.width() * 2, result.height(), QImage::Format_RGB888);
    QPainter painter(&sideBySide);
    painter.drawImage(0, 0, distorted);
    painter.drawImage(result.width(), 0, result);
    painter.setPen(QPen(Qt::red, 1));
    for (const TEdge& e : kEdges) {
      const QPointF a = Distort(e.a, centre), b = Distort(e.b, centre);
      painter.drawLine(a, b);
      painter.drawLine(a + QPointF(result.width(), 0), b + QPointF(result.width(), 0));
    }
    painter.end();
    EXPECT_TRUE(sideBySide.save(PicturePath("undistort_side_by_side.png")));

    // The marked edges are measured where the correction puts their ends.
    const auto fitted = FitOf(markers, distorted.width(), distorted.height(), nullptr,
                              VelumoLib::ClickPrecisionAtZoom(kCloseZoom));
    ASSERT_TRUE(fitted.has_value());
    const TCorrection correction{*fitted, centre};
    QPainter marks(&sideBySide);
    marks.setPen(QPen(Qt::green, 1));
    for (const TEdge& e : kEdges) {
      auto edge = [&](double t) { return Distort(e.a + (e.b - e.a) * t, centre); };
      auto corrected = [&](double t) { return correction.Locate(edge(t)); };
      marks.drawLine(corrected(0) + QPointF(result.width(), 0),
                     corrected(1) + QPointF(result.width(), 0));
      // The edge as the photograph shows it, and where the corrected image
      // puts it: much straighter.
      const double before = Sagitta(edge), after = Sagitta(corrected);
      SCOPED_TRACE(::testing::Message() << "edge at " << e.a.x() << "," << e.a.y() << ": " << before
                                        << " -> " << after << " pixels");
      EXPECT_GT(before, 0.3);
      EXPECT_LT(after, before / 4);
      // The corrected image holds the photograph's pixels there: along and
      // across the edge the same greys.
      double difference = 0;
      int samples = 0;
      for (int i = 0; i <= 20; ++i) {
        for (const double across : {-3.0, 0.0, 3.0}) {
          const QPointF p = e.a + (e.b - e.a) * (i / 20.0);
          const QPointF dir = e.b - e.a;
          const QPointF side = QPointF(-dir.y(), dir.x()) / std::hypot(dir.x(), dir.y()) * across;
          const QPointF inPhoto = Distort(p + side, centre);
          difference +=
              std::fabs(Grey(distorted, inPhoto) - Grey(result, correction.Locate(inPhoto)));
          ++samples;
        }
      }
      EXPECT_LT(difference / samples, 12.0);
    }
    marks.end();
    EXPECT_TRUE(sideBySide.save(PicturePath("undistort_side_by_side.png")));
  });
}

// In the corrected image's window the data tabs' Shift+click selects the
// row's object as in the photograph's: every time, also on the row chosen
// last and again after Escape in the image.
TEST_F(UndistortTest, ShiftClickOnARowSelectsInTheCorrectedImagesWindow) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = OpenDistorted(s);
    ASSERT_NE(form, nullptr);
    for (const TEdge& e : kEdges) MarkEdge(s, *form, e);
    s.Answer<TUndistortWaitDialog>([](TUndistortWaitDialog& d) { d.exec(); });
    EXPECT_TRUE(s.Command(kCmdUndistort));
    s.Settle();
    auto* corrected =
        dynamic_cast<TSourceImageForm*>(TFenzoMainForm::Instance()->ActiveFenzoChild());
    ASSERT_NE(corrected, nullptr);
    ASSERT_NE(corrected, form);
    AddPlumbLine(corrected->SourceImage(), Model({300, 100}), Model({300, 400}));
    AddPlumbLine(corrected->SourceImage(), Model({100, 300}), Model({600, 300}));
    AddControlPoint(corrected->SourceImage(), u"P1", Model({400, 300}), 1, 2, 0);
    corrected->ReloadDrawing(true);
    s.Target(corrected);
    const struct {
      TPropGrid grid;
      int tab, row;
    } cases[] = {{TPropGrid::Vectors, 3, 0}, {TPropGrid::Vectors, 3, 1}, {TPropGrid::Points, 1, 0}};
    for (const auto& c : cases) {
      ShowTab(s, c.tab);
      ASSERT_GT(s.Main().PropControls()->Model(c.grid)->rowCount(), c.row);
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(::testing::Message()
                     << "tab " << c.tab << " row " << c.row << " round " << round);
        PressRow(s, c.row, Qt::ShiftModifier, c.grid);
        EXPECT_TRUE(RowPaintedSelected(s, c.grid, c.row));
        EXPECT_TRUE(s.Main().Action("EditDeleteCmd")->isEnabled());
        s.Key(Qt::Key_Escape);
        EXPECT_FALSE(RowPaintedSelected(s, c.grid, c.row));
      }
    }
  });
}

TEST_F(UndistortTest, WithoutMarkersTheUserIsToldAndNothingIsAdded) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = OpenDistorted(s);
    ASSERT_NE(form, nullptr);
    const std::uint32_t sources = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6147) + "\n\n" + GetMsg(msg::m6148));
    EXPECT_TRUE(s.Command(kCmdUndistort));
    EXPECT_EQ(SourceCount(s), sources);
  });
}

// A marker with two of its points together follows no edge: the fit
// refuses it, and the user is told that cause, not the engine's code.
TEST_F(UndistortTest, AMarkerWithItsPointsTogetherIsToldAsTheCause) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = OpenDistorted(s);
    ASSERT_NE(form, nullptr);
    MarkEdge(s, *form, kEdges[0]);
    AddMarker(form->SourceImage(), {100, 100}, {300, 100}, {100, 100});
    const std::uint32_t sources = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, UndistortMarkerRefusalText(TUndistortRefusal::kStraightMarker,
                                                            "DM2 (100,100 300,100 100,100)", 0));
    const TUndistortResult result = DoCmd_Undistort(*form);
    EXPECT_EQ(result.outcome, TUndistortOutcome::kFitFailed);
    EXPECT_EQ(SourceCount(s), sources);
    ASSERT_EQ(s.Boxes().size(), 1);
    EXPECT_FALSE(s.Boxes().front().contains(FormatMsg(msg::m6149, int(result.code))));
  });
}

// An edge through the distortion centre stays straight in the photograph:
// its three points fall on one line, as clicks at the fit zoom land on one
// screen column. It takes part with the others: the set is not refused for
// it, and the lens, of one term, is found and corrected.
TEST_F(UndistortTest, AnEdgeThroughTheCentreMarkedOnOneLineTakesPart) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = OpenDistorted(s);
    ASSERT_NE(form, nullptr);
    for (const TEdge& e : kEdges) MarkEdge(s, *form, e);
    MarkEdge(s, *form, {{centre.x(), 40}, {centre.x(), height - 40}});
    const TObjects markers = ReadObjects(form->SourceImage());
    const std::size_t last = 3 * std::size(kEdges);
    ASSERT_EQ(markers.markerPoints.size(), last + 3);
    EXPECT_EQ(markers.markerPoints[last].x, markers.markerPoints[last + 2].x);
    EXPECT_EQ(markers.markerPoints[last + 1].x, markers.markerPoints[last + 2].x);
    const auto fitted = FitOf(markers, distorted.width(), distorted.height(), nullptr,
                              VelumoLib::ClickPrecisionAtZoom(kCloseZoom));
    ASSERT_TRUE(fitted.has_value());
    // Straight lines fix the lens up to a scale s: R1 = s, R3 = k s^3; a
    // correction damped for what four markers leave open takes off most
    // of it.
    const double k = fitted->R3Coeff / std::pow(fitted->R1Coeff, 3);
    EXPECT_NEAR(k, kBarrel, 0.15 * std::fabs(kBarrel)) << fitted->R1Coeff;
    const std::uint32_t sources = SourceCount(s);
    s.Answer<TUndistortWaitDialog>([](TUndistortWaitDialog& d) { d.exec(); });
    const TUndistortResult result = DoCmd_Undistort(*form);
    EXPECT_EQ(result.outcome, TUndistortOutcome::kAdded);
    EXPECT_EQ(SourceCount(s), sources + 1);
    EXPECT_TRUE(s.Boxes().isEmpty()) << s.Boxes().join('|').toStdString();
  });
}

// The photograph without distortion, its edges marked exactly: every marker
// is straight, and the user is told that no correction is needed.
TEST_F(UndistortTest, AnUndistortedPhotographMarkedExactlyNeedsNoCorrection) {
  RunSession([](TSession& s) {
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(TSession::SamplePhoto()));
    ASSERT_NE(form, nullptr);
    AddMarker(form->SourceImage(), {100, 100}, {700, 100}, {400, 100});
    AddMarker(form->SourceImage(), {100, 500}, {700, 500}, {400, 500});
    AddMarker(form->SourceImage(), {100, 100}, {100, 500}, {100, 300});
    const std::uint32_t sources = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, UndistortNotNeededText(0.0));
    const TUndistortResult result = DoCmd_Undistort(*form);
    EXPECT_EQ(result.outcome, TUndistortOutcome::kNotNeeded);
    EXPECT_EQ(SourceCount(s), sources);
    EXPECT_EQ(s.Boxes().size(), 1);
  });
}

// Three edges of the sample photograph marked with care, their middle
// points half a pixel to a pixel and a half off the chord to one side or
// the other, typed with the photograph shown at a fifth: straight within a
// click, but short and about the middle of the photograph, where a lens
// bends lines too little for them to show it. The user is asked for edges
// away from the middle, no marker is blamed and no image is made.
TEST_F(UndistortTest, CarefullyPlacedMarkersOnTheSamplePhotographAskForNoCorrection) {
  // A click there is good to a pixel and two thirds.
  constexpr double kFifth = 0.2;
  struct TMarked {
    T_POINT2D first, second, mid;  // drawing points, the middle on the chord
    double off;
  };
  const TMarked edges[] = {{{485, 217.5}, {745, 257.5}, {615, 237.5}, 0.5},
                           {{262.5, 193.5}, {485, 230}, {373.75, 211.75}, 1.0},
                           {{152.7, 443}, {150.7, 237}, {151.7, 340}, 1.5}};
  for (const double side : {-1.0, 1.0}) {
    SCOPED_TRACE(side);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(TSession::SamplePhoto()));
      ASSERT_NE(form, nullptr);
      s.SetView(*form, kFifth, {434, 300});
      for (const TMarked& e : edges) {
        const double dx = e.second.x - e.first.x, dy = e.second.y - e.first.y;
        const double n = std::hypot(dx, dy), off = side * e.off;
        TypeMarkers(s, {e.first, e.second, {e.mid.x - dy / n * off, e.mid.y + dx / n * off}});
      }
      s.Key(Qt::Key_Escape);
      const std::uint32_t sources = SourceCount(s);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6167));
      const TUndistortResult result = DoCmd_Undistort(*form);
      EXPECT_EQ(result.outcome, TUndistortOutcome::kFitFailed);
      EXPECT_EQ(SourceCount(s), sources);
      ASSERT_EQ(s.Boxes().size(), 1);
      EXPECT_TRUE(s.Boxes().front().contains(GetMsg(msg::m6471)))
          << s.Boxes().front().toStdString();
      EXPECT_FALSE(s.Boxes().front().contains(GetMsg(msg::m6180)))
          << s.Boxes().front().toStdString();
    });
  }
}

// A corrected image whose bitmap the system will not let the program
// write: the message says the cause in words and where, then the code;
// nothing is added and the project and its folder stay as they were.
TEST_F(UndistortTest, ACorrectedImageThatCannotBeWrittenSaysWhyAndWhere) {
  using velumo::testing::TRefusal;
  RunSession([this](TSession& s) {
    TSourceImageForm* form = OpenDistorted(s);
    ASSERT_NE(form, nullptr);
    for (const TEdge& e : kEdges) MarkEdge(s, *form, e);
    const std::uint32_t sources = SourceCount(s);
    const auto files = velumo::testing::FolderEntries(s.WorkFolder());
    for (const TRefusal refusal : {TRefusal::kReadOnlyFolder, TRefusal::kFileTooLarge}) {
      SCOPED_TRACE(velumo::testing::NameOf(refusal));
      s.Answer<TUndistortWaitDialog>([](TUndistortWaitDialog& d) { d.exec(); });
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m4405));
      {
        const velumo::testing::TWriteRefused refused(refusal, s.WorkFolder());
        EXPECT_TRUE(s.Command(kCmdUndistort));
      }
      s.Settle();
      ASSERT_FALSE(s.Boxes().isEmpty());
      velumo::testing::ExpectNotAddedText(s.Boxes().back(), GetMsg(msg::m4405), refusal,
                                          s.WorkFolder(), "facciata_U");
      EXPECT_EQ(SourceCount(s), sources);
      EXPECT_EQ(velumo::testing::FolderEntries(s.WorkFolder()), files);
    }
  });
}

TEST_F(UndistortTest, CancelAddsNothingAndGivesTheMainWindowBack) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = OpenDistorted(s);
    ASSERT_NE(form, nullptr);
    // One short edge alone leaves the correction unsure far from it.
    for (const TEdge& e : kEdges) MarkEdge(s, *form, e);
    const std::uint32_t sources = SourceCount(s);
    // Closing the dialog asks for Cancel; it stays open until the run ends.
    s.Answer<TUndistortWaitDialog>([](TUndistortWaitDialog& d) {
      d.close();
      EXPECT_TRUE(d.CancelRequested());
      d.exec();
    });
    EXPECT_EQ(DoCmd_Undistort(*form).outcome, TUndistortOutcome::kCancelled);
    EXPECT_EQ(SourceCount(s), sources);
    EXPECT_TRUE(MainForm->isEnabled());
    EXPECT_TRUE(s.Boxes().isEmpty());
  });
}

// Cancel pressed or Escape typed while the pass runs, as the user gives
// them: the wait dialog takes them, the pass stops, no image is added and no
// file is written, and the main window takes input again.
TEST_F(UndistortTest, CancelDuringThePassAddsNothing) {
  const std::pair<const char*, std::function<void(TUndistortWaitDialog&)>> ways[] = {
      {"cancel",
       [](TUndistortWaitDialog& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }},
      {"escape", [](TUndistortWaitDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }}};
  RunSession([&](TSession& s) {
    TSourceImageForm* form = OpenDistorted(s);
    ASSERT_NE(form, nullptr);
    for (const TEdge& e : kEdges) MarkEdge(s, *form, e);
    const std::uint32_t sources = SourceCount(s);
    const auto files = velumo::testing::FolderEntries(s.WorkFolder());
    for (const auto& [name, act] : ways) {
      SCOPED_TRACE(name);
      bool acted = false, dialogEnabled = false, mainDisabled = false;
      s.Answer<TUndistortWaitDialog>([&, act = act](TUndistortWaitDialog& d) {
        // At the first step of the pass the user gives up.
        QObject::connect(d.ProgressBar(), &QProgressBar::valueChanged, &d, [&](int percent) {
          if (percent == 0 || acted) return;
          acted = true;
          dialogEnabled = d.isEnabled();
          mainDisabled = !MainForm->isEnabled();
          act(d);
        });
        d.exec();
      });
      EXPECT_TRUE(s.Command(kCmdUndistort));
      s.Settle();
      EXPECT_TRUE(acted);
      EXPECT_TRUE(dialogEnabled);
      EXPECT_TRUE(mainDisabled);
      EXPECT_TRUE(MainForm->isEnabled());
      EXPECT_EQ(UndistortWaitDialog, nullptr);
      EXPECT_EQ(SourceCount(s), sources);
      EXPECT_EQ(velumo::testing::FolderEntries(s.WorkFolder()), files);
      EXPECT_TRUE(s.Boxes().isEmpty()) << s.Boxes().join('|').toStdString();
    }
  });
}

// ---- a façade photographed through a barrel lens, marked with the tool

// 1600 x 1100, the lens bowing the façade's straight edges by about 12
// pixels: distorted = centre + d (1 + k |d|^2), in (column, row).
constexpr int kFacadeWidth = 1600, kFacadeHeight = 1100;
constexpr double kFacadeBarrel = -6.0e-8;
const QPointF kFacadeCentre(800, 550);
// The cornice: a dark band 4 pixels wide along row 150 from column 100 to
// 1500, on a light wall.
constexpr double kCorniceRow = 150, kCorniceFrom = 100, kCorniceTo = 1500;

QPointF FacadeDistort(QPointF p) {
  const QPointF d = p - kFacadeCentre;
  return kFacadeCentre + d * (1 + kFacadeBarrel * (d.x() * d.x() + d.y() * d.y()));
}

// The wall's grey at an undistorted point, the band's edges smoothed.
int FacadeGrey(QPointF u) {
  const double along = std::max(kCorniceFrom - u.x(), u.x() - kCorniceTo);
  const double across = std::fabs(u.y() - kCorniceRow) - 2.0;
  const double out = std::clamp(std::max(along, across) + 0.5, 0.0, 1.0);
  return int(40 + 180 * out + 0.5);
}

QImage FacadePhotograph() {
  QImage out(kFacadeWidth, kFacadeHeight, QImage::Format_RGB888);
  for (int y = 0; y < kFacadeHeight; ++y) {
    for (int x = 0; x < kFacadeWidth; ++x) {
      const QPointF d = QPointF(x, y) - kFacadeCentre;
      const double rd = std::hypot(d.x(), d.y());
      double r = rd;
      for (int i = 0; i < 20; ++i)
        r -= (r * (1 + kFacadeBarrel * r * r) - rd) / (1 + 3 * kFacadeBarrel * r * r);
      const int g = FacadeGrey(rd > 0 ? kFacadeCentre + d * (r / rd) : kFacadeCentre);
      out.setPixel(x, y, qRgb(g, g, g));
    }
  }
  return out;
}

// The dark band's centre row at each of the columns, from the pixels of
// rows `from` to `to`: the darkness-weighted mean row. Empty where a column
// shows no band.
std::vector<QPointF> BandCentres(const QImage& image, const std::vector<int>& columns, int from,
                                 int to) {
  std::vector<QPointF> centres;
  for (const int x : columns) {
    double weight = 0, sum = 0;
    for (int y = from; y <= to; ++y) {
      const double dark = std::max(0, 150 - qGray(image.pixel(x, y)));
      weight += dark;
      sum += dark * y;
    }
    if (weight > 0) centres.emplace_back(x, sum / weight);
  }
  return centres;
}

// The largest distance of the points from the line through the first and
// the last.
double Sagitta(const std::vector<QPointF>& points) {
  return Sagitta([&points](double t) {
    return points[std::size_t(std::lround(t * double(points.size() - 1)))];
  });
}

enum class TClickOrder { kEndEndMiddle, kEndMiddleEnd };
enum class TInput { kTyped, kClicked };

class MarkerToolTest : public SessionTest {
 protected:
  TSourceImageForm* OpenFacade(TSession& s) {
    photo = FacadePhotograph();
    const auto file = s.WorkFolder() / "facade.png";
    EXPECT_TRUE(photo.save(QString::fromStdString(file.string())));
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(file));
    if (!form) return nullptr;
    const T_POINT2D axis = Drawing(kFacadeCentre);
    form->SourceImage()->SetOpticalAxis(&axis);
    s.SetView(*form, 1.0, {800, 550});
    return form;
  }
  // A raster position of the photograph in the window's drawing points.
  static T_POINT2D Drawing(QPointF p) {
    return VelumoLib::RasterToDrawing({p.x(), p.y()}, kFacadeHeight);
  }

  // Ctrl+Alt+M, then the three points as the prompts ask, typed or clicked.
  static void PlaceMarker(TSession& s, const std::vector<T_POINT2D>& points, TInput input) {
    QTest::keyClick(s.Main().windowHandle(), Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    s.Settle();
    const char* const prompts[] = {"Un estremo di un bordo diritto nella realtà (x,y in pixel): ",
                                   "L'altro estremo del bordo (x,y in pixel): ",
                                   "Un punto del bordo tra i due estremi (x,y in pixel): "};
    for (std::size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(CommandLine(), QString::fromUtf8(prompts[i % 3]));
      if (input == TInput::kTyped)
        s.Type(QStringLiteral("!%1,%2").arg(points[i].x, 0, 'f', 3).arg(points[i].y, 0, 'f', 3));
      else
        s.Click(points[i]);
    }
  }

  // Ctrl+D, the wait dialog expected when the correction is to run; the
  // corrected image's pixels when one was added.
  static std::optional<QImage> Undistort(TSession& s, bool runs = true) {
    if (runs) s.Answer<TUndistortWaitDialog>([](TUndistortWaitDialog& d) { d.exec(); });
    const std::uint32_t before = SourceCount(s);
    QTest::keyClick(s.Main().windowHandle(), Qt::Key_D, Qt::ControlModifier);
    s.Settle();
    if (SourceCount(s) == before) return std::nullopt;
    auto* corrected =
        dynamic_cast<TSourceImageForm*>(TFenzoMainForm::Instance()->ActiveFenzoChild());
    if (!corrected) return QImage();
    return RasterImage(corrected->Image());
  }

  QImage photo;
};

// The cornice marked end, end, middle or end, middle, end, typed or clicked:
// the marker keeps its ends and its middle, and the corrected image shows
// the cornice straight.
TEST_F(MarkerToolTest, EitherClickOrderStraightensTheMarkedEdge) {
  const struct {
    const char* name;
    TClickOrder order;
    TInput input;
  } rows[] = {
      {"end, middle, end, typed", TClickOrder::kEndMiddleEnd, TInput::kTyped},
      {"end, end, middle, typed", TClickOrder::kEndEndMiddle, TInput::kTyped},
      {"end, middle, end, clicked", TClickOrder::kEndMiddleEnd, TInput::kClicked},
  };
  const QPointF left = FacadeDistort({kCorniceFrom + 10, kCorniceRow});
  const QPointF right = FacadeDistort({kCorniceTo - 10, kCorniceRow});
  const QPointF middle = FacadeDistort({(kCorniceFrom + kCorniceTo) / 2, kCorniceRow});
  std::vector<int> columns;
  for (int x = 300; x <= 1300; x += 25) columns.push_back(x);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = OpenFacade(s);
      ASSERT_NE(form, nullptr);
      // The photograph bows the measured stretch of the cornice by some 6
      // pixels (the whole of it by 12).
      const std::vector<QPointF> bowed = BandCentres(photo, columns, 100, 260);
      ASSERT_EQ(bowed.size(), columns.size());
      EXPECT_GT(Sagitta(bowed), 5.0);

      std::vector<T_POINT2D> clicks{Drawing(left), Drawing(middle), Drawing(right)};
      if (row.order == TClickOrder::kEndEndMiddle) std::swap(clicks[1], clicks[2]);
      PlaceMarker(s, clicks, row.input);
      const TObjects placed = ReadObjects(form->SourceImage());
      ASSERT_EQ(placed.markerPoints.size(), 3u);
      const double tolerance = row.input == TInput::kTyped ? 1e-3 : 1.0;
      EXPECT_NEAR(placed.markerPoints[2].x, Drawing(middle).x, tolerance);
      EXPECT_NEAR(placed.markerPoints[2].y, Drawing(middle).y, tolerance);

      const std::optional<QImage> result = Undistort(s);
      ASSERT_TRUE(result.has_value()) << s.Boxes().join('|').toStdString();
      ASSERT_EQ(result->size(), photo.size());
      EXPECT_TRUE(result->save(PicturePath(
          QStringLiteral("marker_order_%1.png").arg(int(row.order) * 2 + int(row.input)))));
      const std::vector<QPointF> straight = BandCentres(*result, columns, 60, 300);
      ASSERT_EQ(straight.size(), columns.size());
      EXPECT_LT(Sagitta(straight), 1.0);
      EXPECT_TRUE(s.Boxes().isEmpty()) << s.Boxes().join('|').toStdString();
    });
  }
}

// Markers typed or clicked at a zoom are as good as it lets a user place
// their points, a third of a screen pixel in photograph pixels (a tenth at
// the finest): that is what the fit weighs their clicks by.
TEST_F(MarkerToolTest, AMarkerIsAsPreciseAsTheZoomItsPointsWerePlacedAt) {
  const QPointF left = FacadeDistort({kCorniceFrom + 10, kCorniceRow});
  const QPointF right = FacadeDistort({kCorniceTo - 10, kCorniceRow});
  const QPointF middle = FacadeDistort({(kCorniceFrom + kCorniceTo) / 2, kCorniceRow});
  RunSession([&](TSession& s) {
    TSourceImageForm* form = OpenFacade(s);
    ASSERT_NE(form, nullptr);
    const std::vector<T_POINT2D> points{Drawing(left), Drawing(middle), Drawing(right)};
    const struct {
      double zoom;
      TInput input;
      double precision;
    } rows[] = {{0.25, TInput::kTyped, 4.0 / 3},
                {1.0, TInput::kClicked, 1.0 / 3},
                {8.0, TInput::kTyped, 0.1}};
    for (const auto& row : rows) {
      s.SetView(*form, row.zoom, Drawing(middle));
      PlaceMarker(s, points, row.input);
    }
    std::uint32_t count = 0;
    form->SourceImage()->GetDistortionMarkerCount(&count);
    ASSERT_EQ(count, std::size(rows));
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoSrcDistortionMarker m{};
      m.Size = sizeof m;
      ASSERT_EQ(form->SourceImage()->GetDistortionMarker(i, &m), 0u);
      EXPECT_NEAR(form->MarkerClickPrecision(m.ID), rows[i].precision, 1e-9)
          << "zoom " << rows[i].zoom;
    }
  });
}

// An arch marked as if straight: no correction holds over the photograph,
// and the user is told so instead of getting an image of one colour.
TEST_F(MarkerToolTest, MarkersWithoutAUsableCorrectionAreToldAndAddNothing) {
  RunSession([this](TSession& s) {
    TSourceImageForm* form = OpenFacade(s);
    ASSERT_NE(form, nullptr);
    PlaceMarker(s, {{300, 900}, {500, 1050}, {700, 900}}, TInput::kTyped);
    const std::uint32_t sources = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6167));
    EXPECT_FALSE(Undistort(s, false).has_value());
    ASSERT_EQ(s.Boxes().size(), 1);
    EXPECT_TRUE(s.Boxes().front().contains("MD1 (300,900 700,900 500,1050)"))
        << s.Boxes().front().toStdString();
    EXPECT_EQ(SourceCount(s), sources);
    EXPECT_EQ(s.Boxes().size(), 1);
  });
}

// ---- a façade through a strong barrel lens, measured in drawing points

// 1200 x 900; the lens bows the façade's straight edges by some 15 pixels
// about the optical axis: distorted = axis + d (1 + k |d|^2), d and the axis
// in drawing points (y up from the bottom edge, a pixel's centre half a
// unit in from its edges).
constexpr int kFrameWidth = 1200, kFrameHeight = 900;
constexpr double kFrameBarrel = -2.5e-7;
const T_POINT2D kFrameAxis{590.0, 455.0};
// On a light wall, in undistorted drawing points: dark bands 6 units wide,
// two cornices across and two pilasters up; dark round rosettes.
constexpr double kCornices[] = {110, 790};
constexpr double kPilasters[] = {110, 1080};
constexpr double kBandFrom = 30, kCorniceEnd = 1170, kPilasterEnd = 870;
constexpr T_POINT2D kRosettes[] = {{60, 60},   {1140, 60}, {60, 840},   {1140, 840}, {590, 60},
                                   {590, 840}, {60, 455},  {1140, 455}, {590, 455}};
constexpr double kRosetteSigma = 2.5;
constexpr int kWall = 220;

T_POINT2D FrameDistort(T_POINT2D u) {
  const double dx = u.x - kFrameAxis.x, dy = u.y - kFrameAxis.y;
  const double f = 1 + kFrameBarrel * (dx * dx + dy * dy);
  return {kFrameAxis.x + dx * f, kFrameAxis.y + dy * f};
}

// The wall's grey at an undistorted point, the bands' edges ramped over
// two units.
int FrameGrey(T_POINT2D u) {
  auto band = [](double along, double across) {
    return std::clamp((std::max(along, std::fabs(across) - 3.0) + 1.0) / 2, 0.0, 1.0);
  };
  double out = 1.0;
  for (const double y : kCornices)
    out = std::min(out, band(std::max(kBandFrom - u.x, u.x - kCorniceEnd), u.y - y));
  for (const double x : kPilasters)
    out = std::min(out, band(std::max(kBandFrom - u.y, u.y - kPilasterEnd), u.x - x));
  double dark = 0;
  for (const T_POINT2D& r : kRosettes) {
    const double d2 = (u.x - r.x) * (u.x - r.x) + (u.y - r.y) * (u.y - r.y);
    dark += std::exp(-d2 / (2 * kRosetteSigma * kRosetteSigma));
  }
  return int(40 + (kWall - 40) * out * std::max(0.0, 1 - dark) + 0.5);
}

// Every pixel shows the scene at the undistorted point of its centre.
QImage FramePhotograph() {
  QImage out(kFrameWidth, kFrameHeight, QImage::Format_RGB888);
  for (int row = 0; row < kFrameHeight; ++row) {
    for (int col = 0; col < kFrameWidth; ++col) {
      const T_POINT2D p = VelumoLib::RasterToDrawing({double(col), double(row)}, kFrameHeight);
      const double dx = p.x - kFrameAxis.x, dy = p.y - kFrameAxis.y;
      const double rd = std::hypot(dx, dy);
      double r = rd;
      for (int i = 0; i < 30; ++i)
        r -= (r * (1 + kFrameBarrel * r * r) - rd) / (1 + 3 * kFrameBarrel * r * r);
      const double f = rd > 0 ? r / rd : 1.0;
      const int g = FrameGrey({kFrameAxis.x + dx * f, kFrameAxis.y + dy * f});
      out.setPixel(col, row, qRgb(g, g, g));
    }
  }
  return out;
}

// How much darker than the wall a pixel is; the few levels of the
// resampler's rounding count as wall.
double Darkness(const QImage& image, int col, int row) {
  if (col < 0 || row < 0 || col >= image.width() || row >= image.height()) return 0;
  return std::max(0, kWall - 5 - qGray(image.pixel(col, row)));
}

// The darkness-weighted centre, in drawing points, of the pixels within
// `reach` of drawing point p: across a band (`across` x or y alone, the
// other held at p's pixel), or around a rosette (both).
enum class TAcross { kX, kY, kBoth };
T_POINT2D DarkCentre(const QImage& image, T_POINT2D p, TAcross across, int reach) {
  const T_POINT2D at = VelumoLib::DrawingToRaster(p, image.height());
  const int col = int(std::lround(at.x)), row = int(std::lround(at.y));
  const int dc = across == TAcross::kY ? 0 : reach, dr = across == TAcross::kX ? 0 : reach;
  double weight = 0, sx = 0, sy = 0;
  for (int r = row - dr; r <= row + dr; ++r) {
    for (int c = col - dc; c <= col + dc; ++c) {
      const double w = Darkness(image, c, r);
      weight += w;
      sx += w * c;
      sy += w * r;
    }
  }
  if (weight == 0) return {std::nan(""), std::nan("")};
  return VelumoLib::RasterToDrawing({sx / weight, sy / weight}, image.height());
}

// The largest distance of points (t, v) from their least-squares line
// v = a + b t.
double Straightness(const std::vector<std::pair<double, double>>& points) {
  double st = 0, sv = 0, stt = 0, stv = 0;
  for (const auto& [t, v] : points) {
    st += t;
    sv += v;
    stt += t * t;
    stv += t * v;
  }
  const double n = double(points.size());
  const double b = (n * stv - st * sv) / (n * stt - st * st), a = (sv - b * st) / n;
  double worst = 0;
  for (const auto& [t, v] : points) worst = std::max(worst, std::fabs(v - a - b * t));
  return worst / std::sqrt(1 + b * b);
}

// The façade marked with the tool where the photograph shows its cornices
// and pilasters, corrected: the bands come out straight, and every rosette
// stands where the fitted model, about the optical axis, takes it.
TEST_F(MarkerToolTest, CorrectedPointsLieWhereTheModelAboutTheAxisPutsThem) {
  RunSession([&](TSession& s) {
    photo = FramePhotograph();
    const auto file = s.WorkFolder() / "barrel.png";
    ASSERT_TRUE(photo.save(QString::fromStdString(file.string())));
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(file));
    ASSERT_NE(form, nullptr);
    form->SourceImage()->SetOpticalAxis(&kFrameAxis);
    s.SetView(*form, 0.5, {600, 450});

    std::vector<T_POINT2D> clicks;
    auto mark = [&](T_POINT2D a, T_POINT2D b) {
      clicks.push_back(FrameDistort(a));
      clicks.push_back(FrameDistort(b));
      clicks.push_back(FrameDistort({(a.x + b.x) / 2, (a.y + b.y) / 2}));
    };
    for (const double y : kCornices) mark({kBandFrom + 10, y}, {kCorniceEnd - 10, y});
    for (const double x : kPilasters) mark({x, kBandFrom + 10}, {x, kPilasterEnd - 10});
    PlaceMarker(s, clicks, TInput::kTyped);
    const TObjects placed = ReadObjects(form->SourceImage());
    ASSERT_EQ(placed.markerPoints.size(), clicks.size());

    const std::optional<QImage> result = Undistort(s);
    ASSERT_TRUE(result.has_value()) << s.Boxes().join('|').toStdString();
    ASSERT_EQ(result->size(), photo.size());
    EXPECT_TRUE(result->save(PicturePath("barrel_corrected.png")));

    // The model the command fits to the same markers about the same axis.
    const auto fitted = FitOf(placed, kFrameWidth, kFrameHeight);
    ASSERT_TRUE(fitted.has_value());
    const TCorrection model{*fitted, QPointF(kFrameAxis.x, kFrameAxis.y)};
    auto corrected = [&](T_POINT2D u) {
      const T_POINT2D q = FrameDistort(u);
      const QPointF p = model.Locate(QPointF(q.x, q.y));
      return T_POINT2D{p.x(), p.y()};
    };

    for (const T_POINT2D& rosette : kRosettes) {
      const T_POINT2D expected = corrected(rosette);
      const T_POINT2D found = DarkCentre(*result, expected, TAcross::kBoth, 12);
      SCOPED_TRACE(::testing::Message()
                   << "rosette (" << rosette.x << ", " << rosette.y << "): expected (" << expected.x
                   << ", " << expected.y << "), found (" << found.x << ", " << found.y << ")");
      EXPECT_NEAR(found.x, expected.x, 0.1);
      EXPECT_NEAR(found.y, expected.y, 0.1);
    }

    // Each band's centre every 10 units along it, clear of the crossings:
    // bowed in the photograph, where the model takes it in the corrected
    // image, and there straight but for what the three points of a marker
    // leave of the bow.
    struct TBand {
      bool cornice;
      double at, from, to;
      const double* crossings;
    };
    const TBand bands[] = {
        {true, kCornices[0], kBandFrom + 10, kCorniceEnd - 10, kPilasters},
        {true, kCornices[1], kBandFrom + 10, kCorniceEnd - 10, kPilasters},
        {false, kPilasters[0], kBandFrom + 10, kPilasterEnd - 10, kCornices},
        {false, kPilasters[1], kBandFrom + 10, kPilasterEnd - 10, kCornices},
    };
    for (const TBand& band : bands) {
      SCOPED_TRACE(::testing::Message()
                   << (band.cornice ? "cornice at " : "pilaster at ") << band.at);
      const TAcross across = band.cornice ? TAcross::kY : TAcross::kX;
      auto along = [&](T_POINT2D p) { return band.cornice ? p.x : p.y; };
      auto off = [&](T_POINT2D p) { return band.cornice ? p.y : p.x; };
      std::vector<std::pair<double, double>> bowed, straight;
      for (double t = band.from; t <= band.to; t += 10) {
        if (std::fabs(t - band.crossings[0]) < 20 || std::fabs(t - band.crossings[1]) < 20)
          continue;
        const T_POINT2D u = band.cornice ? T_POINT2D{t, band.at} : T_POINT2D{band.at, t};
        const T_POINT2D shown = FrameDistort(u);
        bowed.emplace_back(along(shown), off(DarkCentre(photo, shown, across, 15)));
        const T_POINT2D expected = corrected(u);
        const double found = off(DarkCentre(*result, expected, across, 15));
        EXPECT_NEAR(found, off(expected), 0.1) << "at " << t;
        straight.emplace_back(along(expected), found);
      }
      EXPECT_GT(Straightness(bowed), 10.0);
      EXPECT_LT(Straightness(straight), 1.0);
    }
  });
}

// ---- a grid of 1200 x 800 drawing points, straight or through a lens

// Dark lines 4 units wide on a light wall, in undistorted drawing points,
// photographed about the middle: distorted = axis + d (1 + k |d|^2).
constexpr int kGridWidth = 1200, kGridHeight = 800;
const T_POINT2D kGridAxis{600, 400};
constexpr double kGridColumns[] = {70, 186, 400, 600, 800, 1014, 1130};
constexpr double kGridRows[] = {40, 155, 400, 645, 760};

T_POINT2D GridDistort(T_POINT2D u, double k) {
  const double dx = u.x - kGridAxis.x, dy = u.y - kGridAxis.y;
  const double f = 1 + k * (dx * dx + dy * dy);
  return {kGridAxis.x + dx * f, kGridAxis.y + dy * f};
}

// Dark lines 4 units wide on a light wall at the columns and rows given, in
// undistorted drawing points, photographed about `axis` through a lens:
// `undistorted` gives the scene's radius of a radius of the photograph.
template <typename Undistorted>
QImage LinesPhotograph(int width, int height, T_POINT2D axis, const std::vector<double>& columns,
                       const std::vector<double>& rows, Undistorted undistorted) {
  QImage out(width, height, QImage::Format_RGB888);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const T_POINT2D p = VelumoLib::RasterToDrawing({double(col), double(row)}, height);
      const double dx = p.x - axis.x, dy = p.y - axis.y;
      const double rd = std::hypot(dx, dy);
      const double f = rd > 0 ? undistorted(rd) / rd : 1.0;
      const T_POINT2D u{axis.x + dx * f, axis.y + dy * f};
      double near = 1e9;
      for (const double x : columns) near = std::min(near, std::fabs(u.x - x));
      for (const double y : rows) near = std::min(near, std::fabs(u.y - y));
      const double wall = std::clamp((near - 2.0) / 2 + 0.5, 0.0, 1.0);
      const int g = int(40 + (kWall - 40) * wall + 0.5);
      out.setPixel(col, row, qRgb(g, g, g));
    }
  }
  return out;
}

QImage GridPhotograph(double k) {
  return LinesPhotograph(kGridWidth, kGridHeight, kGridAxis,
                         {std::begin(kGridColumns), std::end(kGridColumns)},
                         {std::begin(kGridRows), std::end(kGridRows)}, [k](double rd) {
                           double r = rd;
                           for (int i = 0; i < 30; ++i)
                             r -= (r * (1 + k * r * r) - rd) / (1 + 3 * k * r * r);
                           return r;
                         });
}

// The share of the image the correction left without the photograph: the
// corrector's white, lighter than any wall.
double Background(const QImage& image) {
  std::int64_t white = 0;
  for (int row = 0; row < image.height(); ++row) {
    for (int col = 0; col < image.width(); ++col) white += qGray(image.pixel(col, row)) > 245;
  }
  return double(white) / (double(image.width()) * image.height());
}

// A straight line of the scene, in undistorted drawing points.
struct TLine {
  T_POINT2D a, b;
};

// A line from a to b, across (a.y == b.y) or up, found on the pixels every
// hundredth of its length clear of the lines that cross it: as the
// photograph shows it, and in the corrected image where the correction
// takes it. Each point as (along, across) the line.
struct TLineFound {
  std::vector<std::pair<double, double>> bowed, straight;
};

template <typename Distort>
TLineFound FindLine(const QImage& photo, const QImage& corrected, T_POINT2D a, T_POINT2D b,
                    const std::vector<double>& crossings, Distort distort,
                    const TCorrection& model) {
  const bool across = a.y == b.y;
  TLineFound found;
  for (double t = 0; t <= 1.0; t += 0.01) {
    const T_POINT2D u{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    bool crossing = false;
    for (const double c : crossings)
      crossing = crossing || std::fabs((across ? u.x : u.y) - c) < 20;
    if (crossing) continue;
    const T_POINT2D shown = distort(u);
    const QPointF at = model.Locate(QPointF(shown.x, shown.y));
    const TAcross dir = across ? TAcross::kY : TAcross::kX;
    const T_POINT2D before = DarkCentre(photo, shown, dir, 12);
    const T_POINT2D after = DarkCentre(corrected, {at.x(), at.y()}, dir, 12);
    found.bowed.emplace_back(across ? before.x : before.y, across ? before.y : before.x);
    found.straight.emplace_back(across ? after.x : after.y, across ? after.y : after.x);
  }
  return found;
}

class GridMarkerTest : public MarkerToolTest {
 protected:
  TSourceImageForm* OpenGrid(TSession& s, double k) {
    return OpenLines(s, GridPhotograph(k), "grid.png", kGridAxis, 0.5);
  }
  // The photograph in its window, the optical axis at `axis`, the view
  // about it.
  TSourceImageForm* OpenLines(TSession& s, QImage image, const char* name, T_POINT2D axis,
                              double scale) {
    photo = std::move(image);
    const auto file = s.WorkFolder() / name;
    EXPECT_TRUE(photo.save(QString::fromStdString(file.string())));
    TSourceImageForm* form = s.OpenSourceFromTree(s.NewProjectWithImage(file));
    if (!form) return nullptr;
    form->SourceImage()->SetOpticalAxis(&axis);
    s.SetView(*form, scale, {axis.x, axis.y});
    return form;
  }
  // The coefficients the command fits to the window's markers, their clicks
  // weighed at the precision the window kept for them.
  static std::optional<VelumoLib::TVelumoBPDistCoeffs> WindowFit(
      TSourceImageForm& form, double width, double height,
      VelumoLib::TBPDistVerdict* verdict = nullptr) {
    std::uint32_t count = 0;
    form.SourceImage()->GetDistortionMarkerCount(&count);
    double precision = 0.0;
    for (std::uint32_t i = 0; i < count; ++i) {
      VelumoLib::VelumoSrcDistortionMarker m{};
      m.Size = sizeof m;
      if (form.SourceImage()->GetDistortionMarker(i, &m) == 0)
        precision = std::max(precision, form.MarkerClickPrecision(m.ID));
    }
    return FitOf(ReadObjects(form.SourceImage()), width, height, verdict, precision);
  }
  // The straight grid marked as for NoImageFrom, then Ctrl+D: the image is
  // made and one message box tells the correction as partial, in the words
  // of the fit's own verdict on the window's markers; its text.
  QString PartialFrom(TSession& s, const std::vector<T_POINT2D>& points) {
    TSourceImageForm* form = OpenGrid(s, 0.0);
    EXPECT_NE(form, nullptr);
    if (!form) return {};
    EXPECT_TRUE(form->ZoomToFit());
    s.Settle();
    PlaceMarker(s, points, TInput::kTyped);
    VelumoLib::TBPDistVerdict verdict;
    EXPECT_TRUE(WindowFit(*form, kGridWidth, kGridHeight, &verdict).has_value());
    const std::uint32_t sources = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6281));
    EXPECT_TRUE(Undistort(s).has_value());
    EXPECT_EQ(SourceCount(s), sources + 1);
    EXPECT_EQ(s.Boxes().size(), 1);
    EXPECT_EQ(s.Boxes().value(0), UndistortWeakText(verdict.kept, verdict.shown));
    return s.Boxes().value(0);
  }
  // The code and the points of the image's marker at the index, as the
  // messages name it.
  static QString MarkerName(TSourceImageForm& form, std::uint32_t index) {
    VelumoLib::VelumoSrcDistortionMarker m{};
    m.Size = sizeof m;
    EXPECT_EQ(form.SourceImage()->GetDistortionMarker(index, &m), 0u);
    QStringList points;
    for (int i = 0; i < 3; ++i) {
      const T_POINT2D p = m.Points[i];
      points << QString::number(p.x) + "," + QString::number(p.y);
    }
    return QString::fromStdU16String(m.Code) + " (" + points.join(' ') + ")";
  }
  // The straight grid marked with the points typed as read off the whole
  // photograph in the window, then Ctrl+D: no image is made and one message
  // box, led by `heading`, comes; its text.
  QString NoImageFrom(TSession& s, const std::vector<T_POINT2D>& points, const QString& heading) {
    TSourceImageForm* form = OpenGrid(s, 0.0);
    EXPECT_NE(form, nullptr);
    if (!form) return {};
    EXPECT_TRUE(form->ZoomToFit());
    s.Settle();
    PlaceMarker(s, points, TInput::kTyped);
    const std::uint32_t sources = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, heading);
    EXPECT_FALSE(Undistort(s, false).has_value());
    EXPECT_EQ(SourceCount(s), sources);
    EXPECT_EQ(s.Boxes().size(), 1);
    return s.Boxes().value(0);
  }
};

// A straight grid marked with a pixel or so of scatter in the clicks: a
// lens the markers cannot rule out could still bow the lines near the
// borders by more than a pixel, so the user is asked for more edges, no
// marker is blamed and no image is made.
TEST_F(GridMarkerTest, MarkersStraightWithinAClickAddNoImage) {
  const struct {
    const char* name;
    std::vector<T_POINT2D> points;
  } rows[] = {
      {"three",
       {{200, 645},
        {1000, 645},
        {600, 646},
        {186, 100},
        {186, 700},
        {187, 400},
        {200, 155},
        {1000, 155},
        {600, 154.5}}},
      {"six",
       {{200, 645},
        {1000, 645},
        {600, 646},
        {186, 100},
        {186, 700},
        {187, 400},
        {200, 155},
        {1000, 155},
        {600, 154.5},
        {1014, 100},
        {1014, 700},
        {1015, 400},
        {200, 400},
        {1000, 400},
        {600, 401},
        {600, 100},
        {600, 700},
        {599, 400}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      const QString told = NoImageFrom(s, row.points, GetMsg(msg::m6167));
      EXPECT_TRUE(told.contains(GetMsg(msg::m6271))) << told.toStdString();
      EXPECT_FALSE(told.contains(GetMsg(msg::m6180))) << told.toStdString();
    });
  }
}

// The same straight grid's six markers brought by the project, not placed
// in this window: they count as placed at the window's fit zoom, and the
// user is asked for more edges as when typed there.
TEST_F(GridMarkerTest, MarkersOfUnknownZoomCountAsPlacedAtTheFitZoom) {
  const std::vector<T_POINT2D> points = {
      {200, 645}, {1000, 645}, {600, 646},   {186, 100},  {186, 700},  {187, 400},
      {200, 155}, {1000, 155}, {600, 154.5}, {1014, 100}, {1014, 700}, {1015, 400},
      {200, 400}, {1000, 400}, {600, 401},   {600, 100},  {600, 700},  {599, 400}};
  RunSession([&](TSession& s) {
    TSourceImageForm* form = OpenGrid(s, 0.0);
    ASSERT_NE(form, nullptr);
    for (std::size_t i = 0; i < points.size(); i += 3)
      AddMarker(form->SourceImage(), points[i], points[i + 1], points[i + 2]);
    const std::uint32_t sources = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6167));
    EXPECT_FALSE(Undistort(s, false).has_value());
    EXPECT_EQ(SourceCount(s), sources);
    ASSERT_EQ(s.Boxes().size(), 1);
    EXPECT_TRUE(s.Boxes().front().contains(GetMsg(msg::m6271))) << s.Boxes().front().toStdString();
  });
}

// Markers that no radial lens gives: the correction is refused, the message
// names the marker by its code and its points, and no image is made. An
// edge through the axis beside it tells the fit nothing: the fit's trial
// without the bowed marker is singular, and shows no box of its own. A
// short marker near the middle bowed within its clicks at the fit zoom
// tells nothing of the lens: the user is told to mark edges away from the
// middle instead.
TEST_F(GridMarkerTest, ABowNoLensGivesIsRefusedNamingItsMarker) {
  const struct {
    const char* name;
    std::vector<T_POINT2D> points;
    bool tellsNothing = false;
  } rows[] = {
      {"chord near the centre", {{200, 400}, {600, 400}, {1000, 430}}},
      {"near the centre", {{520, 450}, {680, 450}, {600, 452}}, true},
      {"bowed 140 pixels", {{150, 740}, {1050, 740}, {600, 600}}},
      {"bowed 140 pixels, then an edge through the axis",
       {{150, 740}, {1050, 740}, {600, 600}, {500, 350}, {700, 450}, {600, 430}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RunSession([&](TSession& s) {
      // The library's reports show as boxes, as after any computation.
      InstallLibraryReportProc();
      const QString told = NoImageFrom(s, row.points, GetMsg(msg::m6167));
      VelumoLib::SetReportProc(nullptr, nullptr);
      auto* form = dynamic_cast<TSourceImageForm*>(TFenzoMainForm::Instance()->ActiveFenzoChild());
      ASSERT_NE(form, nullptr);
      const QString name = MarkerName(*form, 0);
      EXPECT_EQ(told.contains(name), !row.tellsNothing)
          << told.toStdString() << " / " << name.toStdString();
      EXPECT_EQ(told.contains(GetMsg(msg::m6180)), !row.tellsNothing);
      EXPECT_EQ(told.contains(GetMsg(msg::m6471)), row.tellsNothing);
    });
  }
}

// Six whole edges of a 1200 x 800 photograph through a barrel moving the
// corners 40 pixels, typed, the right vertical's middle 40 pixels off its
// edge: that marker is named, not the photograph called straight; four
// markers in the upper left corner of a barrel moving them 12 pixels ask
// for marks in another part, not that no correction is needed.
TEST_F(GridMarkerTest, ADisagreeingMarkerIsNamedAndACornerAsksForMarksElsewhere) {
  const std::vector<T_POINT2D> careless = {
      {41.98, 787.52},   {41.61, 11.56},    {33.07, 400.50},   {1139.99, 788.40}, {1139.85, 12.24},
      {1109.08, 400.32}, {18.14, 767.34},   {1182.21, 767.32}, {600.21, 780.30},  {18.16, 52.14},
      {1181.51, 51.58},  {599.97, 39.89},   {369.72, 788.45},  {369.17, 11.62},   {365.81, 478.61},
      {17.51, 240.72},   {1182.50, 240.79}, {599.72, 235.82}};
  RunSession([&](TSession& s) {
    const QString told = NoImageFrom(s, careless, GetMsg(msg::m6167));
    auto* form = dynamic_cast<TSourceImageForm*>(TFenzoMainForm::Instance()->ActiveFenzoChild());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(told.contains(MarkerName(*form, 1))) << told.toStdString();
    EXPECT_FALSE(told.contains(MarkerName(*form, 4))) << told.toStdString();
    EXPECT_TRUE(told.contains(GetMsg(msg::m6180)));
  });
  const std::vector<T_POINT2D> corner = {{71.77, 788.35},  {69.80, 533.82},  {70.27, 661.21},
                                         {170.00, 787.91}, {167.63, 533.83}, {168.27, 660.58},
                                         {17.69, 778.83},  {399.96, 782.31}, {207.25, 781.76},
                                         {17.93, 680.81},  {399.56, 684.19}, {207.44, 683.41}};
  RunSession([&](TSession& s) {
    const QString told = NoImageFrom(s, corner, GetMsg(msg::m6167));
    EXPECT_TRUE(told.contains(GetMsg(msg::m6271))) << told.toStdString();
  });
}

// Markers on the two diagonals, the middle row and the middle column of the
// grid, typed as read at the fit zoom: lines through the middle stay
// straight under any lens, so the markers cannot tell it. The user is told
// so and to mark edges away from the middle, not that no correction is
// needed, and no marker is named.
TEST_F(GridMarkerTest, MarkersThroughTheMiddleAskForEdgesAwayFromIt) {
  const std::vector<T_POINT2D> points = {{81.47, 53.90},  {1118.98, 745.92}, {625.93, 416.84},
                                         {81.18, 745.88}, {1118.74, 54.09},  {593.09, 404.71},
                                         {55.22, 400.21}, {1145.21, 399.78}, {609.62, 399.98},
                                         {599.90, 34.04}, {600.53, 765.88},  {600.04, 349.76}};
  RunSession([&](TSession& s) {
    const QString told = NoImageFrom(s, points, GetMsg(msg::m6167));
    EXPECT_TRUE(told.contains(GetMsg(msg::m6470))) << told.toStdString();
    EXPECT_TRUE(told.contains(GetMsg(msg::m6471))) << told.toStdString();
    EXPECT_FALSE(told.contains(GetMsg(msg::m6180))) << told.toStdString();
  });
}

// Four border edges of a 1200 x 800 photograph through a barrel moving the
// corners 6 pixels, typed as clicked with a pixel of scatter at the fit
// zoom: they hint at the lens without showing it. Only a correction damped
// to bend no line by more than a pixel is made, and the user is told that
// it leaves most of the bow and to mark more edges over the photograph,
// not that no correction is needed.
TEST_F(GridMarkerTest, BorderMarkersThatOnlyHintAtAMildLensAskForMoreEdges) {
  const std::vector<T_POINT2D> points = {{48.10, 80.70},   {1152.94, 81.06},  {600.26, 78.56},
                                         {47.14, 717.58},  {1152.21, 717.97}, {597.71, 718.06},
                                         {94.04, 47.83},   {93.19, 751.90},   {92.30, 400.19},
                                         {1106.31, 47.97}, {1107.02, 752.36}, {1109.58, 400.92}};
  RunSession([&](TSession& s) {
    const QString told = PartialFrom(s, points);
    EXPECT_TRUE(told.contains(GetMsg(msg::m6283))) << told.toStdString();
    EXPECT_FALSE(told.contains(GetMsg(msg::m6174))) << told.toStdString();
  });
}

// Six lines of a moustache lens's grid, each marked in two halves from its
// ends to its middle with a pixel or two of scatter in the clicks, the
// second half of each line then left out, typed at the fit zoom: the halves
// alone bow little more than the clicks scatter, and a correction from them
// could bend a line of the grid more than the photograph did. Only one
// damped to bend none by more than a pixel is made, told as leaving most of
// the bow with the advice to mark more edges; no marker is blamed.
TEST_F(GridMarkerTest, HalfEdgeMarkersThatCannotPinTheLensAreRefusedNamingThePart) {
  const std::vector<T_POINT2D> points = {
      {53.3, 51.4},    {601.4, 45.9},   {322.2, 46.4},   {1148.8, 51.4},  {600.1, 47.3},
      {877.6, 46.4},   {51.6, 749.1},   {599.5, 752.6},  {322.9, 753.5},  {1148.6, 747.5},
      {599.6, 754.5},  {876.6, 753.7},  {51.4, 51.7},    {46.1, 401.8},   {46.5, 223.9},
      {53.5, 747.8},   {44.7, 400.3},   {45.9, 576.5},   {1148.5, 51.1},  {1154.3, 399.2},
      {1152.6, 222.4}, {1148.5, 746.8}, {1155, 400.5},   {1151.4, 575.8}, {47.9, 247.7},
      {600.9, 248},    {322.9, 248.2},  {1153.2, 249.7}, {600.7, 249.9},  {876.5, 247.1},
      {346.6, 45.7},   {347.9, 399},    {346.3, 224.6},  {347.6, 755.2},  {348.1, 401.5},
      {348.5, 577.2}};
  std::vector<T_POINT2D> halves;
  for (std::size_t i = 0; i < points.size(); i += 6)
    halves.insert(halves.end(), points.begin() + i, points.begin() + i + 3);
  RunSession([&](TSession& s) {
    const QString told = PartialFrom(s, halves);
    EXPECT_TRUE(told.contains(GetMsg(msg::m6283))) << told.toStdString();
    EXPECT_FALSE(told.contains(GetMsg(msg::m6180))) << told.toStdString();
  });
}

// Barrel and pincushion grids whose outer lines bow by some 25 pixels,
// marked along 1, 3 and 6 lines: the corrected image shows the outer lines
// straight, the background no more than a few hundredths of the image.
TEST_F(GridMarkerTest, LensGridsComeOutStraight) {
  // The top line, 360 above the axis over 500 each side: bow = |k| h L^2.
  const double k = 25.0 / (360.0 * 500.0 * 500.0);
  const TLine lines[] = {{{100, 760}, {1100, 760}}, {{100, 40}, {1100, 40}},
                         {{70, 100}, {70, 700}},    {{1130, 100}, {1130, 700}},
                         {{100, 155}, {1100, 155}}, {{400, 100}, {400, 700}}};
  for (const double sign : {-1.0, 1.0}) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, std::size_t{6}}) {
      SCOPED_TRACE(::testing::Message()
                   << (sign < 0 ? "barrel, " : "pincushion, ") << count << " markers");
      RunSession([&](TSession& s) {
        TSourceImageForm* form = OpenGrid(s, sign * k);
        ASSERT_NE(form, nullptr);
        std::vector<T_POINT2D> clicks;
        for (std::size_t i = 0; i < count; ++i) {
          const TLine& l = lines[i];
          clicks.push_back(GridDistort(l.a, sign * k));
          clicks.push_back(GridDistort(l.b, sign * k));
          clicks.push_back(GridDistort({(l.a.x + l.b.x) / 2, (l.a.y + l.b.y) / 2}, sign * k));
        }
        PlaceMarker(s, clicks, TInput::kTyped);
        const std::optional<QImage> result = Undistort(s);
        ASSERT_TRUE(result.has_value()) << s.Boxes().join('|').toStdString();
        ASSERT_EQ(result->size(), photo.size());
        EXPECT_TRUE(s.Boxes().isEmpty()) << s.Boxes().join('|').toStdString();
        const auto fitted = WindowFit(*form, kGridWidth, kGridHeight);
        ASSERT_TRUE(fitted.has_value());
        const TCorrection model{*fitted, QPointF(kGridAxis.x, kGridAxis.y)};
        // The four outer lines, found on the pixels of both images every 10
        // units, clear of the crossings.
        for (std::size_t i = 0; i < 4; ++i) {
          SCOPED_TRACE(::testing::Message() << "line " << i);
          const TLine& l = lines[i];
          const TLineFound found = FindLine(
              photo, *result, l.a, l.b,
              l.a.y == l.b.y ? std::vector<double>(std::begin(kGridColumns), std::end(kGridColumns))
                             : std::vector<double>(std::begin(kGridRows), std::end(kGridRows)),
              [&](T_POINT2D u) { return GridDistort(u, sign * k); }, model);
          EXPECT_GT(Straightness(found.bowed), 5.0);
          EXPECT_LT(Straightness(found.straight), 1.3);
        }
        EXPECT_LT(Background(*result), 0.04);
      });
    }
  }
}

// ---- a grid of 3000 x 2000 drawing points through lenses of r^3 and r^5

// distorted = axis + d (1 + k1 (|d| / R)^2 + k2 (|d| / R)^4), R the half
// diagonal. Of opposite signs the terms bow a line one way near the middle
// and the other way near the borders (a moustache).
constexpr int kWideWidth = 3000, kWideHeight = 2000;
const T_POINT2D kWideAxis{1500, 1000};
const std::vector<double> kWideColumns{100, 750, 1500, 2250, 2900};
const std::vector<double> kWideRows{100, 500, 1000, 1500, 1900};

struct TTwoTermLens {
  double k1, k2;
  // The lens's factor of a radius, squared over R squared.
  double Factor(double t2) const { return 1 + k1 * t2 + k2 * t2 * t2; }
  static double HalfDiagonal2() { return kWideAxis.x * kWideAxis.x + kWideAxis.y * kWideAxis.y; }
  T_POINT2D Distort(T_POINT2D u) const {
    const double dx = u.x - kWideAxis.x, dy = u.y - kWideAxis.y;
    const double f = Factor((dx * dx + dy * dy) / HalfDiagonal2());
    return {kWideAxis.x + dx * f, kWideAxis.y + dy * f};
  }
  // The scene's radius of a radius of the photograph, by Newton.
  double Undistorted(double rd) const {
    double r = rd;
    for (int i = 0; i < 12; ++i) {
      const double t2 = r * r / HalfDiagonal2();
      r -= (r * Factor(t2) - rd) / (1 + 3 * k1 * t2 + 5 * k2 * t2 * t2);
    }
    return r;
  }
};

// Lines a user marks: near the four borders, then one across and one up
// inside.
const TLine kWideMarked[] = {{{150, 1900}, {2850, 1900}}, {{150, 100}, {2850, 100}},
                             {{100, 150}, {100, 1850}},   {{2900, 150}, {2900, 1850}},
                             {{150, 500}, {2850, 500}},   {{750, 150}, {750, 1850}}};

// Clicks off by 0.5 to 2 units in any direction, the same for the same
// seed; seed 0 clicks exactly.
class TClickScatter {
 public:
  explicit TClickScatter(std::uint32_t seed) : random_(seed), exact_(seed == 0) {}
  T_POINT2D Off(T_POINT2D p) {
    if (exact_) return p;
    const double by = 0.5 + 1.5 * unit_(random_), angle = 2 * M_PI * unit_(random_);
    return {p.x + by * std::cos(angle), p.y + by * std::sin(angle)};
  }

 private:
  std::mt19937 random_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
  bool exact_;
};

// The grid's rows and columns across the wide photograph.
std::vector<TLine> WideGridLines() {
  std::vector<TLine> grid;
  for (const double y : kWideRows) grid.push_back({{150, y}, {2850, y}});
  for (const double x : kWideColumns) grid.push_back({{x, 150}, {x, 1850}});
  return grid;
}

class TwoTermLensTest : public GridMarkerTest {
 protected:
  TSourceImageForm* OpenWide(TSession& s, const TTwoTermLens& lens) {
    return OpenLines(s,
                     LinesPhotograph(kWideWidth, kWideHeight, kWideAxis, kWideColumns, kWideRows,
                                     [&lens](double rd) { return lens.Undistorted(rd); }),
                     "wide.png", kWideAxis, 0.25);
  }
  // Where the correction fitted to the markers takes points, about the axis
  // moved as the fit moved it.
  static TCorrection CorrectionOf(const VelumoLib::TVelumoBPDistCoeffs& fitted) {
    return {fitted,
            QPointF(kWideAxis.x + fitted.CenterShift.x, kWideAxis.y + fitted.CenterShift.y)};
  }
  // A line of the scene found on the pixels of the photograph and of the
  // corrected image.
  TLineFound Found(const QImage& corrected, const TTwoTermLens& lens, const TLine& l,
                   const TCorrection& model) const {
    return FindLine(
        photo, corrected, l.a, l.b, l.a.y == l.b.y ? kWideColumns : kWideRows,
        [&lens](T_POINT2D u) { return lens.Distort(u); }, model);
  }
  // Each line marked in two halves from its ends to its middle (an end,
  // the middle, the point between), clicked through `scatter`.
  static std::vector<T_POINT2D> HalvesClicked(const TTwoTermLens& lens,
                                              std::span<const TLine> lines,
                                              TClickScatter& scatter) {
    std::vector<T_POINT2D> clicks;
    auto click = [&](T_POINT2D u) { return scatter.Off(lens.Distort(u)); };
    for (const TLine& l : lines) {
      const T_POINT2D mid{(l.a.x + l.b.x) / 2, (l.a.y + l.b.y) / 2};
      for (const T_POINT2D end : {l.a, l.b}) {
        clicks.push_back(click(end));
        clicks.push_back(click(mid));
        clicks.push_back(click({(end.x + mid.x) / 2, (end.y + mid.y) / 2}));
      }
    }
    return clicks;
  }
  // Whether the verdict tells the correction as partial: it can leave
  // much of the bow the markers show.
  static bool Weak(const VelumoLib::TBPDistVerdict& verdict) {
    return verdict.kept > 1.0 && verdict.kept >= 0.4 * verdict.shown;
  }
  // Ctrl+D on markers the fit corrects: the image is made, with one box
  // telling the correction as partial where the verdict is weak, else none.
  static std::optional<QImage> CorrectedAsTold(TSession& s,
                                               const VelumoLib::TBPDistVerdict& verdict) {
    const bool weak = Weak(verdict);
    if (weak) s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6281));
    std::optional<QImage> result = Undistort(s);
    EXPECT_TRUE(result.has_value()) << s.Boxes().join('|').toStdString();
    EXPECT_EQ(s.Boxes().size(), weak ? 1 : 0) << s.Boxes().join('|').toStdString();
    return result;
  }
  // Every line of the grid, found on the pixels, no more bowed in the
  // corrected image than in the photograph beyond a pixel.
  void ExpectNoGridLineBentBeyond(const QImage& corrected, const TTwoTermLens& lens,
                                  const TCorrection& model) const {
    for (const TLine& l : WideGridLines()) {
      SCOPED_TRACE(::testing::Message() << "line from " << l.a.x << "," << l.a.y);
      const TLineFound found = Found(corrected, lens, l, model);
      EXPECT_LT(Straightness(found.straight), Straightness(found.bowed) + 1.0);
    }
  }
  // The ends and the middle of each line as the photograph shows them.
  static std::vector<T_POINT2D> Clicks(const TTwoTermLens& lens) {
    std::vector<T_POINT2D> clicks;
    for (const TLine& l : kWideMarked) {
      clicks.push_back(lens.Distort(l.a));
      clicks.push_back(lens.Distort(l.b));
      clicks.push_back(lens.Distort({(l.a.x + l.b.x) / 2, (l.a.y + l.b.y) / 2}));
    }
    return clicks;
  }
};

// A moustache lens and a strong barrel one whose r^5 term matters, six
// lines marked with the tool, Ctrl+D: the corrected image shows every
// marked line straight to a few tenths of a pixel, from more than a pixel
// off its straightest line before.
TEST_F(TwoTermLensTest, LinesThroughLensesOfTwoTermsComeOutStraight) {
  for (const TTwoTermLens lens : {TTwoTermLens{-0.03, 0.03}, TTwoTermLens{-0.03, -0.02}}) {
    SCOPED_TRACE(::testing::Message() << "k1 " << lens.k1 << ", k2 " << lens.k2);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = OpenWide(s, lens);
      ASSERT_NE(form, nullptr);
      // Exact points: typed as read off the photograph zoomed in.
      s.SetView(*form, kCloseZoom, kWideAxis);
      PlaceMarker(s, Clicks(lens), TInput::kTyped);
      const std::optional<QImage> result = Undistort(s);
      ASSERT_TRUE(result.has_value()) << s.Boxes().join('|').toStdString();
      ASSERT_EQ(result->size(), photo.size());
      EXPECT_TRUE(s.Boxes().isEmpty()) << s.Boxes().join('|').toStdString();
      EXPECT_TRUE(result->save(
          PicturePath(QStringLiteral("two_terms_%1_%2.png").arg(lens.k1).arg(lens.k2))));
      const auto fitted = WindowFit(*form, kWideWidth, kWideHeight);
      ASSERT_TRUE(fitted.has_value());
      const TCorrection model{*fitted, QPointF(kWideAxis.x, kWideAxis.y)};
      for (std::size_t i = 0; i < std::size(kWideMarked); ++i) {
        SCOPED_TRACE(::testing::Message() << "line " << i);
        const TLine& l = kWideMarked[i];
        const TLineFound found = FindLine(
            photo, *result, l.a, l.b, l.a.y == l.b.y ? kWideColumns : kWideRows,
            [&lens](T_POINT2D u) { return lens.Distort(u); }, model);
        EXPECT_GT(Straightness(found.bowed), 1.0);
        EXPECT_LT(Straightness(found.straight), 0.3);
      }
    });
  }
}

// The six lines through the moustache lens, each point clicked a pixel or
// two off (four draws): a correction either comes with every line of the
// grid, marked or not, found on the pixels no more bowed than in the
// photograph beyond a pixel, or is refused with a message and no image. A
// correction that can leave lines with much of the bow the markers show
// says so once the image is made (here in at least one draw).
TEST_F(TwoTermLensTest, ScatteredClicksNeverBendAGridLineMoreThanThePhotograph) {
  const TTwoTermLens lens{-0.03, 0.03};
  int weakTold = 0;
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = OpenWide(s, lens);
      ASSERT_NE(form, nullptr);
      TClickScatter scatter(seed);
      std::vector<T_POINT2D> clicks = Clicks(lens);
      for (T_POINT2D& p : clicks) p = scatter.Off(p);
      PlaceMarker(s, clicks, TInput::kTyped);
      VelumoLib::TBPDistVerdict verdict;
      const auto fitted = WindowFit(*form, kWideWidth, kWideHeight, &verdict);
      if (!fitted) {
        const std::uint32_t sources = SourceCount(s);
        s.ExpectBox(TMsgAnswer::kOk);
        EXPECT_FALSE(Undistort(s, false).has_value());
        EXPECT_EQ(SourceCount(s), sources);
        ASSERT_EQ(s.Boxes().size(), 1);
        EXPECT_TRUE(s.Boxes().front().startsWith(GetMsg(msg::m6167)) ||
                    s.Boxes().front().startsWith(GetMsg(msg::m6174)))
            << s.Boxes().front().toStdString();
        return;
      }
      // A correction that leaves much of the bow the markers show says so.
      weakTold += Weak(verdict);
      const std::optional<QImage> result = CorrectedAsTold(s, verdict);
      ASSERT_TRUE(result.has_value());
      ExpectNoGridLineBentBeyond(*result, lens, CorrectionOf(*fitted));
    });
  }
  EXPECT_GE(weakTold, 1);
}

// The six lines through the moustache lens, each marked in two halves from
// its ends to its middle, typed exactly zoomed in, or with a pixel or two of
// scatter as clicked at the fit zoom: the halves meeting at the middle are
// taken as one edge and the correction is made. Exact, it comes without a
// message and every line of the grid found on the pixels comes out
// straight, the marked ones from more than a pixel off their straightest
// line before. Scattered, the clicks pin the lens down less: the correction
// is told as partial where it can leave much of the bow, and no line of the
// grid is left more bowed than in the photograph beyond a pixel; else every
// line comes out straight to a pixel.
TEST_F(TwoTermLensTest, LinesMarkedInHalvesComeOutStraight) {
  const TTwoTermLens lens{-0.03, 0.03};
  for (const std::uint32_t seed : {0u, 1u, 2u}) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = OpenWide(s, lens);
      ASSERT_NE(form, nullptr);
      TClickScatter scatter(seed);
      const std::vector<T_POINT2D> clicks = HalvesClicked(lens, kWideMarked, scatter);
      // Exact points typed as read off the photograph zoomed in.
      if (seed == 0) s.SetView(*form, kCloseZoom, kWideAxis);
      PlaceMarker(s, clicks, TInput::kTyped);
      VelumoLib::TBPDistVerdict verdict;
      const auto fitted = WindowFit(*form, kWideWidth, kWideHeight, &verdict);
      ASSERT_TRUE(fitted.has_value());
      const bool weak = Weak(verdict);
      EXPECT_TRUE(seed != 0 || !weak);
      const std::optional<QImage> result = CorrectedAsTold(s, verdict);
      ASSERT_TRUE(result.has_value());
      const TCorrection model = CorrectionOf(*fitted);
      std::vector<TLine> grid(std::begin(kWideMarked), std::end(kWideMarked));
      for (const TLine& l : WideGridLines()) grid.push_back(l);
      for (std::size_t i = 0; i < grid.size(); ++i) {
        const TLine& l = grid[i];
        SCOPED_TRACE(::testing::Message() << "line from " << l.a.x << "," << l.a.y);
        const TLineFound found = Found(*result, lens, l, model);
        if (i < std::size(kWideMarked)) {
          EXPECT_GT(Straightness(found.bowed), 1.0);
        }
        EXPECT_LT(Straightness(found.straight), seed == 0 ? 0.3
                                                : weak    ? Straightness(found.bowed) + 1.0
                                                          : 1.0);
      }
    });
  }
}

// The moustache lens marked along the row and the column through its
// middle and the four borders, each edge in two halves from its ends to its
// middle, clicked a pixel or two off (draws that once were refused: the
// edges through the middle, straight under any lens, misled the fit into a
// lens that moves the photograph too far, or one it could not tell): the
// correction is made, and no line of the grid found on the pixels is left
// more bowed than in the photograph beyond a pixel.
TEST_F(TwoTermLensTest, EdgesThroughTheMiddleMarkedInHalvesAreCorrected) {
  const TTwoTermLens lens{-0.03, 0.03};
  const TLine marked[] = {{{150, 1000}, {2850, 1000}}, {{1500, 150}, {1500, 1850}},
                          {{150, 100}, {2850, 100}},   {{150, 1900}, {2850, 1900}},
                          {{100, 150}, {100, 1850}},   {{2900, 150}, {2900, 1850}}};
  for (const std::uint32_t seed : {6u, 8u, 10u, 12u}) {
    SCOPED_TRACE(::testing::Message() << "draw " << seed);
    RunSession([&](TSession& s) {
      TSourceImageForm* form = OpenWide(s, lens);
      ASSERT_NE(form, nullptr);
      TClickScatter scatter(seed);
      PlaceMarker(s, HalvesClicked(lens, marked, scatter), TInput::kTyped);
      VelumoLib::TBPDistVerdict verdict;
      const auto fitted = WindowFit(*form, kWideWidth, kWideHeight, &verdict);
      ASSERT_TRUE(fitted.has_value());
      const std::optional<QImage> result = CorrectedAsTold(s, verdict);
      ASSERT_TRUE(result.has_value());
      ExpectNoGridLineBentBeyond(*result, lens, CorrectionOf(*fitted));
    });
  }
}

// The same six lines through the moustache lens and a seventh marker whose
// middle lies 40 units off its line: the correction is refused, the message
// names that marker, and no image is made.
TEST_F(TwoTermLensTest, AMarkerOffItsLineIsRefusedByName) {
  const TTwoTermLens lens{-0.03, 0.03};
  RunSession([&](TSession& s) {
    TSourceImageForm* form = OpenWide(s, lens);
    ASSERT_NE(form, nullptr);
    std::vector<T_POINT2D> clicks = Clicks(lens);
    const T_POINT2D a = lens.Distort({900, 1400}), b = lens.Distort({2400, 1500});
    const T_POINT2D mid = lens.Distort({1650, 1450});
    const double n = std::hypot(b.x - a.x, b.y - a.y);
    clicks.insert(clicks.end(),
                  {a, b, {mid.x - (b.y - a.y) / n * 40, mid.y + (b.x - a.x) / n * 40}});
    PlaceMarker(s, clicks, TInput::kTyped);
    const std::uint32_t sources = SourceCount(s);
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m6167));
    EXPECT_FALSE(Undistort(s, false).has_value());
    EXPECT_EQ(SourceCount(s), sources);
    ASSERT_EQ(s.Boxes().size(), 1);
    // Named by its code: the message gives the points to the hundredth.
    const QString told = s.Boxes().front();
    VelumoLib::VelumoSrcDistortionMarker m{};
    m.Size = sizeof m;
    ASSERT_EQ(form->SourceImage()->GetDistortionMarker(6, &m), 0u);
    const QString code = QString::fromStdU16String(m.Code);
    EXPECT_TRUE(told.contains(code + " (")) << told.toStdString() << " / " << code.toStdString();
    EXPECT_TRUE(told.contains(GetMsg(msg::m6180)));
  });
}

}  // namespace
}  // namespace velumo::harness::imagetools
