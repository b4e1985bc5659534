// Repaint of a 1600 x 1000 view of a 50-megapixel photograph (8660 x 5774,
// 24 bits) at 5 %, 71.2 % and 400 %: once warm (tiles and levels converted), while
// panning at 400 % (new tiles converted as they come into view) and the
// first paint at 5 % (the half-size levels built).
#include <benchmark/benchmark.h>

#include <QPainter>

#include "platform/imarex/raster_image_imp.h"
#include "velumo/imagewin/raster_presenter.h"

namespace {

constexpr std::uint32_t kW = 8660, kH = 5774;

Imarex::IRasterImage& Photo() {
  static Imarex::IRfRasterImageImp* image = [] {
    auto* r = new Imarex::IRfRasterImageImp();
    r->Create(kW, kH, 24);
    Imarex::TRasterRows rows;
    r->GetRows(&rows);
    for (std::uint32_t y = 0; y < kH; ++y) {
      auto row = rows.Row(y);
      for (std::uint32_t x = 0; x < kW; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(x ^ y);
        row[3 * x + 1] = static_cast<std::uint8_t>(x + y);
        row[3 * x + 2] = static_cast<std::uint8_t>(y);
      }
    }
    return r;
  }();
  return *image;
}

void Repaint(velumo::TRasterPresenter& p, QImage& view, double ox, double oy, double scale) {
  QPainter painter(&view);
  painter.fillRect(view.rect(), Qt::white);
  p.Draw(painter, ox, oy, scale, view.rect());
}

void BM_RepaintWarm(benchmark::State& state, double scale) {
  velumo::TRasterPresenter p;
  p.SetRaster(&Photo(), 1);
  QImage view(1600, 1000, QImage::Format_RGB32);
  // Centred on the photograph.
  const double ox = 800 - kW * scale / 2, oy = 500 - kH * scale / 2;
  Repaint(p, view, ox, oy, scale);
  for (auto _ : state) Repaint(p, view, ox, oy, scale);
}
BENCHMARK_CAPTURE(BM_RepaintWarm, scale_5pc, 0.05)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RepaintWarm, scale_400pc, 4.0)->Unit(benchmark::kMillisecond);
// A fractional zoom near fit of a smaller photograph's view: every tile edge
// falls between device pixels.
BENCHMARK_CAPTURE(BM_RepaintWarm, scale_71pc, 0.712)->Unit(benchmark::kMillisecond);

void BM_PanAt400(benchmark::State& state) {
  velumo::TRasterPresenter p;
  p.SetRaster(&Photo(), 1);
  QImage view(1600, 1000, QImage::Format_RGB32);
  double ox = 0;
  for (auto _ : state) {
    Repaint(p, view, ox, -4.0 * 2000, 4.0);
    ox -= 64;  // 16 raster pixels per step
    if (ox < -4.0 * (kW - 400)) ox = 0;
  }
}
BENCHMARK(BM_PanAt400)->Unit(benchmark::kMillisecond);

void BM_FirstPaintAt5(benchmark::State& state) {
  QImage view(1600, 1000, QImage::Format_RGB32);
  std::uint64_t version = 1;
  for (auto _ : state) {
    velumo::TRasterPresenter p;
    p.SetRaster(&Photo(), version++);
    Repaint(p, view, 800 - kW * 0.025, 500 - kH * 0.025, 0.05);
  }
}
BENCHMARK(BM_FirstPaintAt5)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
