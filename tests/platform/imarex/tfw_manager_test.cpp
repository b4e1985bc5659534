/*
 * Checks the reading of world files and their conversion into a map from drawing to world
 * coordinates. Text or a file is loaded into a TFWMatrixData of six numbers; GeoRefFromTFWData
 * then combines that record with the raster's size into coefficients, which a IGfxRotoTrans
 * applies to points. Both structures need their Size set before the call. Faults in the text are
 * caught at loading, while skewed axes load and are refused at the conversion.
 */
#include "platform/imarex/tfw_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/fondix/std_ref.h"
#include "support/temp_folder.h"

namespace Imarex {
namespace {

// Size is part of the contract: ArgumentsAreChecked expects a record with a wrong one to be
// refused.
TFWMatrixData Blank() {
  TFWMatrixData d{};
  d.Size = sizeof d;
  return d;
}

int Load(const std::string& text, TFWMatrixData* d) {
  return CTFWManager().LoadDataBytes(text.data(), text.size(), d);
}

// One of the packed record's numbers, read without a misaligned access.
double Coeff(const TFWMatrixData& d, int i) {
  // i runs from 0 to 5 and counts doubles, so i = 4 reads bytes 32 to 39 of Coeffs.
  double v;
  std::memcpy(&v, reinterpret_cast<const char*>(&d) + offsetof(TFWMatrixData, Coeffs) + 8 * i,
              sizeof v);
  return v;
}

// Where the world file puts the centre of a pixel.
Kartex::T_POINT2D WorldOfPixel(const TFWMatrixData& d, double column, double row) {
  // File order is x and y per column, x and y per row, then the origin. With the first file of the
  // map test, pixel (123, 45) gives x = 1.23 + 1000.005 = 1001.235 and y = -0.45 + 2999.995 =
  // 2999.545.
  double c[6];
  std::memcpy(c, reinterpret_cast<const char*>(&d) + offsetof(TFWMatrixData, Coeffs), sizeof c);
  return {c[0] * column + c[2] * row + c[4], c[1] * column + c[3] * row + c[5]};
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failure it
// still returns a map.
Fondix::StdRef<Pixara::IGfxRotoTrans> MapOf(const TFWMatrixData& d, uint32_t w, uint32_t h) {
  Pixara::GfxRotoTransStreamableCoeffs coeffs{};
  coeffs.Size = sizeof coeffs;
  EXPECT_EQ(CTFWManager().GeoRefFromTFWData(&d, w, h, &coeffs), kTfwOk);
  // Placed by known coordinates, as a fit of rotation and two scales.
  EXPECT_EQ(coeffs.Kind, Pixara::kRtKindTwoScales);
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(Pixara::CreateGfxRotoTrans());
  EXPECT_EQ(rt->SetCoeffs(&coeffs), 0);
  return rt;
}

TEST(TfwManager, ReadsSixNumbersInFileOrder) {
  TFWMatrixData d = Blank();
  // Covers a UTF-8 byte order mark, a leading space, CRLF, a plus sign and an exponent. The space
  // also ends the \xBF escape, which would otherwise swallow the 0 after it.
  ASSERT_EQ(Load("\xEF\xBB\xBF 0.25\r\n0.0\r\n-0.0\r\n-0.25\r\n+1500.125\r\n5e3\r\n", &d), kTfwOk);
  const double expected[6] = {0.25, 0, 0, -0.25, 1500.125, 5000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Coeff(d, i), expected[i]) << i;
}

TEST(TfwManager, RefusesAnythingButSixFiniteNumbersAndKeepsTheRecord) {
  using F = TfwFault;
  // Lines count from 1, and 0 marks a fault of the whole text. A zero pixel side also makes the
  // determinant zero, yet must be reported as kZeroPixel; kSingular is for parallel axes such as 1
  // * 1 - 1 * 1 = 0. The too long text holds six good numbers, so its length alone condemns it.
  const struct {
    const char* name;
    std::string text;
    TfwFault fault;
    uint32_t line;
  } cases[] = {
      {"empty", "", F::kCount, 0},
      {"five numbers", "1\n0\n0\n-1\n10\n", F::kCount, 0},
      {"seven numbers", "1\n0\n0\n-1\n10\n20\n30\n", F::kCount, 0},
      {"a word", "1\n0\n0\n-1\nten\n20\n", F::kBadNumber, 5},
      {"decimal comma", "1\n0\n0\n-1\n10,5\n20\n", F::kBadNumber, 5},
      {"trailing letters", "1\n0\n0\n-1\n10\n20m\n", F::kBadNumber, 6},
      {"not a number", "nan\n0\n0\n-1\n10\n20\n", F::kBadNumber, 1},
      {"infinite", "1\n0\n0\n-1\ninf\n20\n", F::kBadNumber, 5},
      {"overflow", "1\n0\n0\n-1\n1e400\n20\n", F::kBadNumber, 5},
      {"hexadecimal", "0x1\n0\n0\n-1\n10\n20\n", F::kBadNumber, 1},
      {"two signs", "1\n0\n0\n--1\n10\n20\n", F::kBadNumber, 4},
      {"a lone sign", "1\n0\n0\n+\n10\n20\n", F::kBadNumber, 4},
      {"zero byte",
       std::string("1\n0\n0\n-1\n10\n2\0"
                   "0\n",
                   15),
       F::kBadNumber, 6},
      {"parallel axes", "1\n1\n1\n1\n10\n20\n", F::kSingular, 0},
      {"zero pixel", "0\n0\n0\n0\n10\n20\n", F::kZeroPixel, 0},
      {"zero pixel width", "0\n0\n0\n-0.5\n10\n20\n", F::kZeroPixel, 0},
      {"zero pixel height", "0.5\n0\n-0\n0\n10\n20\n", F::kZeroPixel, 0},
      {"too long", "1\n0\n0\n-1\n10\n20\n" + std::string(kMaxTfwFileBytes, ' '), F::kTooLong, 0},
  };
  for (const auto& c : cases) {
    TFWMatrixData d = Blank();
    // No case begins with 42, so a number stored before the whole text was accepted would show.
    d.Coeffs[0] = 42;
    TfwLoadFault fault;
    EXPECT_EQ(CTFWManager().LoadDataBytes(c.text.data(), c.text.size(), &d, &fault), kTfwBadFile)
        << c.name;
    EXPECT_EQ(fault.fault, c.fault) << c.name;
    EXPECT_EQ(fault.line, c.line) << c.name;
    EXPECT_EQ(Coeff(d, 0), 42) << c.name;
  }
}

TEST(TfwManager, ArgumentsAreChecked) {
  TFWMatrixData d = Blank();
  // 48 bytes hold the six doubles but not the Size field itself. The same text loads below with
  // the right Size, which also shows that spaces may separate the numbers.
  d.Size = 48;
  EXPECT_EQ(Load("1 0 0 -1 0 0", &d), kTfwBadArgument);
  EXPECT_EQ(CTFWManager().LoadDataFile(nullptr, &d), kTfwBadArgument);
  TFWMatrixData ok = Blank();
  ASSERT_EQ(Load("1 0 0 -1 0 0", &ok), kTfwOk);
  Pixara::GfxRotoTransStreamableCoeffs coeffs{};
  coeffs.Size = 300;
  EXPECT_EQ(CTFWManager().GeoRefFromTFWData(&ok, 10, 10, &coeffs), kTfwBadArgument);
  // With the size put right, the zero width is what remains to be refused.
  coeffs.Size = sizeof coeffs;
  EXPECT_EQ(CTFWManager().GeoRefFromTFWData(&ok, 0, 10, &coeffs), kTfwBadArgument);
}

TEST(TfwManager, ReadsAFileAndRefusesAMissingOne) {
  velumo::testing::TempFolder folder;
  const auto path = folder.Write("facciata.jgw", "0.01\n0\n0\n-0.01\n100.005\n199.995\n");
  TFWMatrixData d = Blank();
  ASSERT_EQ(CTFWManager().LoadDataFile(path.u16string().c_str(), &d), kTfwOk);
  // Exact equality requires the parser to reach the same double as the compiler does for this
  // literal.
  EXPECT_EQ(Coeff(d, 4), 100.005);
  const auto missing = (folder.Path() / "none.tfw").u16string();
  TfwLoadFault fault;
  EXPECT_EQ(CTFWManager().LoadDataFile(missing.c_str(), &d, &fault), kTfwBadFile);
  EXPECT_EQ(fault.fault, TfwFault::kUnreadable);
  // A folder exists but cannot be read as a file, and is expected to report the same fault as a
  // missing path.
  const auto folderPath = folder.Path().u16string();
  EXPECT_EQ(CTFWManager().LoadDataFile(folderPath.c_str(), &d, &fault), kTfwBadFile);
  EXPECT_EQ(fault.fault, TfwFault::kUnreadable);
}

// Pixel centres of the raster land where the world file puts them, for a
// north-up file, a rotated one and one whose world y grows downward.
TEST(TfwManager, TheMapCarriesPixelCentresWhereTheFileSays) {
  const char* files[] = {
      "0.01\n0\n0\n-0.01\n1000.005\n2999.995\n",
      "0.8660254037844386\n0.5\n0.5\n-0.8660254037844386\n-20\n35\n",
      "0.02\n0\n0\n0.02\n5\n7\n",
  };
  // Width and height differ so that swapping them would show.
  const uint32_t w = 640, h = 480;
  for (const char* text : files) {
    TFWMatrixData d = Blank();
    ASSERT_EQ(Load(text, &d), kTfwOk) << text;
    auto rt = MapOf(d, w, h);
    // Three corners and an inner pixel. Pixel (0, 479) has its centre at drawing (0.5, 0.5), and
    // the first file puts it at y = 2999.995 - 4.79 = 2995.205.
    for (const auto& [column, row] : {std::pair{0, 0}, {639, 0}, {0, 479}, {123, 45}}) {
      // Drawing points are y up from the bottom edge.
      const Kartex::T_POINT2D drawing{column + 0.5, h - row - 0.5};
      Kartex::T_POINT2D world{};
      ASSERT_EQ(rt->MapDrawingToSpace(&drawing, &world), 0);
      const Kartex::T_POINT2D want = WorldOfPixel(d, column, row);
      EXPECT_NEAR(world.x, want.x, 1e-9) << text << column << "," << row;
      EXPECT_NEAR(world.y, want.y, 1e-9) << text << column << "," << row;
    }
  }
}

// The column axis (1, 0) and row axis (0.1, -1) have dot product 0.1, so they are not
// perpendicular, and a rotation with two scales cannot express them. Their determinant is -1, so
// loading still succeeds.
TEST(TfwManager, SkewedPixelAxesAreRefused) {
  TFWMatrixData d = Blank();
  ASSERT_EQ(Load("1\n0\n0.1\n-1\n0\n0\n", &d), kTfwOk);
  Pixara::GfxRotoTransStreamableCoeffs coeffs{};
  coeffs.Size = sizeof coeffs;
  TfwLoadFault fault;
  EXPECT_EQ(CTFWManager().GeoRefFromTFWData(&d, 100, 100, &coeffs, &fault), kTfwBadFile);
  EXPECT_EQ(fault.fault, TfwFault::kSkewed);
  // Still the zero from the initialiser: a refused conversion must not leave a scale behind.
  EXPECT_EQ(double{coeffs.ScaleX}, 0);
}

}  // namespace
}  // namespace Imarex
