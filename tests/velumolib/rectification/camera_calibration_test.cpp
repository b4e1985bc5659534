/*
 * Checks a camera calibration record whose three angles become a 3x3 rotation matrix, which then
 * carries points between the photo and the rectified plane. Tests fill a record, run
 * VelumoCalcCameraMtx on it, and hand the same record to the angle recovery or the point
 * functions. Success answers 0, unusable numbers or a missing matrix mark answer 2, and a record
 * size that does not fit answers 10. Expected rotations come from the small matrix helpers here,
 * independent of the library.
 */
#include "velumolib/rectification/camera_calibration.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>

namespace {

using Kartex::T_POINT2D;
using VelumoLib::TVelumoMathCameraCalibration;
using Mat3 = std::array<std::array<double, 3>, 3>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The matrix is not ready in the returned record: VelumoCalcCameraMtx has to run before angles or
// points are taken from it. Size must be set, since a value under 112 gets the record refused.
TVelumoMathCameraCalibration Calibration(double omega, double fi, double kappa, double focal) {
  TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  cc.FocalDist = focal;
  cc.Omega = omega;
  cc.Fi = fi;
  cc.Kappa = kappa;
  return cc;
}

Mat3 Multiply(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

Mat3 Rx(double a) {
  return {{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
}
Mat3 Ry(double a) {
  return {{{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}}};
}
Mat3 Rz(double a) {
  return {{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
}

// Mtx is stored row by row, so m[3 * i + j] becomes row i, column j; swapping the two would give
// the inverse rotation.
Mat3 ToMat3(const double (&m)[9]) {
  return {{{m[0], m[1], m[2]}, {m[3], m[4], m[5]}, {m[6], m[7], m[8]}}};
}

// Expanded along the first row. Orthonormal rows alone allow +1 or -1, and +1 rules out a mirrored
// frame.
double Determinant(const Mat3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

struct Angles {
  const char* name;
  double omega, fi, kappa;
};

// Phi strictly inside (-pi/2, pi/2), omega and kappa in (-pi, pi]: the range
// in which the angles can be read back from the matrix.
constexpr Angles kAngleCases[] = {
    {"zero", 0, 0, 0},
    {"omega only", 0.4, 0, 0},
    {"phi only", 0, -0.7, 0},
    {"kappa only", 0, 0, 1.1},
    {"mixed", 0.3, -0.2, 0.5},
    {"steep", -2.9, 1.4, 3.0},
    {"kappa at pi", 0.1, 0.2, std::numbers::pi},
};

class CameraAngles : public testing::TestWithParam<Angles> {};

TEST_P(CameraAngles, MatrixIsRzRyRxOfMinusOmegaAndARotation) {
  const Angles a = GetParam();
  auto cc = Calibration(a.omega, a.fi, a.kappa, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  EXPECT_EQ(cc.MtxValid, 1u);

  // The factors act right to left: omega with its sign turned, then phi, then kappa. The bottom
  // row comes out as (-sin phi, -cos phi sin omega, cos phi cos omega), free of kappa, which is
  // what lets omega and phi be read back.
  const Mat3 expected = Multiply(Rz(a.kappa), Multiply(Ry(a.fi), Rx(-a.omega)));
  const Mat3 m = ToMat3(cc.Mtx);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expected[i][j], 1e-15) << i << "," << j;

  Mat3 mt{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) mt[i][j] = m[j][i];
  const Mat3 product = Multiply(m, mt);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1.0 : 0.0, 1e-15);
  EXPECT_NEAR(Determinant(m), 1.0, 1e-15);
}

TEST_P(CameraAngles, AnglesComeBackFromTheMatrix) {
  const Angles a = GetParam();
  auto cc = Calibration(a.omega, a.fi, a.kappa, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  // Overwritten with a value far from every case, so an angle the call fails to write cannot pass.
  cc.Omega = cc.Fi = cc.Kappa = 99.0;
  ASSERT_EQ(VelumoLib::VelumoCalcOmFiKaFromCameraMtx(cc), 0u);
  EXPECT_NEAR(cc.Omega, a.omega, 1e-12);
  EXPECT_NEAR(cc.Fi, a.fi, 1e-12);
  EXPECT_NEAR(cc.Kappa, a.kappa, 1e-12);
}

TEST_P(CameraAngles, RectifiedIsWhereTheRotatedRayMeetsTheImagePlane) {
  const Angles a = GetParam();
  const double f = 0.035;
  auto cc = Calibration(a.omega, a.fi, a.kappa, f);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  const Mat3 m = ToMat3(cc.Mtx);
  for (const T_POINT2D photo : {T_POINT2D{0.004, -0.003}, T_POINT2D{-0.01, 0.012}}) {
    // Ray (x, y, -f) rotated by the transpose, scaled to reach z = -f.
    const double ray[3] = {photo.x, photo.y, -f};
    double rotated[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) rotated[i] += m[k][i] * ray[k];
    // Scaling by t brings z back to -f. With kappa alone rotated[2] stays -f and t is 1; a tilt by
    // omega or phi makes t depend on the point.
    const double t = -f / rotated[2];

    T_POINT2D rectified{};
    ASSERT_EQ(VelumoLib::VelumoPhoto2Rectified(photo, rectified, cc), 0u);
    EXPECT_NEAR(rectified.x, t * rotated[0], 1e-15);
    EXPECT_NEAR(rectified.y, t * rotated[1], 1e-15);
  }
}

TEST_P(CameraAngles, TransformsInvertEachOther) {
  const Angles a = GetParam();
  auto cc = Calibration(a.omega, a.fi, a.kappa, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  for (const T_POINT2D p :
       {T_POINT2D{0.0, 0.0}, T_POINT2D{0.01, -0.02}, T_POINT2D{-0.015, 0.007}}) {
    T_POINT2D there{}, back{};
    ASSERT_EQ(VelumoLib::VelumoPhoto2Rectified(p, there, cc), 0u);
    ASSERT_EQ(VelumoLib::VelumoRectified2Photo(there, back, cc), 0u);
    EXPECT_NEAR(back.x, p.x, 1e-15);
    EXPECT_NEAR(back.y, p.y, 1e-15);

    ASSERT_EQ(VelumoLib::VelumoPhoto2AbsTanDir(p, there, cc), 0u);
    ASSERT_EQ(VelumoLib::VelumoAbs2PhotoTanDir(there, back, cc), 0u);
    EXPECT_NEAR(back.x, p.x, 1e-14);
    EXPECT_NEAR(back.y, p.y, 1e-14);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraAngles, testing::ValuesIn(kAngleCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
});

TEST(CameraCalibration, ZeroAnglesLeavePhotoPointsWhereTheyAre) {
  // The focal distance cancels at zero angles: the rotated z is -f, so t = -f / -f = 1 for a
  // negative or a large f alike.
  for (const double f : {0.05, -0.02, 3.0}) {
    auto cc = Calibration(0, 0, 0, f);
    ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
    const T_POINT2D p{0.012, -0.034};
    T_POINT2D r{};
    ASSERT_EQ(VelumoLib::VelumoPhoto2Rectified(p, r, cc), 0u);
    EXPECT_DOUBLE_EQ(r.x, p.x);
    EXPECT_DOUBLE_EQ(r.y, p.y);
  }
}

TEST(CameraCalibration, KappaAloneRotatesThePoint) {
  const double kappa = 0.6;
  auto cc = Calibration(0, 0, kappa, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  T_POINT2D r{};
  ASSERT_EQ(VelumoLib::VelumoPhoto2Rectified({1, 0}, r, cc), 0u);
  // The transpose of the kappa matrix sends (1, 0) to (cos kappa, -sin kappa); kappa = 0.6 gives
  // about (0.825, -0.565).
  EXPECT_NEAR(r.x, std::cos(kappa), 1e-15);
  EXPECT_NEAR(r.y, -std::sin(kappa), 1e-15);
}

using PointFunction = unsigned (*)(const T_POINT2D&, T_POINT2D&,
                                   const TVelumoMathCameraCalibration&);
constexpr PointFunction kPointFunctions[] = {
    VelumoLib::VelumoPhoto2AbsTanDir, VelumoLib::VelumoAbs2PhotoTanDir,
    VelumoLib::VelumoPhoto2Rectified, VelumoLib::VelumoRectified2Photo};

TEST(CameraCalibration, PointFunctionsWorkInPlace) {
  auto cc = Calibration(0.2, -0.1, 0.3, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  for (PointFunction fn : kPointFunctions) {
    const T_POINT2D input{0.011, -0.006};
    T_POINT2D separate{};
    ASSERT_EQ(fn(input, separate, cc), 0u);
    T_POINT2D inPlace = input;
    ASSERT_EQ(fn(inPlace, inPlace, cc), 0u);
    // Exact equality is meant: with one object as input and output, a function that stored x
    // before using the old x for y would differ here.
    EXPECT_EQ(inPlace.x, separate.x);
    EXPECT_EQ(inPlace.y, separate.y);
  }
}

TEST(CameraCalibration, PointOnTheVanishingLineGivesANonFiniteOutput) {
  // With phi = pi/2 the optical axis runs parallel to the plane: the principal
  // point lies on the vanishing line.
  auto cc = Calibration(0, std::numbers::pi / 2, 0, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
  cc.Mtx[8] = 0.0;  // cos(pi/2) is only nearly 0 in doubles
  T_POINT2D r{};
  // The call still answers 0, so a caller has to test the output for infinity or NaN. With Mtx[8]
  // at 0 the ray (0, 0, -f) rotates to z = 0, and the scale divides by zero.
  ASSERT_EQ(VelumoLib::VelumoPhoto2Rectified({0, 0}, r, cc), 0u);
  EXPECT_FALSE(std::isfinite(r.x) && std::isfinite(r.y));
}

TEST(CameraCalibration, ShortRecordIsRefusedByEveryFunction) {
  auto good = Calibration(0.1, 0.2, 0.3, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(good), 0u);
  auto shortRecord = good;
  shortRecord.Size = 111;

  auto copy = shortRecord;
  EXPECT_EQ(VelumoLib::VelumoCalcCameraMtx(copy), 10u);
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCameraMtx(copy), 10u);
  EXPECT_EQ(std::memcmp(&copy, &shortRecord, sizeof copy), 0) << "a refused record is unchanged";

  auto dst = good;
  EXPECT_EQ(VelumoLib::VelumoCopyCC(shortRecord, dst), 10u);
  for (PointFunction fn : kPointFunctions) {
    // 7 and 8 differ from the input, so a write would show. The closing call with a full record
    // pins the refusal on Size.
    T_POINT2D out{7, 8};
    EXPECT_EQ(fn({1, 2}, out, shortRecord), 10u);
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.y, 8);
    EXPECT_EQ(fn({1, 2}, out, good), 0u);
  }
}

// A record with room after its first 112 bytes.
#pragma pack(push, 1)
struct LargeRecord {
  // The record comes first and the packing puts the tail directly behind it, for 112 + 88 = 200
  // bytes in all.
  TVelumoMathCameraCalibration cc;
  unsigned char tail[88];
};
#pragma pack(pop)
static_assert(sizeof(LargeRecord) == 200);

TEST(CameraCalibration, CopyKeepsTheDestinationSizeAndItsTail) {
  auto src = Calibration(0.1, 0.2, 0.3, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(src), 0u);
  LargeRecord large{};
  large.cc.Size = sizeof large;
  std::memset(large.tail, 0x5A, sizeof large.tail);

  ASSERT_EQ(VelumoLib::VelumoCopyCC(src, large.cc), 0u);
  EXPECT_EQ(large.cc.Size, 200u);
  // The first 4 bytes hold Size, which stays the destination's own; the other 112 - 4 = 108 must
  // match the source.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&large.cc) + 4,
                        reinterpret_cast<const char*>(&src) + 4, 108),
            0);
  for (unsigned char b : large.tail) EXPECT_EQ(b, 0x5A);

  // A source larger than the destination is refused.
  auto small = Calibration(0, 0, 0, 1);
  const auto before = small;
  EXPECT_EQ(VelumoLib::VelumoCopyCC(large.cc, small), 10u);
  EXPECT_EQ(std::memcmp(&small, &before, sizeof small), 0);
}

TEST(CameraCalibration, NonFiniteAnglesAnswerNoDataAndClearTheMatrixMark) {
  for (const Angles a : {Angles{"nan omega", kNaN, 0, 0}, Angles{"inf phi", 0, kInf, 0},
                         Angles{"-inf kappa", 0, 0, -kInf}}) {
    auto cc = Calibration(0.1, 0.2, 0.3, 0.05);
    ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);
    // Kept while the matrix is valid, to show that a failure leaves the nine entries in place
    // while the mark drops to 0. MtxValid, not the entries, tells whether the matrix can be used.
    const auto valid = cc;
    cc.Omega = a.omega;
    cc.Fi = a.fi;
    cc.Kappa = a.kappa;
    EXPECT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 2u) << a.name;
    EXPECT_EQ(cc.MtxValid, 0u) << a.name;
    EXPECT_EQ(std::memcmp(cc.Mtx, valid.Mtx, sizeof cc.Mtx), 0) << a.name;
  }
}

TEST(CameraCalibration, AnglesFromAnInvalidOrBrokenMatrixAnswerNoData) {
  auto cc = Calibration(0.1, 0.2, 0.3, 0.05);
  ASSERT_EQ(VelumoLib::VelumoCalcCameraMtx(cc), 0u);

  auto unmarked = cc;
  // The entries are still good here; the missing mark alone is enough to refuse, before an angle
  // is written.
  unmarked.MtxValid = 0;
  unmarked.Omega = unmarked.Fi = unmarked.Kappa = 5.0;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCameraMtx(unmarked), 2u);
  EXPECT_EQ(unmarked.Omega, 5.0);
  EXPECT_EQ(unmarked.Fi, 5.0);
  EXPECT_EQ(unmarked.Kappa, 5.0);

  // An entry past 1 has no arcsine: omega is already written, phi and kappa are not.
  auto broken = cc;
  // Mtx[6] holds -sin(phi), so -1.5 asks for the arcsine of 1.5, which is NaN.
  broken.Mtx[6] = -1.5;
  broken.Omega = broken.Fi = broken.Kappa = 5.0;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCameraMtx(broken), 2u);
  EXPECT_EQ(broken.Omega, std::atan2(-broken.Mtx[7], broken.Mtx[8]));
  EXPECT_EQ(broken.Fi, 5.0);
  EXPECT_EQ(broken.Kappa, 5.0);

  auto nan = cc;
  // Omega is the atan2 of -Mtx[7] and Mtx[8], so a NaN here spoils the first angle and the call
  // ends before writing it.
  nan.Mtx[8] = kNaN;
  nan.Omega = 5.0;
  EXPECT_EQ(VelumoLib::VelumoCalcOmFiKaFromCameraMtx(nan), 2u);
  EXPECT_EQ(nan.Omega, 5.0);
}

}  // namespace
