#pragma once
// Where an image goes on the printed sheets: the printable rectangle from
// the paper, its margins and the printer's resolution; the image fitted to
// one sheet, or at a scale 1:n cut into a grid of sheets that join edge to
// edge. Printing and the preview both take their sheets from here, so they
// show the same parts of the image in the same order.
#include <cstdint>
#include <optional>
#include <vector>

namespace velumo {

// Integer rectangle with exclusive right and bottom edges.
struct TIntRect {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  std::int64_t Width() const { return right - left; }
  std::int64_t Height() const { return bottom - top; }
  bool operator==(const TIntRect&) const = default;
};

struct TRealRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const TRealRect&) const = default;
};

// The printer as the layout needs it, all in printer pixels.
struct TSheetDevice {
  std::int64_t paperWidth = 0, paperHeight = 0;
  // The part of the paper the printer can print on.
  TIntRect printableArea;
  int dpiX = 0, dpiY = 0;
};

// Page margins in hundredths of a millimetre: left, top, right, bottom.
struct TSheetMargins {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TSheetRequest {
  TSheetDevice device;
  TSheetMargins margins;
  std::int64_t imageWidth = 0, imageHeight = 0;
  bool fitToPage = true;
  // n of the scale 1:n, used when not fitting.
  double scale = 200.0;
  // Lengths of the image's width and height on the ground in metres (from
  // its georeference), used when not fitting.
  double worldWidth = 0, worldHeight = 0;
};

// One printed sheet: the whole image lands at `imageOnPaper` (printer
// pixels, possibly far outside the sheet), cut to `clip`; `source` is the
// part of the image that falls inside the clip, and `sourceOnPaper` where
// that part lands, so that a sheet need only draw those pixels.
struct TSheet {
  int column = 0, row = 0;
  TRealRect imageOnPaper;
  TIntRect clip;
  TIntRect source;
  TRealRect sourceOnPaper;
};

enum class TSheetLayoutError {
  kNone,
  kNoPrintableArea,  // margins or the paper leave no room
  kEmptyImage,
  kBadScale,       // not a finite number of at least kLeastScale
  kTooLarge,       // the image would be too large on paper at this scale
  kNoGeoreference  // to scale, without a world extent
};

class TSheetLayout {
 public:
  static constexpr double kLeastScale = 0.01;
  // Beyond this many sheets the user is asked first.
  static constexpr std::int64_t kConfirmSheets = 400;
  static constexpr double kInchesPerMm = 0.03937007874015748;
  static constexpr double kInchesPerMetre = 39.37007874015748;

  // Lays out the sheets; Error() tells when it could not.
  explicit TSheetLayout(const TSheetRequest& request);

  TSheetLayoutError Error() const { return error_; }
  bool Ok() const { return error_ == TSheetLayoutError::kNone; }

  // Printable rectangle inside the margins (printer pixels).
  const TIntRect& Printable() const { return printable_; }
  // Size of the whole image on paper (printer pixels).
  double ImageWidthOnPaper() const { return devW_; }
  double ImageHeightOnPaper() const { return devH_; }
  // Device pixels per image pixel.
  double PixelScaleX() const { return pixelScaleX_; }
  double PixelScaleY() const { return pixelScaleY_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // In printing order: column by column, each from top to bottom.
  const std::vector<TSheet>& Sheets() const { return sheets_; }
  bool NeedsConfirmation() const { return std::int64_t(sheets_.size()) > kConfirmSheets; }
  const TSheetRequest& Request() const { return request_; }

 private:
  void LayOutFit();
  void LayOutToScale();
  TSheet MakeSheet(int column, int row, const TRealRect& imageOnPaper, const TIntRect& clip) const;

  TSheetRequest request_;
  TSheetLayoutError error_ = TSheetLayoutError::kNone;
  TIntRect printable_;
  double devW_ = 0, devH_ = 0;
  double pixelScaleX_ = 0, pixelScaleY_ = 0;
  int columns_ = 0, rows_ = 0;
  std::vector<TSheet> sheets_;
};

// Printer pixels of a length in whole millimetres (hundredths dropped).
std::int64_t MarginPixels(std::int32_t hundredthsMm, int dpi);

}  // namespace velumo
