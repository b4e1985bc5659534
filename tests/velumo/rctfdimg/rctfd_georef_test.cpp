// Georeferencing a rectified image in the real program: the wizard over
// control points and known measures, world files good and bad, the
// recalculation of what follows the georeference, and the residual table
// checked against a least-squares fit computed here.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <array>
#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

#include "platform/pixara/roto_trans.h"
#include "tests/velumo/harness/session.h"
#include "tests/velumo/rctfdimg/rctfd_file_session.h"
#include "tests/velumo/rctfdimg/rctfd_scene.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/rctfdimg/georef_err_table_dlg.h"
#include "velumo/rctfdimg/georef_wizard_dlg.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo::harness {
namespace {

using Kartex::T_POINT2D;
using RotoRef = Fondix::StdRef<Pixara::IGfxRotoTrans>;

// Plain numbers handed to TSession::Command. The tests depend on their agreeing with the program's
// own numbering.
constexpr std::uint16_t kCmdRecalc = 901, kCmdGeoRef = 905, kCmdGeoRefTfw = 906;
constexpr std::uint16_t kCmdErrTable = 536;

// ---- an independent fit of the same model ---------------------------------
// world = t + R(a) * diag(sx, sy) * (p - c), c the centroid of the image
// points, by Gauss-Newton on all five parameters from a nearby start.
struct TGeoModel {
  // The image point c is the one the scaling and the turn are done about, and t is where it lands
  // in the world. The defaults together give the map that changes nothing.
  T_POINT2D c{0, 0}, t{0, 0};
  // The angle is in radians; the scales are world units per pixel and may differ, which is why the
  // model has five parameters and not four.
  double a = 0, sx = 1, sy = 1;
  // Scales first, then turns, then shifts; the order matters when the scales differ. With a
  // quarter turn, scales 2 and 3 and c and t at zero, (1, 1) becomes (2, 3) and then (-3, 2).
  T_POINT2D Forward(T_POINT2D p) const {
    const double x = sx * (p.x - c.x), y = sy * (p.y - c.y);
    return {t.x + std::cos(a) * x - std::sin(a) * y, t.y + std::sin(a) * x + std::cos(a) * y};
  }
  // Takes the steps back in reverse: shift, turn by the opposite angle, then divide by the scales,
  // which must not be zero. With the numbers of Forward, (-3, 2) turns back to (2, 3) and divides
  // to (1, 1).
  T_POINT2D Inverse(T_POINT2D w) const {
    const double x = w.x - t.x, y = w.y - t.y;
    return {c.x + (std::cos(a) * x + std::sin(a) * y) / sx,
            c.y + (-std::sin(a) * x + std::cos(a) * y) / sy};
  }
};

// One observation for the fit: where a point lies on the image and the world coordinates it is
// said to have, noise included.
struct TPair {
  T_POINT2D image, world;
};

// Solves the 5 x 5 system in place (partial pivoting).
std::array<double, 5> Solve(std::array<std::array<double, 6>, 5> m) {
  // Clears each column in the rows above the pivot as well as below it, so the matrix ends
  // diagonal and no back substitution is needed. The sixth column is the right-hand side and goes
  // through the same steps.
  for (int col = 0; col < 5; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 5; ++r)
      if (std::abs(m[r][col]) > std::abs(m[pivot][col])) pivot = r;
    std::swap(m[col], m[pivot]);
    for (int r = 0; r < 5; ++r) {
      if (r == col) continue;
      // The pivot must not be zero. That holds for points spread over an area. On a single line
      // the columns for the angle and the two scales depend on each other, and the system has no
      // single solution.
      const double f = m[r][col] / m[col][col];
      // Starts at the pivot's column because the entries of the pivot row to its left are already
      // zero.
      for (int k = col; k < 6; ++k) m[r][k] -= f * m[col][k];
    }
  }
  std::array<double, 5> x{};
  for (int r = 0; r < 5; ++r) x[r] = m[r][5] / m[r][r];
  return x;
}

// The start has to be close to the answer and have its c at the origin, as TrueModel gives it. The
// result describes the map about the centroid, so its t is not comparable with the start's,
// although both maps can be compared point by point.
TGeoModel FitByGaussNewton(const std::vector<TPair>& pairs, TGeoModel start) {
  TGeoModel m = start;
  m.c = {0, 0};
  const double n = double(pairs.size());
  // Each point adds its share divided by n. For the four used points of the scene the centroid is
  // (500, 367.5).
  for (const TPair& p : pairs) m.c = {m.c.x + p.image.x / n, m.c.y + p.image.y / n};
  // The same map about the centroid: start.c is the origin.
  m.t = start.Forward(m.c);
  // A fixed number of rounds with no test for convergence. The start differs from the answer by
  // the effect of a few millimetres of noise, so the later rounds change next to nothing.
  for (int iteration = 0; iteration < 60; ++iteration) {
    // The first five columns collect the products of the derivatives, the sixth their products
    // with the residuals. Both are sums over the points, so they start from zero in each round.
    std::array<std::array<double, 6>, 5> normal{};
    for (const TPair& p : pairs) {
      // Measured from the centroid, these offsets sum to zero over the points, which keeps the
      // shift independent of the angle and the scales.
      const double dx = p.image.x - m.c.x, dy = p.image.y - m.c.y;
      const double co = std::cos(m.a), si = std::sin(m.a);
      const T_POINT2D f = m.Forward(p.image);
      // Known minus computed, so the step that Solve returns is added to the parameters and not
      // subtracted.
      const double r[2] = {p.world.x - f.x, p.world.y - f.y};
      // Columns: a, sx, sy, tx, ty.
      const double J[2][5] = {
          {-si * m.sx * dx - co * m.sy * dy, co * dx, -si * dy, 1, 0},
          {co * m.sx * dx - si * m.sy * dy, si * dx, co * dy, 0, 1},
      };
      // A point gives two equations, one for x and one for y, and both enter with the same weight.
      for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) normal[i][j] += J[0][i] * J[0][j] + J[1][i] * J[1][j];
        normal[i][5] += J[0][i] * r[0] + J[1][i] * r[1];
      }
    }
    const auto step = Solve(normal);
    // The steps come in the order of the derivative columns: angle, two scales, shift.
    m.a += step[0];
    m.sx += step[1];
    m.sy += step[2];
    m.t = {m.t.x + step[3], m.t.y + step[4]};
  }
  return m;
}

// ---- the scene --------------------------------------------------------------

// The façade's map used to make the known coordinates, before the noise.
TGeoModel TrueModel() {
  // A turn of 0.3 radians with 12 mm by 11 mm a pixel. The scales differ, so a fit with a single
  // scale could not agree with the reference. The c stays at the origin because FitByGaussNewton
  // expects that of its start.
  TGeoModel m;
  m.a = 0.3;
  m.sx = 0.012;
  m.sy = 0.011;
  m.t = {1000, 2000};
  return m;
}

// The noise is in world units and is added to the coordinates that the true map gives, so the
// image position itself stays exact.
struct TGcp {
  const char16_t* code;
  T_POINT2D image;
  T_POINT2D noise;
  std::uint32_t flags;
};
// The four used points come first, in the order A to D, and the residual test builds its expected
// codes from that order. The flagged points carry noise of 3 and 7 units against thousandths on
// the others, so letting one into the fit would break the comparisons at 1e-9.
constexpr TGcp kPoints[] = {
    {u"A", {100, 100}, {0.004, -0.003}, 0}, {u"B", {900, 120}, {-0.002, 0.005}, 0},
    {u"C", {880, 650}, {0.003, 0.001}, 0},  {u"D", {120, 600}, {-0.005, -0.002}, 0},
    {u"OFF", {500, 300}, {3, 3}, 1},  // not used in calculations
    {u"LISTED", {0, 0}, {7, 7}, 4},   // unplaced
};

// Stores points whose known coordinates are the true map's plus their noise. UsedPairs repeats
// this sum, and the two have to stay alike for the reference fit to see the same data as the
// program.
void AddPoints(VelumoLib::IVelumoRectifiedImage* image, std::initializer_list<TGcp> points) {
  for (const TGcp& g : points) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    p.ID = 0xFFFFFFFF;
    std::u16string code(g.code);
    // The zeroed record ends the code, which has to be shorter than the Code array.
    std::copy(code.begin(), code.end(), p.Code);
    p.ImagePt = g.image;
    const T_POINT2D w = TrueModel().Forward(g.image);
    p.X = w.x + g.noise.x;
    p.Y = w.y + g.noise.y;
    p.Z = 12.5;
    p.Flags = g.flags;
    std::uint32_t index = 0;
    ASSERT_EQ(image->AddGCPoint(&p, &index), 0u);
  }
}

std::vector<TPair> UsedPairs() {
  std::vector<TPair> pairs;
  for (const TGcp& g : kPoints) {
    // Any flag leaves the point out, which covers both the one not used in calculations and the
    // unplaced one. Four pairs remain.
    if (g.flags) continue;
    const T_POINT2D w = TrueModel().Forward(g.image);
    pairs.push_back({g.image, {w.x + g.noise.x, w.y + g.noise.y}});
  }
  return pairs;
}

// The stale length lets a test tell whether a recalculation happened: 123 after a command means
// the measure was not touched.
std::uint32_t AddComputed(VelumoLib::IVelumoRectifiedImage* image, T_POINT2D a, T_POINT2D b) {
  VelumoLib::VelumoRctfdComputedMeasure m{};
  m.Size = sizeof m;
  m.P1 = a;
  m.P2 = b;
  m.Length = 123;  // stale on purpose
  std::uint32_t index = 0;
  EXPECT_EQ(image->AddComputedMeasure(&m, &index), 0u);
  return index;
}

// The length is in world units and the ends are in pixels. The call with 500 pixels and a length
// of 10 therefore stands for a scale of 0.02 a pixel.
void AddKnown(VelumoLib::IVelumoRectifiedImage* image, T_POINT2D a, T_POINT2D b, double length) {
  VelumoLib::VelumoRctfdKnownMeasure m{};
  m.Size = sizeof m;
  m.P1 = a;
  m.P2 = b;
  m.Length = length;
  std::uint32_t index = 0;
  EXPECT_EQ(image->AddKnownMeasure(&m, &index), 0u);
}

// Reads a fresh copy, so a record taken before a command keeps its old length.
VelumoLib::VelumoRctfdComputedMeasure Computed(VelumoLib::IVelumoRectifiedImage* image,
                                               std::uint32_t index) {
  VelumoLib::VelumoRctfdComputedMeasure m{};
  m.Size = sizeof m;
  EXPECT_EQ(image->GetComputedMeasure(index, &m), 0u);
  return m;
}

// An empty reference means that the image has no georeference. The call itself is still expected
// to return 0 then, so tests can check for absence without a failure here.
RotoRef ImageRotoTrans(VelumoLib::IVelumoRectifiedImage* image) {
  Pixara::IGfxRotoTrans* rt = nullptr;
  EXPECT_EQ(image->GetRotoTrans(&rt), 0u);
  return RotoRef::Adopt(rt);
}

// Goes from the drawing's pixels to world coordinates through the program's own georeference, for
// comparison with TGeoModel::Forward.
T_POINT2D Map(Pixara::IGfxRotoTrans* rt, T_POINT2D p) {
  T_POINT2D out{};
  EXPECT_EQ(rt->MapDrawingToSpace(&p, &out), 0);
  return out;
}

// Answers the wizard's pages for a computation by points, then OK.
void GeoreferenceByPoints(TSession& s) {
  // Registered before the command is sent, since the wizard opens while the command runs.
  s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& w) {
    EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_MAIN);
    w.Main_Kind_PtAbs()->setChecked(true);
    w.NextBtn()->click();
    EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBYPT_INTRO);
    w.NextBtn()->click();
    // Fatal, because the label read and the last click below make sense on the page of a
    // successful result alone.
    ASSERT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBTPT_RESOK);
    EXPECT_EQ(w.NextBtn()->text(), GetMsg(msg::m504));
    // Counts the points that entered the computation. With the full scene of six, the flagged two
    // are left out.
    EXPECT_EQ(w.Label("GeoRefByPt_NPtsUsed")->text(), " 4");
    w.NextBtn()->click();
  });
  s.Command(kCmdGeoRef);
  s.Settle();
}

// The wizard's figures: five significant digits shown with four decimals,
// the exponent form past five integer digits.
TEST(GeoRefFigureText, RoundsToThePrecisionThenShowsFourDecimals) {
  // The value is rounded twice, first to significant digits and then to four decimals: 12345.678
  // becomes 12346 and prints as 12346.0000. At five digits 99999.96 rounds up to 100000, which has
  // six integer digits, so it takes the exponent form. A minus sign survives when something other
  // than zero is left, as with -0.00005.
  const struct {
    double value;
    int precision;
    const char* text;
  } rows[] = {
      {0.0036, 5, "0.0036"},        {17.21803, 5, "17.2180"},    {-2.5, 5, "-2.5000"},
      {12345.678, 5, "12346.0000"}, {123456.7, 5, "1.2346E+05"}, {99999.96, 5, "1.0000E+05"},
      {12.3456, 3, "12.3000"},      {0.0, 5, "0.0000"},          {-0.0, 5, "0.0000"},
      {-0.00001, 5, "0.0000"},      {-0.00005, 5, "-0.0001"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(GeoRefFigureText(r.value, r.precision, 4), QString::fromLatin1(r.text)) << r.value;
}

// Residuals that round to zero show no sign, in the rows and the means.
TEST(GeoRefErrTableLines, FiguresThatRoundToZeroShowNoSign) {
  // The figures are set by hand rather than computed, so that each one lies just on one side of
  // the rounding limit or is a negative zero.
  TGeoRefResiduals r;
  TGeoRefResidualRow row;
  row.code = "P1";
  row.image = {-0.0, 12.5};
  row.world = {-0.00004, -3.25};
  row.direct = {-0.0, -0.00001};
  row.known = {-0.00004, -3.25};
  row.back = {-0.0, 12.5};
  // The pair brackets the limit: -0.000049 rounds to zero and loses its sign, -0.00005 rounds to
  // -0.0001 and keeps it.
  row.inverse = {-0.000049, -0.00005};
  r.rows = {row};
  r.meanDirect = -0.0;
  r.meanInverse = -0.00001;
  r.total = 1;
  const QStringList lines = GeoRefErrTableLines(r);
  const QString text = lines.join('\n');
  // Figures have four decimals, so this text could appear only as a zero with a sign. The means
  // are covered too, because the lines are joined.
  EXPECT_FALSE(text.contains("-0.0000")) << text.toStdString();
  const QString expectedRow =
      "| P1           |       0.0000,     12.5000 |       0.0000,     -3.2500 |"
      "       0.0000,      0.0000 |       0.0000,     -3.2500 |"
      "       0.0000,     12.5000 |       0.0000,     -0.0001 |";
  EXPECT_TRUE(lines.contains(expectedRow)) << text.toStdString();
}

// Adds nothing to the file session; it gives these tests a suite name of their own.
class RctfdGeoRefTest : public RctfdFileSessionTest {};

TEST_F(RctfdGeoRefTest, FourControlPointsGeoreferenceTheImageAndMeasuresTurnIntoMetres) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddPoints(scene.image.get(),
              {kPoints[0], kPoints[1], kPoints[2], kPoints[3], kPoints[4], kPoints[5]});
    // The ends are 300 and 400 pixels apart. Under the true map that is 3.6 by 4.4 m, about 5.69
    // m, far from the stale 123.
    const std::uint32_t measure = AddComputed(scene.image.get(), {100, 100}, {400, 500});
    // Both ends coincide, so the recalculation has to replace the stale length by exactly 0.
    const std::uint32_t empty = AddComputed(scene.image.get(), {300, 300}, {300, 300});
    AddVector(scene.image.get(), VelumoLib::VVK_LINE, {{200, 200}, {300, 250}});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->IsGeoreferenced());

    GeoreferenceByPoints(s);

    const RotoRef rt = ImageRotoTrans(scene.image.get());
    ASSERT_TRUE(rt);
    // Compares the pointers: the window must share the image's object and not keep a copy that
    // could fall behind.
    EXPECT_EQ(form->RotoTrans(), rt.get()) << "the window holds the image's georeference";
    // The true map serves as the start because the noise moves the answer very little from it.
    const TGeoModel fit = FitByGaussNewton(UsedPairs(), TrueModel());
    // The flagged points are used here as mere positions. They show that the two maps agree away
    // from the four points that shaped them.
    for (const TGcp& g : kPoints) {
      const T_POINT2D got = Map(rt.get(), g.image), want = fit.Forward(g.image);
      EXPECT_NEAR(got.x, want.x, 1e-9);
      EXPECT_NEAR(got.y, want.y, 1e-9);
    }
    // The computed measure is now a length in metres with its flag set.
    const auto m = Computed(scene.image.get(), measure);
    const T_POINT2D a = fit.Forward({100, 100}), b = fit.Forward({400, 500});
    EXPECT_NEAR(m.Length, std::hypot(b.x - a.x, b.y - a.y), 1e-9);
    // Looks at the lowest bit alone, so other flags may change without breaking the test.
    EXPECT_EQ(m.Flags & 1u, 1u);
    EXPECT_EQ(double{Computed(scene.image.get(), empty).Length}, 0.0);
    // The vector's vertices keep their drawing points and get space points.
    const auto v = FirstVectorVertex(scene.image.get(), 1);
    EXPECT_EQ(double{v.ImagePt.x}, 300);
    EXPECT_EQ(double{v.ImagePt.y}, 250);
    EXPECT_NEAR(v.WorldPt.x, fit.Forward({300, 250}).x, 1e-9);
    EXPECT_NEAR(v.WorldPt.y, fit.Forward({300, 250}).y, 1e-9);
  });
}

// The residual table against the least-squares fit computed here: every
// row, both means and the counts, to 1e-9 of their units; the text shows
// the same values.
TEST_F(RctfdGeoRefTest, ResidualTableMatchesAnIndependentLeastSquaresFit) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddPoints(scene.image.get(),
              {kPoints[0], kPoints[1], kPoints[2], kPoints[3], kPoints[4], kPoints[5]});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    GeoreferenceByPoints(s);
    const RotoRef rt = ImageRotoTrans(scene.image.get());
    ASSERT_TRUE(rt);

    const std::vector<TPair> pairs = UsedPairs();
    const TGeoModel fit = FitByGaussNewton(pairs, TrueModel());
    // Called directly to get at full precision; the text of the dialog is rounded to four decimals
    // and is compared separately below.
    const TGeoRefResiduals r = ComputeGeoRefResiduals(scene.image.get(), rt.get());
    ASSERT_EQ(r.rows.size(), pairs.size());
    // The total counts the points of the image, flagged ones included, while the rows hold the
    // four that were used.
    EXPECT_EQ(r.total, 6u);
    // The kind tells that separate scales were fitted for the two axes, the same model as
    // TGeoModel.
    EXPECT_EQ(r.kind, Pixara::kRtKindTwoScales);
    double direct = 0, inverse = 0, dx2 = 0, dy2 = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const TGeoRefResidualRow& row = r.rows[i];
      // A direct residual is the computed position minus the known one, in world units. Turning
      // the difference round would change the sign of each entry.
      const T_POINT2D w = fit.Forward(pairs[i].image), k = pairs[i].world;
      // The known coordinates taken back to the image. Their distance from the measured position
      // is the inverse residual, in pixels.
      const T_POINT2D back = fit.Inverse(k);
      EXPECT_EQ(row.code, QString(QChar(char16_t(u'A' + i))));
      EXPECT_NEAR(row.world.x, w.x, 1e-9);
      EXPECT_NEAR(row.world.y, w.y, 1e-9);
      EXPECT_NEAR(row.direct.x, w.x - k.x, 1e-9);
      EXPECT_NEAR(row.direct.y, w.y - k.y, 1e-9);
      EXPECT_NEAR(row.back.x, back.x, 1e-9);
      EXPECT_NEAR(row.back.y, back.y, 1e-9);
      EXPECT_NEAR(row.inverse.x, back.x - pairs[i].image.x, 1e-9);
      EXPECT_NEAR(row.inverse.y, back.y - pairs[i].image.y, 1e-9);
      // The mean of the residuals' lengths, not the length of their mean. The signed components of
      // a least-squares fit largely cancel, so averaging those would hide the error.
      direct += std::hypot(w.x - k.x, w.y - k.y) / pairs.size();
      inverse += std::hypot(back.x - pairs[i].image.x, back.y - pairs[i].image.y) / pairs.size();
      // Squares are kept apart for each axis because the root mean square errors are given per
      // axis.
      dx2 += (w.x - k.x) * (w.x - k.x);
      dy2 += (w.y - k.y) * (w.y - k.y);
    }
    EXPECT_NEAR(r.meanDirect, direct, 1e-9);
    EXPECT_NEAR(r.meanInverse, inverse, 1e-9);
    // The wizard's root mean square errors are the fit's too.
    T_POINT2D rmsDirect{}, rmsInverse{};
    ASSERT_EQ(rt->GetRMSErrors(&rmsDirect, &rmsInverse), 0);
    // Divided by the number of points, 4, with no reduction for the five fitted parameters.
    EXPECT_NEAR(rmsDirect.x, std::sqrt(dx2 / pairs.size()), 1e-9);
    EXPECT_NEAR(rmsDirect.y, std::sqrt(dy2 / pairs.size()), 1e-9);
    // Noise of a few millimetres leaves residuals of that size, not zero.
    EXPECT_GT(direct, 1e-3);
    EXPECT_LT(direct, 1e-2);

    // The dialog shows the table; its rows carry the values above.
    QString shown;
    // The text is copied out while the dialog is open, since the checks run after it has closed.
    s.Answer<TGeoRefErrTableDialog>([&](TGeoRefErrTableDialog& d) {
      shown = d.ResRE()->toPlainText();
      d.grab().save(QString::fromLatin1(VELUMO_RCTFDIMG_PICTURE_DIR) + "/georef_residuals.png");
      d.CloseButton()->click();
    });
    s.Command(kCmdErrTable);
    const QStringList lines = shown.split('\n');
    // Four lines of heading, four rows, the closing separator, ten lines of summary and the last
    // line: at least 20.
    ASSERT_GE(lines.size(), 4 + 4 + 1 + 10 + 1);
    // The nine lines of the table, separators included, have one width, so the columns line up in
    // a plain text view. The summary below is not held to it.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(lines[i].size(), 184) << i;
    // Index 4 is the first row after the four heading lines.
    EXPECT_TRUE(lines[4].startsWith("| A            |"));
    EXPECT_TRUE(lines[4].contains(
        QString::asprintf("%12.4f,%12.4f", r.rows[0].direct.x, r.rows[0].direct.y)));
    EXPECT_TRUE(shown.contains(QString::asprintf(" : %0.4f", direct)));
    EXPECT_TRUE(shown.contains(" : " + GetMsg(msg::m22017)));
    EXPECT_EQ(lines.back(), GetMsg(msg::m22023));

    // Saved as plain text, the same lines.
    saveAs = QString::fromStdString((work.Path() / "residuals.txt").string());
    // Saving asks the save dialog, which the fixture answers with saveAs, so the name has to be
    // set before the command.
    s.Answer<TGeoRefErrTableDialog>([](TGeoRefErrTableDialog& d) {
      EXPECT_TRUE(d.SaveAsTextButtonClick());
      d.CloseButton()->click();
    });
    s.Command(kCmdErrTable);
    std::ifstream saved((work.Path() / "residuals.txt").string());
    const std::string text((std::istreambuf_iterator<char>(saved)), {});
    // The file carries one more line end than the text shown in the dialog.
    EXPECT_EQ(QString::fromStdString(text), shown + "\n");
  });
}

TEST_F(RctfdGeoRefTest, AWorldFileGeoreferencesTheImageFromItsSixNumbers) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    // Lies along one row of pixels and is 100 long, so at 0.02 a pixel it must become 2.0 m.
    const std::uint32_t measure = AddComputed(scene.image.get(), {0, 0}, {100, 0});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // A raster of known resolution has a true scale too.
    ASSERT_EQ(form->Image()->SetResolutionX(254), 0);
    ASSERT_EQ(form->Image()->SetResolutionY(254), 0);
    // The order of a world file: pixel width, two turn terms, pixel height, then the world
    // position of the upper-left pixel's centre. The height is negative because rows run down
    // while the world's y runs up.
    openName = WriteFile("facciata.tfw", "0.02\n0\n0\n-0.02\n5000.01\n9999.99\n");
    s.Command(kCmdGeoRefTfw);
    // One request, so the dialog was opened once and the entry read below belongs to it.
    ASSERT_EQ(requests.size(), 1u);
    // The photograph's name without folder and extension.
    EXPECT_EQ(requests[0].fileName, "grid");
    EXPECT_EQ(requests[0].title, GetMsg(msg::m22322));
    EXPECT_EQ(requests[0].defaultExt, GetMsg(msg::m22323));
    const RotoRef rt = ImageRotoTrans(scene.image.get());
    ASSERT_TRUE(rt);
    EXPECT_EQ(form->RotoTrans(), rt.get());
    // The upper-left pixel's centre lands on the file's C, F.
    const T_POINT2D corner = Map(rt.get(), {0.5, kRectH - 0.5});
    // The point lies half a pixel in from the left edge and half a pixel below the top; the
    // drawing's y runs up from the lower edge, hence the subtraction from the height.
    EXPECT_NEAR(corner.x, 5000.01, 1e-9);
    EXPECT_NEAR(corner.y, 9999.99, 1e-9);
    const auto m = Computed(scene.image.get(), measure);
    EXPECT_NEAR(m.Length, 2.0, 1e-12);
    EXPECT_EQ(m.Flags & 1u, 1u);
    // The pointer's read-out is in world coordinates now.
    s.SetView(*form, 1.0, {500, 350});
    s.Move({250, 300});
    // In x this is 5000.01 + 249.5 * 0.02 = 5005.0000, since the file's position belongs to the
    // centre of the first pixel, at 0.5.
    const T_POINT2D under = Map(rt.get(), {250, 300});
    // In metres now, with their unit.
    const QString metre = " " + GetMsg(msg::m603);
    EXPECT_EQ(form->XCoordLabel()->text(), QString::number(under.x, 'f', 4) + metre);
    EXPECT_EQ(form->YCoordLabel()->text(), QString::number(under.y, 'f', 4) + metre);
    // The status bar shows the map scale 1:n of the new georeference and
    // beside it the true scale [1:n] of the printed raster, in the window
    // as it opened.
    const TMapScale scale = WindowMapScale(*form, rt.get());
    // Both scales must be positive before their texts are compared, or the read-outs would be
    // checked against a scale that does not exist.
    ASSERT_GT(scale.Scale, 0);
    ASSERT_GT(scale.TrueScale, 0);
    QLabel* scaleLabel = form->StatusLabels().ScaleLabel();
    QLabel* trueScaleLabel = form->StatusLabels().TrueScaleLabel();
    EXPECT_EQ(scaleLabel->text(), ScaleReadout(scale.Scale));
    EXPECT_TRUE(scaleLabel->text().startsWith("1:"));
    EXPECT_EQ(trueScaleLabel->text(), TrueScaleReadout(scale.TrueScale));
    EXPECT_TRUE(trueScaleLabel->text().startsWith("[1:"));
    // The labels have just received longer texts, so pending layout work is run before their sizes
    // are measured.
    s.Settle();
    // Each label must be at least as wide as its text asks for and lie inside its parent,
    // otherwise a long scale would be cut off.
    for (QLabel* label : {scaleLabel, trueScaleLabel}) {
      SCOPED_TRACE(label->objectName().toStdString());
      EXPECT_TRUE(label->isVisible());
      EXPECT_GE(label->width(), label->sizeHint().width()) << "shown whole";
      EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
    }
    form->grab().save(QString::fromLatin1(VELUMO_RCTFDIMG_PICTURE_DIR) + "/georef_window.png");
  });
}

TEST_F(RctfdGeoRefTest, CancellingTheFileDialogChangesNothing) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    const std::uint32_t measure = AddComputed(scene.image.get(), {0, 0}, {100, 0});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // An empty name is how the fixture's open dialog reports a cancel.
    openName.clear();
    s.Command(kCmdGeoRefTfw);
    EXPECT_FALSE(ImageRotoTrans(scene.image.get()));
    // Still the stale value, so the cancelled command did not even run the recalculation.
    EXPECT_EQ(Computed(scene.image.get(), measure).Length, 123);
  });
}

// Garbage, truncated or non-numeric world files: the image keeps the
// georeference it had, the window shows it again, and the box says why.
TEST_F(RctfdGeoRefTest, ABadWorldFileKeepsTheOldGeoreferenceAndSaysWhy) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    const std::uint32_t measure = AddComputed(scene.image.get(), {0, 0}, {100, 0});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    openName = WriteFile("good.tfw", "0.5\n0\n0\n-0.5\n100\n200\n");
    s.Command(kCmdGeoRefTfw);
    // Held as a reference for the whole test, so the comparisons by pointer below speak of a
    // living object.
    const RotoRef before = ImageRotoTrans(scene.image.get());
    ASSERT_TRUE(before);
    const T_POINT2D origin = Map(before.get(), {0, 0});
    // The number in m22334 is the line that failed, such as 5 for the word among the figures. In
    // the parallel case both pixel sides run along (1, 1), in the flat case one side has no
    // length. In the skewed case the sides (1, 0) and (0.5, -1) are not at right angles.
    const struct {
      const char* name;
      std::string bytes;
      QString why;
    } cases[] = {
        {"garbage.tfw", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", FormatMsg(msg::m22334, 1)},
        {"truncated.tfw", "0.5\n0\n0\n-0.5\n100\n", GetMsg(msg::m22335)},
        {"words.tfw", "0.5\n0\n0\n-0.5\nhundred\n200\n", FormatMsg(msg::m22334, 5)},
        {"parallel.tfw", "1\n1\n1\n1\n100\n200\n", GetMsg(msg::m22336)},
        {"flat.tfw", "0.5\n0\n0\n0\n100\n200\n", GetMsg(msg::m23500)},
        {"skewed.tfw", "1\n0\n0.5\n-1\n100\n200\n", GetMsg(msg::m22337)},
        {"missing.tfw", "", GetMsg(msg::m22332)},
    };
    for (const auto& c : cases) {
      // The missing file is never written: its path leads through a folder that the test does not
      // create. The other cases are real files.
      openName = c.name == std::string("missing.tfw")
                     ? QString::fromStdString((work.Path() / "none" / c.name).string())
                     : WriteFile(c.name, c.bytes);
      s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m22331));
      s.Command(kCmdGeoRefTfw);
      ASSERT_FALSE(s.Boxes().isEmpty());
      // The reason has to be the last line of the box, after the general text that was expected
      // above.
      EXPECT_TRUE(s.Boxes().back().endsWith("\n" + c.why))
          << c.name << ": " << s.Boxes().back().toStdString();
      const RotoRef after = ImageRotoTrans(scene.image.get());
      // The same object, not one with equal values: each failure has to leave the first
      // georeference itself in place.
      EXPECT_EQ(after.get(), before.get()) << c.name;
      EXPECT_EQ(form->RotoTrans(), before.get()) << c.name;
      const T_POINT2D o = Map(after.get(), {0, 0});
      EXPECT_EQ(o.x, origin.x);
      EXPECT_EQ(o.y, origin.y);
      // The 100 pixels at 0.5 each. A length of 100 would mean that the measure had been
      // recalculated while no georeference was set.
      EXPECT_NEAR(Computed(scene.image.get(), measure).Length, 50.0, 1e-12) << c.name;
    }
  });
}

TEST_F(RctfdGeoRefTest, WizardCancelPutsTheOldGeoreferenceBackAndRemovalTakesItAway) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    AddPoints(scene.image.get(), {kPoints[0], kPoints[1], kPoints[2], kPoints[3]});
    // Its length and flag show at the end of the test whether a removal is followed by a
    // recalculation.
    const std::uint32_t measure = AddComputed(scene.image.get(), {0, 0}, {100, 0});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);

    // Without a georeference there is nothing to remove.
    s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& w) {
      EXPECT_FALSE(w.Main_Kind_RemoveRotoTrans()->isEnabled());
      // Scaling from measures is the choice the wizard opens with, which another test relies on
      // when it goes straight to the next page.
      EXPECT_TRUE(w.Main_Kind_ScaleMs()->isChecked());
      EXPECT_FALSE(w.PrevBtn()->isEnabled());
      w.CancelButton()->click();
    });
    s.Command(kCmdGeoRef);
    EXPECT_FALSE(ImageRotoTrans(scene.image.get()));

    openName = WriteFile("good.tfw", "0.5\n0\n0\n-0.5\n100\n200\n");
    s.Command(kCmdGeoRefTfw);
    // Kept for the comparison after the cancel, which expects this very object back.
    const RotoRef saved = ImageRotoTrans(scene.image.get());
    ASSERT_TRUE(saved);

    // A successful computation, then Cancel: the world file's map is back.
    s.Answer<TGeoRefWizardDlg>([&](TGeoRefWizardDlg& w) {
      EXPECT_FALSE(ImageRotoTrans(scene.image.get())) << "taken away while the wizard is open";
      // The removal is offered although the image has no georeference at this moment, so the
      // choice depends on what was there when the wizard opened.
      EXPECT_TRUE(w.Main_Kind_RemoveRotoTrans()->isEnabled());
      w.Main_Kind_PtAbs()->setChecked(true);
      w.NextBtn()->click();
      w.NextBtn()->click();
      EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBTPT_RESOK);
      // The computed map is already on the image before the wizard is confirmed, so Cancel has
      // something to take back.
      EXPECT_TRUE(ImageRotoTrans(scene.image.get()));
      w.grab().save(QString::fromLatin1(VELUMO_RCTFDIMG_PICTURE_DIR) + "/georef_wizard.png");
      w.CancelButton()->click();
    });
    s.Command(kCmdGeoRef);
    EXPECT_EQ(ImageRotoTrans(scene.image.get()).get(), saved.get());
    EXPECT_EQ(form->RotoTrans(), saved.get());

    // The removal road: none left, and the measure back in pixels.
    s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& w) {
      w.Main_Kind_RemoveRotoTrans()->setChecked(true);
      w.NextBtn()->click();
      EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_REMOVE);
      // The button's text depends on the page: m503 on an introduction, m504 on a good result by
      // points, m505 here.
      EXPECT_EQ(w.NextBtn()->text(), GetMsg(msg::m505));
      w.NextBtn()->click();
    });
    s.Command(kCmdGeoRef);
    EXPECT_FALSE(ImageRotoTrans(scene.image.get()));
    EXPECT_EQ(form->RotoTrans(), nullptr);
    const auto m = Computed(scene.image.get(), measure);
    // Pixels again: 100 is the distance between the ends, where the world file had made it 50. The
    // flag for metres goes with it.
    EXPECT_EQ(m.Length, 100.0);
    EXPECT_EQ(m.Flags & 1u, 0u);
  });
}

// The three choices of the first page get their full height inside their
// group in the sessions' language, Italian, whose texts are the longest;
// a click on the third chooses it.
TEST_F(RctfdGeoRefTest, WizardChoicesKeepTheirHeightInItalian) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddPoints(scene.image.get(), {kPoints[0], kPoints[1], kPoints[2], kPoints[3]});
    ASSERT_NE(Open(s, scene), nullptr);
    s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& w) {
      QRadioButton* third = w.Main_Kind_RemoveRotoTrans();
      EXPECT_TRUE(third->text().contains("Rimozione della georeferenziazione"));
      // The removal is offered only over a georeference: enabled here so
      // that a click can choose it.
      third->setEnabled(true);
      w.grab().save(QString::fromLatin1(VELUMO_RCTFDIMG_PICTURE_DIR) + "/georef_wizard_main.png");
      auto* box = qobject_cast<QWidget*>(third->parent());
      ASSERT_NE(box, nullptr);
      for (QRadioButton* r : {w.Main_Kind_PtAbs(), w.Main_Kind_ScaleMs(), third}) {
        SCOPED_TRACE(r->objectName().toStdString());
        // A button squeezed below its preferred height would have its text cut, and one that
        // reached outside the group's contents would be clipped.
        EXPECT_GE(r->height(), r->sizeHint().height());
        EXPECT_TRUE(box->contentsRect().contains(r->geometry()));
      }
      // Real mouse events at the middle of the button are used because click() would work whatever
      // the button's place or size.
      const QPoint at = third->rect().center();
      QMouseEvent press(QEvent::MouseButtonPress, at, third->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(third, &press);
      // The release is what completes a click. It names the left button as the one that changed
      // and no button as still held.
      QMouseEvent release(QEvent::MouseButtonRelease, at, third->mapToGlobal(at), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(third, &release);
      // Events sent this way are handled before sendEvent returns, so the state can be read at
      // once.
      EXPECT_TRUE(third->isChecked());
      w.CancelButton()->click();
    });
    ASSERT_TRUE(s.Command(kCmdGeoRef));
  });
}

// The result page shows the lengths of the pixel's sides, not the width
// and height of a turned pixel's box: points on a map turned by 4 degrees
// with square pixels of 0.0094 m, then with pixels of 0.02 x 0.03 m.
TEST_F(RctfdGeoRefTest, ThePixelsSidesAreShownWhateverTheTurn) {
  struct Case {
    double sx, sy;
    const char* width;
    const char* height;
  } cases[] = {{0.0094, 0.0094, " 0.0094 ", " 0.0094 "}, {0.02, 0.03, " 0.0200 ", " 0.0300 "}};
  // Each case gets a session of its own, so no point or georeference of the first is left for the
  // second.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sx);
    RunSession([&](TSession& s) {
      const TScene scene = MakeScene(s);
      const double a = 4 * std::numbers::pi / 180, co = std::cos(a), si = std::sin(a);
      int k = 0;
      for (const T_POINT2D image :
           {T_POINT2D{100, 100}, T_POINT2D{900, 120}, T_POINT2D{880, 650}, T_POINT2D{120, 600}}) {
        // Rows run down, the world's y up.
        const double u = image.x * c.sx, v = -image.y * c.sy;
        VelumoLib::VelumoRctfdGCPoint p{};
        p.Size = sizeof p;
        p.ID = 0xFFFFFFFF;
        p.Code[0] = char16_t(u'P');
        p.Code[1] = char16_t(u'1' + k++);
        p.ImagePt = image;
        // The scaled position turned by 4 degrees and shifted by (500, 300). With pixels of 0.02
        // by 0.03 the point (100, 100) gives u = 2 and v = -3, and so about (502.2044, 297.1468).
        // There is no noise, so the fit can return the sides exactly.
        p.X = 500 + co * u - si * v;
        p.Y = 300 + si * u + co * v;
        std::uint32_t index = 0;
        ASSERT_EQ(scene.image->AddGCPoint(&p, &index), 0u);
      }
      ASSERT_NE(Open(s, scene), nullptr);
      s.Answer<TGeoRefWizardDlg>([&](TGeoRefWizardDlg& w) {
        w.Main_Kind_PtAbs()->setChecked(true);
        w.NextBtn()->click();
        w.NextBtn()->click();
        ASSERT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBTPT_RESOK);
        // The box around a square pixel of 0.0094 turned by 4 degrees is about 0.0100 wide, so the
        // wrong measure would show in the four decimals. The sides are shown without a sign
        // although the points mirror the image's y.
        EXPECT_EQ(w.Label("GeoRefByPt_DimPixH")->text(), c.width + GetMsg(msg::m603));
        EXPECT_EQ(w.Label("GeoRefByPt_DimPixV")->text(), c.height + GetMsg(msg::m603));
        w.CancelButton()->click();
      });
      s.Command(kCmdGeoRef);
    });
  }
}

TEST_F(RctfdGeoRefTest, TooFewOrAlignedPointsAndNoMeasureShowTheFailurePages) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    // Three points on one line, and a fourth not used in calculations.
    AddPoints(scene.image.get(), {{u"P1", {100, 100}, {0, 0}, 0},
                                  {u"P2", {200, 200}, {0, 0}, 0},
                                  {u"P3", {300, 300}, {0, 0}, 0},
                                  {u"P4", {100, 600}, {0, 0}, 1}});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& w) {
      w.Main_Kind_PtAbs()->setChecked(true);
      w.NextBtn()->click();
      w.NextBtn()->click();
      EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBTPT_RESBAD);
      // A failed computation offers no way forward, only back or out, so a bad result cannot be
      // accepted.
      EXPECT_FALSE(w.NextBtn()->isEnabled());
      EXPECT_TRUE(w.PrevBtn()->isEnabled());
      w.PrevBtn()->click();
      EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBYPT_INTRO);
      // Going back restores the introduction's own button text as well as the page.
      EXPECT_EQ(w.NextBtn()->text(), GetMsg(msg::m503));
      w.PrevBtn()->click();
      // No known measure: the scaling fails too.
      w.Main_Kind_ScaleMs()->setChecked(true);
      w.NextBtn()->click();
      w.NextBtn()->click();
      EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_SCALEBYMS_RESBAD);
      EXPECT_FALSE(w.NextBtn()->isEnabled());
      w.CancelButton()->click();
    });
    s.Command(kCmdGeoRef);
    // Neither failed attempt may leave a map behind on the image.
    EXPECT_FALSE(ImageRotoTrans(scene.image.get()));
    EXPECT_FALSE(form->IsGeoreferenced());
  });
}

// Scaling from a known measure; its residual table is refused, and a
// later computation by points replaces the scale.
TEST_F(RctfdGeoRefTest, ScalingFromMeasuresHasNoResidualTable) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    // A distance of 500 pixels declared as 10 m.
    AddKnown(scene.image.get(), {100, 100}, {600, 100}, 10.0);
    AddPoints(scene.image.get(), {kPoints[0], kPoints[1], kPoints[2], kPoints[3]});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& w) {
      // No choice is made first, because the wizard opens with scaling from measures selected.
      w.NextBtn()->click();
      EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_SCALEBYMS_INTRO);
      w.NextBtn()->click();
      ASSERT_EQ(w.Page(), TGeoRefWizardDlg::PG_SCALEBYMS_RESOK);
      EXPECT_EQ(w.Label("ScaleByMs_NMsUsed")->text(), "1");
      // A single measure is met exactly by a single scale, so the error is zero.
      EXPECT_EQ(w.Label("ScaleByMs_DirSQM")->text(), "0.0000 " + GetMsg(msg::m604));
      w.NextBtn()->click();
    });
    s.Command(kCmdGeoRef);
    const RotoRef rt = ImageRotoTrans(scene.image.get());
    ASSERT_TRUE(rt);
    const T_POINT2D a = Map(rt.get(), {100, 100}), b = Map(rt.get(), {600, 100});
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 10.0, 1e-9);
    // The table compares points with known coordinates, and a scale taken from lengths has none
    // behind it; the command answers with a box instead of the dialog.
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m5452));
    s.Command(kCmdErrTable);
  });
}

TEST_F(RctfdGeoRefTest, ResidualTableWithoutGeoreferenceOffersTheWizard) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddPoints(scene.image.get(), {kPoints[5]});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    // Confirming this box leads on to the wizard, so the answer for the wizard has to be
    // registered before the command as well.
    s.ExpectBox(TMsgAnswer::kOk, GetMsg(msg::m5450));
    s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& w) { w.CancelButton()->click(); });
    s.Command(kCmdErrTable);
    // Only unplaced points: headers, no row, means 0, counts 1 and 0.
    const RotoRef identity = RotoRef::Adopt(Pixara::CreateGfxRotoTrans());
    // The image still has no georeference after the cancelled wizard, so the lines are computed
    // directly over a new one that is not set on the image.
    const QStringList lines =
        GeoRefErrTableLines(ComputeGeoRefResiduals(scene.image.get(), identity.get()));
    // With no row, the closing separator moves up to index 4, right after the separator that ends
    // the heading.
    EXPECT_EQ(lines[4], lines[3]) << "no row between the separators";
    // A mean over no rows must be shown as 0 and not as the result of a division by zero.
    EXPECT_TRUE(lines.join('\n').contains(" : 0.0000\n\n"));
    EXPECT_TRUE(lines.join('\n').contains(" : 1\n\n"));
    EXPECT_TRUE(lines.join('\n').contains(" : 0\n"));
  });
}

TEST_F(RctfdGeoRefTest, RecalculationWithoutGeoreferenceGivesPixelLengths) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    // Ends 3 and 4 pixels apart, so the length is exactly 5.
    const std::uint32_t measure = AddComputed(scene.image.get(), {10, 10}, {13, 14});
    AddVector(scene.image.get(), VelumoLib::VVK_LINE, {{200, 200}, {300, 250}});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(s.Command(kCmdRecalc));
    const auto m = Computed(scene.image.get(), measure);
    EXPECT_EQ(double{m.Length}, 5.0);
    EXPECT_EQ(m.Flags & 1u, 0u);
    // Vectors are left alone without a georeference.
    EXPECT_EQ(double{FirstVectorVertex(scene.image.get(), 1).WorldPt.x}, 300);
  });
}

// A measure edited under one georeference and undone under another gets
// the length of the georeference in force, not the one its record kept.
TEST_F(RctfdGeoRefTest, UndoUnderANewGeoreferenceRecomputesTheRestoredLength) {
  RunSession([this](TSession& s) {
    const TScene scene = MakeScene(s);
    const std::uint32_t index = AddComputed(scene.image.get(), {0, 0}, {100, 0});
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Target(form);
    // At 0.5 a pixel the measure of 100 pixels becomes 50 m.
    openName = WriteFile("half.tfw", "0.5\n0\n0\n-0.5\n0\n0\n");
    s.Command(kCmdGeoRefTfw);
    EXPECT_NEAR(Computed(scene.image.get(), index).Length, 50.0, 1e-12);
    // The measure lengthened to 200 pixels, recorded as one step.
    VelumoLib::VelumoRctfdComputedMeasure before = Computed(scene.image.get(), index);
    VelumoLib::VelumoRctfdComputedMeasure after = before;
    after.P2 = {200, 0};
    // The length that belongs to 200 pixels at 0.5, so the record agrees with the georeference in
    // force when the step is stored.
    after.Length = 100.0;
    ASSERT_EQ(scene.image->SetComputedMeasure(index, &after), 0u);
    IRctfdImg_UndoRedo_Handler* undo = form->UndoHandler(true);
    ASSERT_NE(undo, nullptr);
    // The image was changed directly, so the step has to be recorded by hand, with the states
    // before and after it. The edit itself would otherwise be nothing that Undo could reach.
    ASSERT_EQ(undo->StoreCMeasureModified(index, &before, &after, kRctfdNoEntity), 0);
    // A new georeference: 2 m a pixel.
    openName = WriteFile("double.tfw", "2\n0\n0\n-2\n0\n0\n");
    s.Command(kCmdGeoRefTfw);
    // The edited measure of 200 pixels at 2 m each.
    EXPECT_NEAR(Computed(scene.image.get(), index).Length, 400.0, 1e-12);
    EXPECT_TRUE(s.Command(rctcmd::kEditUndo));
    const auto undone = Computed(scene.image.get(), index);
    EXPECT_EQ(undone.P2.x, 100);
    // The undo brings back the end at 100 pixels, and the length is then worked out again at 2 m a
    // pixel.
    EXPECT_NEAR(undone.Length, 200.0, 1e-12) << "not the 50 m the record kept";
    EXPECT_TRUE(s.Command(rctcmd::kEditRedo));
    // Redo follows the same rule: 200 pixels at 2 m give 400 m, not the 100 m stored in the
    // record.
    EXPECT_NEAR(Computed(scene.image.get(), index).Length, 400.0, 1e-12);
  });
}

// Back from a result page to another kind: the second computation
// replaces the first.
TEST_F(RctfdGeoRefTest, ASecondComputationReplacesTheFirst) {
  RunSession([](TSession& s) {
    const TScene scene = MakeScene(s);
    AddPoints(scene.image.get(), {kPoints[0], kPoints[1], kPoints[2], kPoints[3]});
    AddKnown(scene.image.get(), {100, 100}, {600, 100}, 10.0);
    TRectifiedImageForm* form = Open(s, scene);
    ASSERT_NE(form, nullptr);
    s.Answer<TGeoRefWizardDlg>([](TGeoRefWizardDlg& w) {
      w.Main_Kind_PtAbs()->setChecked(true);
      w.NextBtn()->click();
      w.NextBtn()->click();
      ASSERT_EQ(w.Page(), TGeoRefWizardDlg::PG_GEOREFBTPT_RESOK);
      // Two steps back, from the result over the introduction to the first page, where the earlier
      // choice must still be selected.
      w.PrevBtn()->click();
      w.PrevBtn()->click();
      EXPECT_EQ(w.Page(), TGeoRefWizardDlg::PG_MAIN);
      EXPECT_TRUE(w.Main_Kind_PtAbs()->isChecked());
      w.Main_Kind_ScaleMs()->setChecked(true);
      w.NextBtn()->click();
      w.NextBtn()->click();
      ASSERT_EQ(w.Page(), TGeoRefWizardDlg::PG_SCALEBYMS_RESOK);
      w.NextBtn()->click();
    });
    s.Command(kCmdGeoRef);
    const RotoRef rt = ImageRotoTrans(scene.image.get());
    ASSERT_TRUE(rt);
    Pixara::GfxRotoTransStreamableCoeffs coeffs{};
    // The record states its size before the call that fills it, as the point and measure records
    // do.
    coeffs.Size = sizeof coeffs;
    ASSERT_EQ(rt->GetCoeffs(&coeffs), 0);
    // The kind tells the two computations apart: a fit by points would have left the kind with two
    // scales, as the residual test shows.
    EXPECT_EQ(coeffs.Kind, Pixara::kRtKindScaleFromLengths);
    EXPECT_EQ(form->RotoTrans(), rt.get());
  });
}

}  // namespace
}  // namespace velumo::harness
