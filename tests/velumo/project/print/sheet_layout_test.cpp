#include "velumo/project/sheet_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velumo {
namespace {

// A4 portrait at 300 dpi with a printer that reaches the whole paper.
TSheetDevice A4At300() {
  TSheetDevice d;
  d.paperWidth = 2480;
  d.paperHeight = 3508;
  d.printableArea = {0, 0, 2480, 3508};
  d.dpiX = d.dpiY = 300;
  return d;
}

TEST(SheetLayoutTest, MarginsCountInWholeMillimetres) {
  struct Case {
    std::int32_t hundredths;
    int dpi;
    std::int64_t pixels;
  } cases[] = {
      {250, 300, 23},    // 2 mm: the hundredths go before the conversion
      {1099, 600, 236},  // 10 mm = 236.22 pixels at 600 dpi
      {1000, 300, 118},  // 10 mm = 118.11 pixels, truncated
      {99, 600, 0},      // under a millimetre is no margin
      {-500, 300, 0},    // a damaged negative margin counts as none
  };
  for (const Case& c : cases)
    EXPECT_EQ(MarginPixels(c.hundredths, c.dpi), c.pixels) << c.hundredths << " at " << c.dpi;
}

TEST(SheetLayoutTest, PrintableRectangleIsTheDeviceAreaLessTheMargins) {
  TSheetRequest r;
  r.device = A4At300();
  r.device.printableArea = {50, 60, 2430, 3448};
  r.margins = {1000, 2000, 1000, 500};
  r.imageWidth = r.imageHeight = 100;
  const TSheetLayout layout(r);
  ASSERT_TRUE(layout.Ok());
  EXPECT_EQ(layout.Printable(), (TIntRect{50 + 118, 60 + 236, 2430 - 118, 3448 - 59}));
}

TEST(SheetLayoutTest, FitCentresALandscapeImageOnAPortraitSheet) {
  TSheetRequest r;
  r.device = A4At300();
  r.imageWidth = 4000;
  r.imageHeight = 2000;
  const TSheetLayout layout(r);
  ASSERT_TRUE(layout.Ok());
  ASSERT_EQ(layout.Sheets().size(), 1u);
  const TSheet& s = layout.Sheets()[0];
  EXPECT_DOUBLE_EQ(layout.ImageWidthOnPaper(), 2480.0);
  EXPECT_DOUBLE_EQ(layout.ImageHeightOnPaper(), 1240.0);
  EXPECT_EQ(s.clip, (TIntRect{0, 1134, 2480, 2374}));
  // The whole image, drawn where the clip is.
  EXPECT_EQ(s.source, (TIntRect{0, 0, 4000, 2000}));
  EXPECT_DOUBLE_EQ(s.sourceOnPaper.top, 1134.0);
  EXPECT_DOUBLE_EQ(s.sourceOnPaper.bottom, 1134.0 + 1240.0);
}

// A georeferenced image of `metres` at 1:`scale`, laid out on sheets whose
// printable rectangle is w x h printer pixels at 254 dpi (100 px per cm).
TSheetLayout ToScale(double metresW, double metresH, double scale, std::int64_t w, std::int64_t h) {
  TSheetRequest r;
  r.device.paperWidth = w;
  r.device.paperHeight = h;
  r.device.printableArea = {0, 0, w, h};
  r.device.dpiX = r.device.dpiY = 254;
  r.imageWidth = 1000;
  r.imageHeight = 500;
  r.fitToPage = false;
  r.scale = scale;
  r.worldWidth = metresW;
  r.worldHeight = metresH;
  return TSheetLayout(r);
}

TEST(SheetLayoutTest, GridCoversTheImageWithTheFewestSheets) {
  struct Case {
    const char* name;
    double metresW, metresH, scale;
    std::int64_t w, h;
    int columns, rows;
  } cases[] = {
      // 2 m at 1:100 is 2 cm = 200 pixels.
      {"exactly one sheet", 2.0, 1.0, 100, 200, 100, 1, 1},
      {"a pixel and a half wider than the sheet", 2.015, 1.0, 100, 200, 100, 2, 1},
      {"two by two", 4.0, 2.0, 100, 200, 100, 2, 2},
      {"three by two", 5.5, 1.5, 100, 200, 100, 3, 2},
  };
  for (const Case& c : cases) {
    const TSheetLayout layout = ToScale(c.metresW, c.metresH, c.scale, c.w, c.h);
    ASSERT_TRUE(layout.Ok()) << c.name;
    EXPECT_EQ(layout.Columns(), c.columns) << c.name;
    EXPECT_EQ(layout.Rows(), c.rows) << c.name;
    EXPECT_EQ(layout.Sheets().size(), std::size_t(c.columns * c.rows)) << c.name;
  }
}

TEST(SheetLayoutTest, SheetsComeColumnByColumnEachFromTheTop) {
  const TSheetLayout layout = ToScale(4.0, 2.0, 100, 200, 100);
  ASSERT_TRUE(layout.Ok());
  std::vector<std::string> order;
  for (const TSheet& s : layout.Sheets())
    order.push_back(std::to_string(s.column) + "," + std::to_string(s.row));
  EXPECT_EQ(order, (std::vector<std::string>{"0,0", "0,1", "1,0", "1,1"}));
  // The image moves one printable rectangle per column and row.
  EXPECT_DOUBLE_EQ(layout.Sheets()[3].imageOnPaper.left, -200.0);
  EXPECT_DOUBLE_EQ(layout.Sheets()[3].imageOnPaper.top, -100.0);
}

TEST(SheetLayoutTest, EachSheetDrawsOnlyThePixelsUnderItsClip) {
  // 1000 x 500 image pixels on 400 x 200 printer pixels: 2.5 image pixels
  // to a printer pixel; each sheet of 200 x 100 shows about 500 x 250.
  const TSheetLayout layout = ToScale(4.0, 2.0, 100, 200, 100);
  ASSERT_TRUE(layout.Ok());
  const TSheet& topLeft = layout.Sheets()[0];
  const TSheet& bottomRight = layout.Sheets()[3];
  EXPECT_EQ(topLeft.source.left, 0);
  EXPECT_EQ(topLeft.source.top, 0);
  EXPECT_NEAR(double(topLeft.source.right), 500.0, 1.0);
  EXPECT_NEAR(double(topLeft.source.bottom), 250.0, 1.0);
  EXPECT_NEAR(double(bottomRight.source.left), 500.0, 1.0);
  EXPECT_NEAR(double(bottomRight.source.top), 250.0, 1.0);
  EXPECT_EQ(bottomRight.source.right, 1000);
  EXPECT_EQ(bottomRight.source.bottom, 500);
  // Neighbouring sheets leave no image pixel out.
  EXPECT_GE(topLeft.source.right, bottomRight.source.left);
  EXPECT_GE(topLeft.source.bottom, bottomRight.source.top);
  // The part drawn lands where the whole image would put it.
  EXPECT_NEAR(bottomRight.sourceOnPaper.left, 0.0, 0.5);
  EXPECT_NEAR(bottomRight.sourceOnPaper.top, 0.0, 0.5);
  EXPECT_NEAR(bottomRight.sourceOnPaper.right, 200.0, 0.5);
}

TEST(SheetLayoutTest, RefusesWhatCannotBePrinted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double scale, metresW;
    TSheetMargins margins;
    TSheetLayoutError error;
  } cases[] = {
      {"margins wider than the paper",
       100,
       2.0,
       {15000, 0, 15000, 0},
       TSheetLayoutError::kNoPrintableArea},
      {"scale NaN", nan, 2.0, {}, TSheetLayoutError::kBadScale},
      {"scale infinite", inf, 2.0, {}, TSheetLayoutError::kBadScale},
      {"scale below the least", 0.001, 2.0, {}, TSheetLayoutError::kBadScale},
      {"scale negative", -50, 2.0, {}, TSheetLayoutError::kBadScale},
      {"no georeference", 100, 0.0, {}, TSheetLayoutError::kNoGeoreference},
      {"astronomic size on paper", 0.01, 1.0e9, {}, TSheetLayoutError::kTooLarge},
  };
  for (const Case& c : cases) {
    TSheetRequest r;
    r.device = A4At300();
    r.margins = c.margins;
    r.imageWidth = r.imageHeight = 100;
    r.fitToPage = false;
    r.scale = c.scale;
    r.worldWidth = c.metresW;
    r.worldHeight = 1.0;
    const TSheetLayout layout(r);
    EXPECT_EQ(layout.Error(), c.error) << c.name;
    EXPECT_TRUE(layout.Sheets().empty()) << c.name;
  }
}

TEST(SheetLayoutTest, ManySheetsNeedConfirmation) {
  // 21 x 20 sheets of 200 x 100 pixels.
  EXPECT_TRUE(ToScale(41.5, 19.5, 100, 200, 100).NeedsConfirmation());
  EXPECT_FALSE(ToScale(4.0, 2.0, 100, 200, 100).NeedsConfirmation());
}

}  // namespace
}  // namespace velumo
