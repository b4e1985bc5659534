/*
 * Works out, in printer pixels, which part of an image each sheet shows and where it lands. The
 * constructor does all the work: it takes the margins off the printable area, checks the request,
 * then runs LayOutFit for one sheet or LayOutToScale for a grid. Both build their sheets through
 * MakeSheet from the pixel scales they have just set, so the scales must come first. A failure
 * sets error_ and leaves the sheet list empty, though sizes and counts may already be filled in.
 */
#include "velumo/project/sheet_layout.h"

#include <algorithm>
#include <cmath>

namespace velumo {

namespace {

// Larger sizes on paper are refused: the grid would not fit the integers
// of a printer's coordinates.
constexpr double kLargestOnPaper = 1.0e9;

// Cuts towards zero, so -0.5 becomes 0, where floor would give -1.
std::int64_t Trunc(double v) {
  return std::int64_t(std::trunc(v));
}

}  // namespace

std::int64_t MarginPixels(std::int32_t hundredthsMm, int dpi) {
  // A negative margin from a damaged settings file counts as none.
  const std::int32_t mm = std::max<std::int32_t>(hundredthsMm, 0) / 100;
  // 2550 hundredths are 25 whole millimetres; at 300 dpi that is 295.28, cut to 295 pixels.
  return Trunc(mm * TSheetLayout::kInchesPerMm * dpi);
}

TSheetLayout::TSheetLayout(const TSheetRequest& request) : request_(request) {
  const TSheetDevice& d = request_.device;
  const TIntRect& c = d.printableArea;
  // Margins count from the edges of the printable area, not from the edges of the paper.
  printable_ = {c.left + MarginPixels(request_.margins.left, d.dpiX),
                c.top + MarginPixels(request_.margins.top, d.dpiY),
                c.right - MarginPixels(request_.margins.right, d.dpiX),
                c.bottom - MarginPixels(request_.margins.bottom, d.dpiY)};
  if (d.dpiX <= 0 || d.dpiY <= 0 || printable_.Width() <= 0 || printable_.Height() <= 0) {
    error_ = TSheetLayoutError::kNoPrintableArea;
    return;
  }
  if (request_.imageWidth <= 0 || request_.imageHeight <= 0) {
    error_ = TSheetLayoutError::kEmptyImage;
    return;
  }
  if (request_.fitToPage)
    LayOutFit();
  else
    LayOutToScale();
}

void TSheetLayout::LayOutFit() {
  const double w = double(printable_.Width()), h = double(printable_.Height());
  // The tighter direction decides: 4000 x 3000 pixels on a 2000 x 2000 area give min(0.5, 0.667) =
  // 0.5, so 2000 x 1500 on paper with 250 pixels free above and below.
  const double s = std::min(w / double(request_.imageWidth), h / double(request_.imageHeight));
  devW_ = double(request_.imageWidth) * s;
  devH_ = double(request_.imageHeight) * s;
  pixelScaleX_ = pixelScaleY_ = s;
  const std::int64_t x0 = Trunc(double(printable_.left) + (w - devW_) * 0.5);
  const std::int64_t y0 = Trunc(double(printable_.top) + (h - devH_) * 0.5);
  const TIntRect dest{x0, y0, Trunc(double(x0) + devW_), Trunc(double(y0) + devH_)};
  columns_ = rows_ = 1;
  sheets_.push_back(
      MakeSheet(0, 0, {double(x0), double(y0), double(x0) + devW_, double(y0) + devH_}, dest));
}

void TSheetLayout::LayOutToScale() {
  const double n = request_.scale;
  // A NaN would pass the comparison with kLeastScale, so finiteness is tested as well.
  if (!std::isfinite(n) || n < kLeastScale) {
    error_ = TSheetLayoutError::kBadScale;
    return;
  }
  const double ex = request_.worldWidth / n, ey = request_.worldHeight / n;
  if (!std::isfinite(ex) || !std::isfinite(ey) || !(ex > 0) || !(ey > 0)) {
    error_ = TSheetLayoutError::kNoGeoreference;
    return;
  }
  // 100 m at 1:200 are 0.5 m on paper, or 19.685 inches, which is 5905.5 pixels at 300 dpi.
  devW_ = kInchesPerMetre * ex * request_.device.dpiX;
  devH_ = kInchesPerMetre * ey * request_.device.dpiY;
  // Written as negated comparisons so that a NaN is refused too.
  if (!(devW_ <= kLargestOnPaper) || !(devH_ <= kLargestOnPaper)) {
    error_ = TSheetLayoutError::kTooLarge;
    return;
  }
  pixelScaleX_ = devW_ / double(request_.imageWidth);
  pixelScaleY_ = devH_ / double(request_.imageHeight);
  const double w = double(printable_.Width()), h = double(printable_.Height());
  // The smallest counts that cover the image.
  columns_ = int(std::max<std::int64_t>(1, Trunc((w + devW_ - 1.0) / w)));
  // The -1 keeps an exact fit from adding an empty row: 6000 pixels on sheets of 3000 give 8999 /
  // 3000, cut to 2, while 6001 give 3.
  rows_ = int(std::max<std::int64_t>(1, Trunc((h + devH_ - 1.0) / h)));
  const std::int64_t count = std::int64_t(columns_) * rows_;
  // Checked before the reserve, so an absurd scale cannot ask for memory for more than 400,000
  // sheets.
  if (count > kConfirmSheets * 1000) {
    error_ = TSheetLayoutError::kTooLarge;
    return;
  }
  sheets_.reserve(std::size_t(count));
  for (int i = 0; i < columns_; ++i) {
    for (int j = 0; j < rows_; ++j) {
      // The clip stays the same on each sheet and the image moves instead: one printable width to
      // the left per column, one height up per row. Neighbouring sheets therefore join without gap
      // or overlap.
      const double ox = double(printable_.left - printable_.Width() * i);
      const double oy = double(printable_.top - printable_.Height() * j);
      sheets_.push_back(MakeSheet(i, j, {ox, oy, ox + devW_, oy + devH_}, printable_));
    }
  }
}

TSheet TSheetLayout::MakeSheet(int column, int row, const TRealRect& imageOnPaper,
                               const TIntRect& clip) const {
  TSheet s;
  s.column = column;
  s.row = row;
  s.imageOnPaper = imageOnPaper;
  s.clip = clip;
  // The image pixels under the clip, widened to whole pixels.
  const double sx = pixelScaleX_, sy = pixelScaleY_;
  auto clampX = [&](double v) { return std::clamp<double>(v, 0.0, double(request_.imageWidth)); };
  auto clampY = [&](double v) { return std::clamp<double>(v, 0.0, double(request_.imageHeight)); };
  // Left and top round down, right and bottom up, so partly visible pixels are included. With 0.7
  // printer pixels per image pixel, a clip from 3000 to 6000 past the image's edge covers 4285.7
  // to 8571.4 and takes pixels 4285 to 8572.
  s.source.left = std::int64_t(std::floor(clampX((double(clip.left) - imageOnPaper.left) / sx)));
  s.source.right = std::int64_t(std::ceil(clampX((double(clip.right) - imageOnPaper.left) / sx)));
  s.source.top = std::int64_t(std::floor(clampY((double(clip.top) - imageOnPaper.top) / sy)));
  s.source.bottom = std::int64_t(std::ceil(clampY((double(clip.bottom) - imageOnPaper.top) / sy)));
  // Recomputed from the whole pixels, so it can reach past the clip by a fraction of an image
  // pixel; drawing must still cut to the clip.
  s.sourceOnPaper = {imageOnPaper.left + double(s.source.left) * sx,
                     imageOnPaper.top + double(s.source.top) * sy,
                     imageOnPaper.left + double(s.source.right) * sx,
                     imageOnPaper.top + double(s.source.bottom) * sy};
  return s;
}

}  // namespace velumo
