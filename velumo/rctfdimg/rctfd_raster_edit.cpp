/*
 * Edits the pixels of the rectified image: pencil and eraser strokes, rectangle and lasso
 * selections, pasted pieces and conversions of the whole raster. Tool notifications arrive through
 * the handlers set in SetUpRasterEdit; strokes paint straight into the raster, while a selection
 * is kept here as a box or contour and the tool host holds the flag that it is present. Points and
 * boxes are in drawing coordinates with y up, and RowOf turns them into raster rows running down.
 * Changes to pixels end in PixelsChanged, except for a replaced raster, and undo takes either the
 * area of a stroke or the whole image.
 */
#include "velumo/rctfdimg/rctfd_raster_edit.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "dravio/model/drawing.h"
#include "platform/imarex/raster_edit.h"
#include "platform/imarex/raster_image.h"
#include "platform/pennix/raster_data_source.h"
#include "platform/pixara/zoomer.h"
#include "platform/tabrex/ptr_list.h"
#include "platform/utensa/tool.h"
#include "velumo/foundation/colors.h"
#include "velumo/foundation/fenzo_cmd_set.h"
#include "velumo/foundation/seams.h"
#include "velumo/imagewin/brightness_contrast_dlg.h"
#include "velumo/imagewin/data_linker.h"
#include "velumo/imagewin/raster_presenter.h"
#include "velumo/imagewin/source_feedback.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/rctfdimg/rctfd_paste_undo.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"

namespace velumo {
namespace {

// Where PointAt finds the first and the second point of a notification.
constexpr std::size_t kPoint0 = 12, kPoint1 = 108;
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Indexed by the distance of a size command from kFirstPencilSizeCmd, so the order here has to
// match the order of the commands: the first command plus 4 selects 5.
constexpr int kPencilSizes[] = {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 100};
constexpr std::uint16_t kEditCut = 203, kEditCopy = 204, kEditPaste = 205;

// One size for the whole program, not one per window. It starts at a value from the table above,
// so that one of the size commands is checked from the beginning.
int& PencilSize() {
  static int size = 5;
  return size;
}

}  // namespace

int RasterPencilSize() {
  return PencilSize();
}

void SelectRasterPencilSize(std::uint16_t command) {
  // A command below the first one gives a negative difference, which becomes a huge index and
  // fails the range test as well. An unknown command leaves the size as it was.
  const std::size_t i = std::size_t(command - kFirstPencilSizeCmd);
  if (command >= kFirstPencilSizeCmd && i < std::size(kPencilSizes)) PencilSize() = kPencilSizes[i];
}

TRctfdRasterEdit::TRctfdRasterEdit(TRectifiedImageForm& form) : form_(form) {}

TRctfdRasterEdit::~TRctfdRasterEdit() = default;

// Used in both directions, from drawing y to row and, in PixelBoxToDrawing, from row to drawing y,
// so the mapping has to be its own inverse. Without a zoomer the value passes unchanged.
double TRctfdRasterEdit::RowOf(double drawingY) const {
  return form_.Zoomer() ? form_.Zoomer()->MapWorldY(drawingY) : drawingY;
}

bool TRctfdRasterEdit::SelectionPresent() const {
  return form_.ToolHost() && form_.ToolHost()->RasterSelPresent();
}

void TRctfdRasterEdit::PixelsChanged() {
  form_.MarkRasterModified();
  form_.RasterPixelsChanged();
}

// ---- strokes -------------------------------------------------------------

int TRctfdRasterEdit::OnRasterPaintProgress(Utensa::ITool* tool,
                                            const Utensa::ToolNotification& record) {
  // Whatever is not the pencil paints as the eraser. A notification without a request gets a kind
  // that matches no case and changes nothing.
  const bool pencil = tool && tool->GetName() == u"_rpencil";
  const Utensa::ToolPoint p = record.PointAt(kPoint0);
  const std::uint32_t kind = record.Request ? record.Request->Kind : 0xFFFFFFFFu;
  switch (kind) {
    // A press copies the whole raster before the first dot, because the area the stroke will cover
    // is known only at its release.
    case Utensa::kRequestPress: {
      strokeBackup_.reset();
      strokeBoxValid_ = false;
      // A stroke that could not be undone is not painted.
      if (!form_.Image() || Imarex::CopyRaster(form_.Image(), &strokeBackup_) != 0) {
        strokeBackup_.reset();
        TMsgBox::Beep();
        return Utensa::kOk;
      }
      // From here on the box marks a stroke in progress. It stays false after a failed copy, so
      // the moves and the release of that stroke paint and record nothing.
      strokeBoxValid_ = true;
      strokeBox_[0] = strokeBox_[2] = p.DrawingX;
      strokeBox_[1] = strokeBox_[3] = p.DrawingY;
      PaintRasterDot(pencil, p.DrawingX, p.DrawingY);
      break;
    }
    case Utensa::kRequestMove:
      if (!strokeBoxValid_) {
        // With no stroke under way only the footprint around the pointer has to follow it, and
        // that is drawn with the repaint.
        form_.RepaintView();
        break;
      }
      strokeBox_[0] = std::min(strokeBox_[0], p.DrawingX);
      strokeBox_[1] = std::min(strokeBox_[1], p.DrawingY);
      strokeBox_[2] = std::max(strokeBox_[2], p.DrawingX);
      strokeBox_[3] = std::max(strokeBox_[3], p.DrawingY);
      PaintRasterDot(pencil, p.DrawingX, p.DrawingY);
      break;
    // Closes the stroke by cutting the undo record out of the copy made at the press. The flag is
    // cleared first, so a second release without a press does nothing.
    case Utensa::kRequestRelease: {
      if (!strokeBoxValid_) break;
      strokeBoxValid_ = false;
      // The box holds the centres of the dots, which reach the pencil size to each side; one more
      // pixel covers the rounding. With size 5 and centres from x = 10 to 20 the columns run from
      // 4 to 26.
      const double grow = RasterPencilSize() + 1;
      const double row1 = RowOf(strokeBox_[1] - grow), row2 = RowOf(strokeBox_[3] + grow);
      std::uint32_t w = 0, h = 0;
      if (strokeBackup_ && strokeBackup_->GetSize(&w, &h) == 0) {
        // Inclusive pixel bounds, clipped to the raster.
        const double l = std::max(0.0, std::trunc(strokeBox_[0] - grow));
        const double t = std::max(0.0, std::trunc(std::min(row1, row2)));
        const double r = std::min(double(w) - 1, std::trunc(strokeBox_[2] + grow));
        const double b = std::min(double(h) - 1, std::trunc(std::max(row1, row2)));
        // A stroke entirely outside the raster leaves an empty range and gets no undo record.
        if (l <= r && t <= b) {
          // The right and bottom edges of the rectangle are exclusive, hence the 1 added to the
          // inclusive bounds: columns 4 to 26 become 4 and 27.
          const Imarex::TPixelRect rect{int32_t(l), int32_t(t), int32_t(r) + 1, int32_t(b) + 1};
          StoreUndo(strokeBackup_.get(), &rect);
        }
      }
      strokeBackup_.reset();
      break;
    }
    default:
      break;
  }
  return Utensa::kOk;
}

// Paints one dot centred on the drawing point and tells whether pixels were changed. The finite
// test has to stand apart from the range test below, since a NaN compares false with any limit and
// would reach the conversion to int.
bool TRctfdRasterEdit::PaintRasterDot(bool pencil, double x, double y) {
  Imarex::IRasterImage* image = form_.Image();
  if (!image || !std::isfinite(x) || !std::isfinite(y)) return false;
  std::uint32_t color = kWhite;
  if (pencil) {
    ObjPropsRecord props{};
    int slot = 0;
    // The pencil falls back to black when there are no current properties or when their colour is
    // by layer or by block, which gives no colour of its own here.
    color = 0;
    if (MainFormDataLinker().GetCurrentProps(&form_, &slot, &props, nullptr) &&
        !ColorIsByLayer(props.Color) && !ColorIsByBlock(props.Color))
      color = props.Color.IsIndex() ? ColorIndexToRGB(props.Color.Value) : props.Color.Value;
  }
  const double row = RowOf(y);
  // Far outside the raster there is nothing to paint, and the numbers need
  // not fit an int.
  if (std::abs(x) > 1e9 || std::abs(row) > 1e9) return false;
  Pennix::TRasterDataSource surface;
  surface.Attach(image);
  const int size = RasterPencilSize();
  const int col = int(std::trunc(x)), line = int(std::trunc(row));
  // Size 1 sets the single pixel; a larger size fills a dot around it.
  const int rc =
      size == 1 ? surface.SetPixel(col, line, color) : surface.FillDot(col, line, size, color);
  if (rc == 0) PixelsChanged();
  return rc == 0;
}

// ---- selections ----------------------------------------------------------

int TRctfdRasterEdit::OnRasterRectSelToolDone(const Utensa::ToolNotification& record) {
  const Utensa::ToolPoint a = record.PointAt(kPoint0), b = record.PointAt(kPoint1);
  // The two corners may have been dragged in any direction, so they are sorted into min x, min y,
  // max x, max y, the order box_ keeps throughout.
  double box[4] = {std::min(a.DrawingX, b.DrawingX), std::min(a.DrawingY, b.DrawingY),
                   std::max(a.DrawingX, b.DrawingX), std::max(a.DrawingY, b.DrawingY)};
  SetSelection(box, {}, false, {});
  return Utensa::kOk;
}

// Copies the points out of the notification's list, since the selection keeps them after the call;
// null elements are skipped. The zero box is only a placeholder, as SetSelection works out the box
// of a lasso from its contour.
int TRctfdRasterEdit::OnRasterLassoSelToolDone(const Utensa::ToolNotification& record) {
  std::vector<Utensa::ToolPoint> contour;
  auto* list = const_cast<Tabrex::IPtrList*>(record.List);
  const unsigned n = list ? list->Count() : 0;
  for (unsigned i = 0; i < n; ++i)
    if (const void* element = list->ElementAt(i))
      contour.push_back(*static_cast<const Utensa::ToolPoint*>(element));
  const double none[4] = {0, 0, 0, 0};
  SetSelection(none, std::move(contour), true, {});
  return Utensa::kOk;
}

// Brings the box and the centre in line with the kind of selection. A rectangle keeps its box and
// takes the middle of it. A lasso takes its box from the contour and the mean of its vertices as
// centre, not the centre of its area: (0, 0), (10, 0), (10, 4) give the box 0, 0, 10, 4 and the
// centre (6.67, 1.33).
void TRctfdRasterEdit::ResetRasterSelectionBox() {
  centre_ = {0, 0};
  if (!isLasso_) {
    centre_ = {(box_[0] + box_[2]) / 2, (box_[1] + box_[3]) / 2};
    return;
  }
  // Inverted limits, so that the first point replaces all four. An empty contour leaves them
  // inverted and the centre at (0, 0).
  box_[0] = box_[1] = 1e30;
  box_[2] = box_[3] = -1e30;
  double sx = 0, sy = 0;
  for (const Utensa::ToolPoint& p : contour_) {
    sx += p.DrawingX, sy += p.DrawingY;
    box_[0] = std::min(box_[0], p.DrawingX), box_[1] = std::min(box_[1], p.DrawingY);
    box_[2] = std::max(box_[2], p.DrawingX), box_[3] = std::max(box_[3], p.DrawingY);
  }
  if (!contour_.empty()) centre_ = {sx / double(contour_.size()), sy / double(contour_.size())};
}

// Replaces the whole selection, whatever was selected before. With a raster in `pasted` it also
// becomes a floating piece: its picture is made for the overlay and the paste tool is started. An
// empty `pasted` only marks an area.
void TRctfdRasterEdit::SetSelection(const double box[4], std::vector<Utensa::ToolPoint> contour,
                                    bool lasso, Fondix::StdRef<Imarex::IRasterImage> pasted) {
  isLasso_ = lasso;
  std::copy(box, box + 4, box_);
  contour_ = lasso ? std::move(contour) : std::vector<Utensa::ToolPoint>{};
  pasted_ = std::move(pasted);
  pastedPicture_ = QImage();
  // Has to follow the assignments above, which it reads, and come before the pixel box and the
  // anchor, which use its results.
  ResetRasterSelectionBox();
  if (IRctfdImgFormTools* host = form_.ToolHost()) host->SetRasterSelPresent(true);
  if (pasted_) {
    double px[4];
    SelectionPixelBox(px);
    // A QRect made from two points includes both corners, so the truncated bounds are passed
    // without adding 1.
    const QRect part(QPoint(int(std::trunc(px[0])), int(std::trunc(px[1]))),
                     QPoint(int(std::trunc(px[2])), int(std::trunc(px[3]))));
    if (!ConvertRasterRect(*pasted_, part, pastedPicture_)) pastedPicture_ = QImage();
    // Anchor and paste point start equal, so the piece first shows where it was selected; the move
    // is their difference. Both are set before the tool starts, whose notifications change only
    // the paste point.
    anchor_ = pastePoint_ = centre_;
    form_.ActivateTool(u"_rpaste", 0);
  }
  form_.RepaintView();
}

// The row mapping turns the vertical order round, so the rows are sorted again: if y = 10 maps to
// row 90 and y = 30 to row 70, the rows run from 70 to 90.
void TRctfdRasterEdit::SelectionPixelBox(double out[4]) const {
  const double r1 = RowOf(box_[1]), r2 = RowOf(box_[3]);
  out[0] = box_[0], out[1] = std::min(r1, r2), out[2] = box_[2], out[3] = std::max(r1, r2);
}

// Takes rows back to drawing y through the same mapping and sorts them again, so out[3] is the
// upper edge in the drawing.
void TRctfdRasterEdit::PixelBoxToDrawing(const double in[4], double out[4]) const {
  const double y1 = RowOf(in[1]), y2 = RowOf(in[3]);
  out[0] = in[0], out[1] = std::min(y1, y2), out[2] = in[2], out[3] = std::max(y1, y2);
}

// Only the paste point follows the pointer; the pixels stay untouched until ApplyRasterRegionEdit.
int TRctfdRasterEdit::OnRasterPasteProgress(const Utensa::ToolNotification& record) {
  const Utensa::ToolPoint p = record.PointAt(kPoint0);
  pastePoint_ = {p.DrawingX, p.DrawingY};
  form_.RepaintView();
  return Utensa::kOk;
}

// Writes the floating piece into the raster at its present place. The selection and the pasted
// raster are kept afterwards, so the piece can be placed again.
void TRctfdRasterEdit::ApplyRasterRegionEdit() {
  Imarex::IRasterImage* image = form_.Image();
  if (!image || !pasted_ || !SelectionPresent()) return;
  // The whole image is recorded, and before any pixel changes; if that fails, nothing is pasted.
  if (!StoreUndo(image, nullptr)) return;
  // The move in whole pixels; rows run down.
  const double dx = pastePoint_.x - anchor_.x, dy = pastePoint_.y - anchor_.y;
  if (!std::isfinite(dx) || !std::isfinite(dy) || std::abs(dx) > 1e9 || std::abs(dy) > 1e9) return;
  const auto px = static_cast<int32_t>(std::lround(dx));
  // The sign is turned because drawing y runs up: from the anchor (100, 200) to the paste point
  // (130.4, 180) the move is 30 columns right and 20 rows down.
  const auto py = static_cast<int32_t>(std::lround(-dy));
  double b[4];
  SelectionPixelBox(b);
  // The limit of 2e9 keeps the conversion within 32 bits and leaves room for the 1 added to the
  // exclusive edges.
  auto clampInt = [](double v) { return int32_t(std::clamp(std::trunc(v), -2e9, 2e9)); };
  const Imarex::TPixelRect source{clampInt(b[0]), clampInt(b[1]), clampInt(b[2]) + 1,
                                  clampInt(b[3]) + 1};
  std::vector<Imarex::TClipVertex> clip;
  if (isLasso_)
    for (const Utensa::ToolPoint& p : contour_)
      clip.push_back({p.DrawingX + px, RowOf(p.DrawingY) + py});
  Imarex::PasteImage(image, pasted_.get(), source, px, py, clip);
  PixelsChanged();
}

// ---- undo ----------------------------------------------------------------

bool TRctfdRasterEdit::StoreUndo(Imarex::IRasterImage* before, const Imarex::TPixelRect* rect) {
  return StoreRctfdRasterUndo(form_, before, rect);
}

// ---- commands ------------------------------------------------------------

void TRctfdRasterEdit::DoCmd_RasterOp(std::uint16_t id) {
  Imarex::IRasterImage* image = form_.Image();
  if (!image) return;
  if (id == rctcmd::kRasterBrightContrast) {
    TBrightnessContrastDlg dialog(&form_, image);
    if (TDialogRunner::Exec(dialog) != QDialog::Accepted) return;
    Fondix::StdRef<Imarex::IRasterImage> adjusted = dialog.TakeResult();
    // The old raster has to be recorded before SetImage replaces it; `image` is not used after
    // that.
    if (!adjusted || !StoreUndo(image, nullptr)) return;
    // The raster replaced: everything bound to the old one follows.
    form_.SetImage(adjusted.detach());
    form_.MarkRasterModified();
    return;
  }
  if (!StoreUndo(image, nullptr)) return;
  switch (id) {
    case rctcmd::kRasterTo1Bpp:
      Imarex::ConvertToBlackAndWhite(image);
      break;
    case rctcmd::kRasterTo4Bpp:
      image->ConvertBitsPerPixel(4, 0);
      break;
    case rctcmd::kRasterTo8Bpp:
      image->ConvertBitsPerPixel(8, 0);
      break;
    case rctcmd::kRasterGrey:
      Imarex::ConvertToGrayScale(image);
      break;
    default:
      break;
  }
  PixelsChanged();
}

// True means the command is done here; false leaves it to the caller to pass on. The edit commands
// go to the form, which also handles them for drawing objects.
bool TRctfdRasterEdit::ProcessRasterCmd(std::uint16_t id) {
  using namespace rctcmd;
  switch (id) {
    case kRasterPencil:
      form_.ActivateTool(u"_rpencil", 0);
      return true;
    case kRasterEraser:
      form_.ActivateTool(u"_reraser", 0);
      return true;
    case kRasterRectSel:
      form_.ActivateTool(u"_rrectsel", 0);
      return true;
    case kRasterLassoSel:
      form_.ActivateTool(u"_rlazosel", 0);
      return true;
    case kRasterTo1Bpp:
    case kRasterTo4Bpp:
    case kRasterTo8Bpp:
    case kRasterGrey:
    case kRasterBrightContrast:
      DoCmd_RasterOp(id);
      return true;
    case kEditCut:
      form_.DoCmd_Cut();
      return true;
    case kEditCopy:
      form_.DoCmd_Copy();
      return true;
    case kEditPaste:
      form_.DoCmd_Paste();
      return true;
    default:
      break;
  }
  if (id >= kFirstPencilSizeCmd && id < kFirstPencilSizeCmd + std::size(kPencilSizes)) {
    SelectRasterPencilSize(id);
    return false;  // the main window shows the size too
  }
  return false;
}

// Adds to both sets and takes nothing out, so the caller has to start from sets without these
// commands.
void TRctfdRasterEdit::UpdateRasterSets(TFenzoCmdSet& enabled, TFenzoCmdSet& checked) {
  using namespace rctcmd;
  const bool image = form_.Image() != nullptr;
  if (image) {
    for (std::uint16_t id :
         {kRasterPencil, kRasterEraser, kRasterGrey, kRasterRectSel, kRasterLassoSel})
      enabled.Include(id);
    // A conversion or an adjustment needs bits to give up.
    std::uint32_t bits = 0;
    // An unknown depth counts as 0, which leaves every depth conversion disabled.
    if (form_.Image()->GetBitsPerPixel(&bits) != 0) bits = 0;
    // A conversion is offered only to a lower depth: an 8-bit raster can go to 1 or 4 bits, but
    // not to 8; a 24-bit raster can go to all three.
    if (bits > 1) {
      enabled.Include(kRasterTo1Bpp);
      enabled.Include(kRasterBrightContrast);
    }
    if (bits > 4) enabled.Include(kRasterTo4Bpp);
    if (bits > 8) enabled.Include(kRasterTo8Bpp);
    for (std::size_t i = 0; i < std::size(kPencilSizes); ++i) {
      const auto id = static_cast<std::uint16_t>(kFirstPencilSizeCmd + i);
      enabled.Include(id);
      if (kPencilSizes[i] == RasterPencilSize()) checked.Include(id);
    }
  }
  const std::pair<std::uint16_t, const char16_t*> tools[] = {{kRasterPencil, u"_rpencil"},
                                                             {kRasterEraser, u"_reraser"},
                                                             {kRasterRectSel, u"_rrectsel"},
                                                             {kRasterLassoSel, u"_rlazosel"}};
  for (auto [id, name] : tools)
    if (form_.ToolState(name)) checked.Include(id);
  unsigned selected = 0;
  // Copy and delete serve selected drawing objects as well as a raster selection, so either one
  // enables them.
  const bool objects =
      form_.Drawing() && form_.Drawing()->GetSelectedCount(&selected) == 0 && selected != 0;
  if (objects || SelectionPresent()) {
    enabled.Include(kEditCopy);
    enabled.Include(kEditDeleteKeepTool);
  }
  // A raster selection is copied, its pixels are not taken away.
  if (objects) enabled.Include(kEditCut);
  if (ClipboardMgr()->CanPaste() != 0) enabled.Include(kEditPaste);
}

// ---- overlay -------------------------------------------------------------

void TRctfdRasterEdit::PaintOverlay(QPainter& buffer) {
  if (!SelectionPresent()) return;
  // The paste is moving while its tool is active, or waits under a view tool.
  const bool moving = form_.ToolState(u"_rpaste");
  const double dx = moving ? pastePoint_.x - anchor_.x : 0,
               dy = moving ? pastePoint_.y - anchor_.y : 0;
  // Truncated to whole client pixels, so that the outline and the picture drawn from the same
  // points stay aligned.
  auto client = [&](double x, double y) {
    const Kartex::T_POINT2D c = form_.WorldToClient({x + dx, y + dy});
    return QPointF(std::trunc(c.x), std::trunc(c.y));
  };
  QPainterPath outline;
  // With the winding rule, parts that a lasso encloses more than once in the same direction still
  // count as inside when the outline serves as a clip.
  outline.setFillRule(Qt::WindingFill);
  if (isLasso_) {
    for (std::size_t i = 0; i < contour_.size(); ++i) {
      const QPointF c = client(contour_[i].DrawingX, contour_[i].DrawingY);
      i == 0 ? outline.moveTo(c) : outline.lineTo(c);
    }
    outline.closeSubpath();
  } else {
    const QPointF a = client(box_[0], box_[1]), b = client(box_[2], box_[3]);
    outline.moveTo(a);
    outline.lineTo(b.x(), a.y());
    outline.lineTo(b);
    outline.lineTo(a.x(), b.y());
    outline.closeSubpath();
  }
  buffer.save();
  buffer.setRenderHint(QPainter::Antialiasing, false);
  // A lasso without points has no usable box, so its picture is not drawn.
  if (moving && pasted_ && !pastedPicture_.isNull() && !(isLasso_ && contour_.empty())) {
    // Whole pixels of the box: top-left corner at (min x, max y).
    double px[4];
    SelectionPixelBox(px);
    double d[4];
    // The far edges get 1 more because the box names its last column and row inclusively: columns
    // 4 to 26 are drawn from 4 to 27.
    const double whole[4] = {std::trunc(px[0]), std::trunc(px[1]), std::trunc(px[2]) + 1,
                             std::trunc(px[3]) + 1};
    PixelBoxToDrawing(whole, d);
    const QRectF target = QRectF(client(d[0], d[3]), client(d[2], d[1])).normalized();
    if (isLasso_) buffer.setClipPath(outline);
    buffer.drawImage(target, pastedPicture_);
    // The clip is lifted before the outline is drawn, which would otherwise lose the half of its
    // line outside the contour.
    buffer.setClipping(false);
  }
  // Yellow dots over red gaps, both exclusive-or: seen over any picture.
  const QColor yellow(0xFF, 0xFF, 0x00), red(0xFF, 0x00, 0x00);
  buffer.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  buffer.setPen(TSrcImgFeedbackPainter::DottedPen(yellow, red));
  buffer.setBrush(Qt::NoBrush);
  buffer.setBackgroundMode(Qt::OpaqueMode);
  buffer.setBackground(red);
  buffer.drawPath(outline);
  buffer.restore();
}

}  // namespace velumo

namespace velumo {

// Connects the tools to the raster edit. The handlers hold a plain pointer to it, so it has to
// live as long as they can be called, and tools_ must exist before this runs.
void TRectifiedImageForm::SetUpRasterEdit() {
  raster_ = std::make_unique<TRctfdRasterEdit>(*this);
  TRctfdRasterEdit* edit = raster_.get();
  tools_->SetCommitHandler(u"_rrectsel", [edit](Utensa::ITool*, const Utensa::ToolNotification& n) {
    return edit->OnRasterRectSelToolDone(n);
  });
  tools_->SetCommitHandler(u"_rlazosel", [edit](Utensa::ITool*, const Utensa::ToolNotification& n) {
    return edit->OnRasterLassoSelToolDone(n);
  });
  // The pencil, eraser and paste tools finish at every press: nothing to do.
  for (const char16_t* name : {u"_rpencil", u"_reraser", u"_rpaste"})
    tools_->SetCommitHandler(
        name, [](Utensa::ITool*, const Utensa::ToolNotification&) { return Utensa::kOk; });
  tools_->SetRasterProgressHandler([edit](Utensa::ITool* tool, const Utensa::ToolNotification& n) {
    // One progress handler serves all raster tools and parts them by name: the paste tool moves
    // the piece, any other paints.
    return tool && tool->GetName() == u"_rpaste" ? edit->OnRasterPasteProgress(n)
                                                 : edit->OnRasterPaintProgress(tool, n);
  });
}

void TRectifiedImageForm::ApplyRasterRegionEdit() {
  // Before SetUpRasterEdit has run there is nothing to apply.
  if (raster_) raster_->ApplyRasterRegionEdit();
}

}  // namespace velumo
