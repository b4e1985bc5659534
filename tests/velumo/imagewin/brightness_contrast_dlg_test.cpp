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

StdRef<Imarex::IRasterImage> Gradient(std::uint32_t w, std::uint32_t h) {
  auto image = StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp());
  image->Create(w, h, 24);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) image->SetPixelColor(x, y, (x * 9 + y * 5) & 0xFF);
  return image;
}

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

TEST(BrightnessContrastDlg, CancelHandsNothingOver) {
  auto image = Gradient(8, 8);
  TBrightnessContrastDlg dialog(nullptr, image.get());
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
  for (int i = 0; i < 60; ++i) dialog.ZoomInBtnClick();
  EXPECT_EQ(dialog.Zoom(), 100.0);
  for (int i = 0; i < 60; ++i) dialog.ZoomOutBtnClick();
  EXPECT_EQ(dialog.Zoom(), 0.01);
}

}  // namespace
}  // namespace velumo
