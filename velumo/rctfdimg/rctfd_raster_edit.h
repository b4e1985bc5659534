#pragma once
// Retouching the raster of a rectified-image window: the pencil and eraser
// strokes, the rectangle and lasso selections, the raster pasted from the
// clipboard and its placing, the whole-image conversions and the
// brightness and contrast dialog. Every change of pixels is recorded for
// undo before it is made, with the pixels (and depth) it replaces.
//
// Selections are kept in drawing units (x the raster column, y up); rows
// are height - y.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_geometry.h"
#include "platform/kartex/types.h"
#include "platform/utensa/tool_records.h"

class QPainter;

namespace Imarex {
class IRasterImage;
}
namespace Utensa {
class ITool;
}

namespace velumo {

class TRectifiedImageForm;
class TFenzoCmdSet;

// The pencil size of the program, chosen by commands 2101 to 2111; 2105
// at start.
inline constexpr std::uint16_t kFirstPencilSizeCmd = 2101, kLastPencilSizeCmd = 2111;
inline constexpr std::uint16_t kStartPencilSizeCmd = 2105;
int RasterPencilSize();
void SelectRasterPencilSize(std::uint16_t command);

// Commands of the raster tools and conversions.
namespace rctcmd {
inline constexpr std::uint16_t kRasterPencil = 421, kRasterEraser = 422;
inline constexpr std::uint16_t kRasterTo1Bpp = 423, kRasterTo4Bpp = 424, kRasterTo8Bpp = 425;
inline constexpr std::uint16_t kRasterGrey = 426, kRasterBrightContrast = 427;
inline constexpr std::uint16_t kRasterRectSel = 428, kRasterLassoSel = 429;
}  // namespace rctcmd

class TRctfdRasterEdit {
 public:
  explicit TRctfdRasterEdit(TRectifiedImageForm& form);
  ~TRctfdRasterEdit();

  // ---- tools
  // Press, move and release of "_rpencil" and "_reraser".
  int OnRasterPaintProgress(Utensa::ITool* tool, const Utensa::ToolNotification& record);
  // One dot at a drawing point; false when nothing was painted.
  bool PaintRasterDot(bool pencil, double x, double y);
  int OnRasterRectSelToolDone(const Utensa::ToolNotification& record);
  int OnRasterLassoSelToolDone(const Utensa::ToolNotification& record);
  // "_rpaste" follows the pointer.
  int OnRasterPasteProgress(const Utensa::ToolNotification& record);
  // Box and centre from the selection's shape.
  void ResetRasterSelectionBox();

  // ---- selection and paste state
  bool SelectionPresent() const;
  bool IsLasso() const { return isLasso_; }
  const double* Box() const { return box_; }
  const Kartex::T_POINT2D& Centre() const { return centre_; }
  const std::vector<Utensa::ToolPoint>& Contour() const { return contour_; }
  Imarex::IRasterImage* Pasted() const { return pasted_.get(); }
  // A rectangle (drawing units) or a lasso (drawing points) as the
  // selection; with a pasted raster, "_rpaste" starts and the raster
  // follows the pointer from the selection's centre.
  void SetSelection(const double box[4], std::vector<Utensa::ToolPoint> contour, bool lasso,
                    Fondix::StdRef<Imarex::IRasterImage> pasted);
  // The selection in pixels of the image (min x, min row, max x, max row).
  void SelectionPixelBox(double out[4]) const;
  // A box in pixels of the image as drawing units.
  void PixelBoxToDrawing(const double in[4], double out[4]) const;

  // Enter under "_rpaste": the pasted raster goes into the image where it
  // was dragged, limited to its contour. One undo step.
  void ApplyRasterRegionEdit();

  // ---- commands
  bool ProcessRasterCmd(std::uint16_t id);
  void UpdateRasterSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked);
  // Conversions 423 to 426; brightness and contrast 427.
  void DoCmd_RasterOp(std::uint16_t id);

  // The selection outline and, while it is being moved, the pasted raster
  // at the pointer.
  void PaintOverlay(QPainter& buffer);

 private:
  double RowOf(double drawingY) const;
  // Records the pixels of `before` (the rectangle, or all of it) for undo;
  // false when nothing could be recorded.
  bool StoreUndo(Imarex::IRasterImage* before, const Imarex::TPixelRect* rect);
  // Pixels changed: the window shows them again.
  void PixelsChanged();

  TRectifiedImageForm& form_;
  // Stroke.
  Fondix::StdRef<Imarex::IRasterImage> strokeBackup_;
  bool strokeBoxValid_ = false;
  double strokeBox_[4] = {0, 0, 0, 0};
  // Selection.
  bool isLasso_ = false;
  double box_[4] = {0, 0, 0, 0};
  std::vector<Utensa::ToolPoint> contour_;
  Kartex::T_POINT2D centre_{0, 0};
  Fondix::StdRef<Imarex::IRasterImage> pasted_;
  Kartex::T_POINT2D anchor_{0, 0};
  Kartex::T_POINT2D pastePoint_{0, 0};
  // The pasted part as the overlay draws it.
  QImage pastedPicture_;
};

}  // namespace velumo
