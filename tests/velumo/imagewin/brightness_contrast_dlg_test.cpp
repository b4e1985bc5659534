/*
 * Drives the brightness and contrast dialog through its own sliders and buttons, without showing
 * it or running it modally, and checks the raster it previews and hands over. Small synthetic
 * rasters go in by pointer, and results are compared as raw row bytes, single samples or bit
 * depth. A result is taken only after OK or Cancel has been clicked, since that click decides
 * whether there is one.
 */
#include "velumo/imagewin/brightness_contrast_dlg.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"

namespace velumo {
namespace {

using Fondix::StdRef;

// The ramp fills only the low colour byte and wraps at 256: in a 30 by 20 raster, x = 29, y = 0
// gives 261, stored as 5.
StdRef<Imarex::IRasterImage> Gradient(std::uint32_t w, std::uint32_t h) {
  auto image = StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  image->Create(w, h, 24);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) image->SetPixelColor(x, y, (x * 9 + y * 5) & 0xFF);
  return image;
}

// Copies the rows, padding included, so a snapshot stays comparable after later changes. A null
// image or failed read gives an empty vector, which cannot equal a real raster's bytes.
std::vector<std::uint8_t> Bytes(Imarex::IRasterImage* image) {
  Imarex::TRasterRows rows;
  if (!image || image->GetRows(&rows) != 0) return {};
  return {rows.data, rows.data + rows.stride * rows.height};
}

TEST(BrightnessContrastDlg, PreviewsStartFromTheUnchangedImage) {
  auto image = Gradient(30, 20);
  const auto original = Bytes(image.get());
  TBrightnessContrastDlg dialog(nullptr, image.get());
  EXPECT_EQ(Bytes(dialog.Preview()), original);
  dialog.LumTB()->setValue(40);
  // Going to 40 and back to 0 must restore every byte, which would fail if each preview were built
  // on the last one.
  EXPECT_NE(Bytes(dialog.Preview()), original);
  dialog.LumTB()->setValue(0);
  EXPECT_EQ(Bytes(dialog.Preview()), original);
  EXPECT_EQ(Bytes(image.get()), original) << "the caller's image is never changed";
  // Black and white: a one-bit copy that OK hands over.
  dialog.OtherOpRG()->button(2)->click();
  std::uint32_t bits = 0;
  dialog.Preview()->GetBitsPerPixel(&bits);
  EXPECT_EQ(bits, 1u);
  dialog.OkBtn()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  auto result = dialog.TakeResult();
  ASSERT_TRUE(result);
  result->GetBitsPerPixel(&bits);
  EXPECT_EQ(bits, 1u);
  EXPECT_FALSE(dialog.TakeResult()) << "handed over once";
}

TEST(BrightnessContrastDlg, BlackAndWhiteIsBlackAndWhiteByTheGreyLevel) {
  // Dark grey on the left, light grey on the right.
  auto image = StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  image->Create(20, 4, 24);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 20; ++x) image->SetPixelColor(x, y, x < 10 ? 0x3C3C3C : 0xC8C8C8);
  TBrightnessContrastDlg dialog(nullptr, image.get());
  dialog.OtherOpRG()->button(2)->click();
  Imarex::IRasterImage* preview = dialog.Preview();
  Imarex::TRasterRows rows;
  ASSERT_EQ(preview->GetRows(&rows), 0);
  ASSERT_EQ(rows.bitsPerPixel, 1u);
  std::vector<std::uint32_t> palette;
  for (const auto& e : rows.palette) palette.push_back(e.r | e.g << 8 | e.b << 16);
  EXPECT_EQ(palette, (std::vector<std::uint32_t>{0x000000, 0xFFFFFF}));
  // Columns 9 and 10 straddle the edge between grey 60 and grey 200.
  for (std::uint32_t x : {0u, 9u, 10u, 19u}) {
    std::uint8_t s[3] = {};
    preview->GetPixelSample(x, 2, s);
    EXPECT_EQ(s[0] | s[1] << 8 | s[2] << 16, x < 10 ? 0 : 0xFFFFFF) << x;
  }
}

TEST(BrightnessContrastDlg, CancelHandsNothingOver) {
  auto image = Gradient(8, 8);
  TBrightnessContrastDlg dialog(nullptr, image.get());
  // Moved first, so that there is a pending change for Cancel to drop.
  dialog.ConTB()->setValue(-60);
  dialog.CancelBtn()->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.TakeResult());
}

TEST(BrightnessContrastDlg, ZoomStaysWithinItsLimits) {
  auto tiny = Gradient(1, 1);
  TBrightnessContrastDlg dialog(nullptr, tiny.get());
  dialog.ZoomNoneBtnClick();
  EXPECT_EQ(dialog.Zoom(), 1.0);
  EXPECT_EQ(dialog.ScrollRange(), QSize(2, 2)) << "at least 2 each way";
  // Sixty clicks must span 100 down to 0.01, so a step of about 1.17 or more reaches both limits.
  for (int i = 0; i < 60; ++i) dialog.ZoomInBtnClick();
  EXPECT_EQ(dialog.Zoom(), 100.0);
  for (int i = 0; i < 60; ++i) dialog.ZoomOutBtnClick();
  EXPECT_EQ(dialog.Zoom(), 0.01);
}

}  // namespace
}  // namespace velumo
