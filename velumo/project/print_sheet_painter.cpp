#include "velumo/project/print_sheet_painter.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cmath>

#include "dravio/model/drawing.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"
#include "platform/pixara/zoomer.h"
#include "velumo/foundation/app_globals.h"
#include "velumo/imagewin/raster_presenter.h"
#include "velumo/imagewin/source_view.h"
#include "velumo/imagewin/view_navigator.h"
#include "velumo/project/print_job.h"
#include "velumo/rctfdimg/rctfd_draw_target.h"

namespace velumo {

namespace {

QRect ToQRect(const TIntRect& r) {
  return QRect(int(r.left), int(r.top), int(r.Width()), int(r.Height()));
}

QRectF ToQRectF(const TRealRect& r) {
  return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

void PaintRaster(QPainter& painter, const TSheet& sheet, const QImage& raster) {
  if (raster.isNull() || sheet.source.Width() <= 0 || sheet.source.Height() <= 0) return;
  const QRect source = ToQRect(sheet.source);
  // Only the pixels the sheet shows reach the printer.
  const QImage part = source == raster.rect() ? raster : raster.copy(source);
  painter.save();
  painter.setClipRect(ToQRect(sheet.clip), Qt::IntersectClip);
  painter.drawImage(ToQRectF(sheet.sourceOnPaper), part);
  painter.restore();
}

void PaintDrawing(QPainter& painter, const TSheetLayout& layout, const TSheet& sheet,
                  const TPrintContent& content) {
  if (!content.drawing) return;
  const TSheetRequest& request = layout.Request();
  const auto zoomer = Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(Pixara::CreateZoomer());
  if (!zoomer) return;
  zoomer->SetWorldSize(double(request.imageWidth), double(request.imageHeight));
  zoomer->SetDeviceLimit(1.0e10, 1.0e10);
  // The zoomer scales as the raster's rows; the target stretches x to its
  // columns, so that every vector lies where the raster is drawn.
  if (zoomer->SetScale(0, layout.PixelScaleY()) != 0) return;
  painter.save();
  // Vectors stop at the edge of the printable rectangle.
  painter.setClipRect(ToQRect(layout.Printable()), Qt::IntersectClip);
  // A pen equal to the painter's own would never reach a PDF engine.
  painter.setPen(Qt::NoPen);
  // The sheet's canvas, and a scroll that puts image pixel (0, 0) at the
  // image's place on paper.
  TFixedView view({.zoomer = zoomer.get(),
                   .scrollX = kImageContentMargin - int(sheet.imageOnPaper.left),
                   .scrollY = kImageContentMargin - int(sheet.imageOnPaper.top),
                   .canvas = &painter,
                   .drawing = content.drawing,
                   .rotoTrans = content.rotoTrans});
  auto* imp = new IRctfdImgDrawTargetImp(&view);
  const auto target = Fondix::StdRef<IRctfdImgDrawTargetImp>::Adopt(imp);
  target->SetPrinting(true);
  target->SetPaperResolution(request.device.dpiY);
  target->SetDrawingAspect(layout.PixelScaleX() / layout.PixelScaleY());
  target->SetResolutionY(content.resolutionY);
  target->SetOption(0, 1);
  content.drawing->DisplayTo(target.get());
  painter.restore();
}

}  // namespace

TPrintContent ContentOf(const TImagePrintJob& job) {
  TPrintContent content;
  content.drawing = job.Drawing;
  content.rotoTrans = job.RotoTrans;
  if (job.Raster) {
    std::uint32_t w = 0, h = 0, dpi = 0;
    if (job.Raster->GetSize(&w, &h) == 0 && w > 0 && h > 0)
      ConvertRasterRect(*job.Raster, QRect(0, 0, int(w), int(h)), content.raster);
    if (job.Raster->GetResolutionY(&dpi) == 0) content.resolutionY = dpi;
  }
  return content;
}

TSheetRequest RequestFor(const TImagePrintJob& job, const TSheetDevice& device,
                         const TSheetMargins& margins) {
  TSheetRequest r;
  r.device = device;
  r.margins = margins;
  r.fitToPage = job.FitToPage();
  r.scale = job.Scale;
  std::uint32_t w = 0, h = 0;
  if (job.Raster && job.Raster->GetSize(&w, &h) == 0) {
    r.imageWidth = w;
    r.imageHeight = h;
  }
  if (job.RotoTrans && w > 0 && h > 0) {
    // The lengths of the image's sides on the ground: a turned or mirrored
    // georeference mixes the world's x and y along each of them.
    const Kartex::T_POINT2D c0{0, 0}, cx{double(w), 0}, cy{0, double(h)};
    Kartex::T_POINT2D p0{}, px{}, py{};
    if (job.RotoTrans->MapDrawingToSpace(&c0, &p0) == 0 &&
        job.RotoTrans->MapDrawingToSpace(&cx, &px) == 0 &&
        job.RotoTrans->MapDrawingToSpace(&cy, &py) == 0) {
      r.worldWidth = std::hypot(px.x - p0.x, px.y - p0.y);
      r.worldHeight = std::hypot(py.x - p0.x, py.y - p0.y);
    }
  }
  return r;
}

TSheetDevice DeviceOf(const QPrinter& printer) {
  TSheetDevice d;
  const int dpi = printer.resolution();
  d.dpiX = d.dpiY = dpi;
  QPageLayout page = printer.pageLayout();
  const QRect paper = page.fullRectPixels(dpi);
  d.paperWidth = paper.width();
  d.paperHeight = paper.height();
  // What the printer cannot reach: its own least margins.
  page.setMargins(page.minimumMargins());
  const QRect area = page.paintRectPixels(dpi);
  d.printableArea = {area.left(), area.top(), std::int64_t(area.left()) + area.width(),
                     std::int64_t(area.top()) + area.height()};
  return d;
}

TSheetMargins SettingsMargins() {
  if (!AppGlobals) return {};
  const auto& m = AppGlobals->Margins;
  return {m.MarginL, m.MarginT, m.MarginR, m.MarginB};
}

void PaintSheet(QPainter& painter, const TSheetLayout& layout, const TSheet& sheet,
                const TPrintContent& content) {
  PaintRaster(painter, sheet, content.raster);
  PaintDrawing(painter, layout, sheet, content);
}

}  // namespace velumo
