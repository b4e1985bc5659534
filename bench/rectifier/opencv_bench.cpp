// The same warps with OpenCV on the same photographs: cv::warpPerspective
// with the rectifier's own map, and cv::remap with maps of the rectifiers'
// and the corrector's (computed once, outside the timing). The destination
// is allocated once. The plain names run on one thread, the `threads:N`
// names on as many (cv::setNumThreads), beside ours. OpenCV's cubic kernel
// uses a = -0.75, ours a = -0.5: the same work per pixel.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "bench_photo.h"

namespace {

cv::Mat Wrap(Imarex::IRasterImage* image) {
  Imarex::TRasterRows rows;
  image->GetRows(&rows);
  return cv::Mat(static_cast<int>(rows.height), static_cast<int>(rows.width), CV_8UC3, rows.data,
                 rows.stride);
}

int Interpolation(int64_t method) {
  return method == 1 ? cv::INTER_LINEAR : (method == 2 ? cv::INTER_CUBIC : cv::INTER_NEAREST);
}

const cv::Scalar kWhite(255, 255, 255);

// OpenCV's threads for a case, one again after it.
class CCvThreads {
 public:
  explicit CCvThreads(int n) { cv::setNumThreads(n); }
  ~CCvThreads() { cv::setNumThreads(1); }
};

void WarpPerspective(benchmark::State& state, int threads) {
  CCvThreads limit(threads);
  const cv::Mat src = Wrap(VelumoBench::TiltedPhoto());
  uint32_t w = 0, h = 0;
  double m[9];
  VelumoBench::RectifierWarp(&w, &h, m);
  const cv::Mat map(3, 3, CV_64F, m);
  cv::Mat dst(static_cast<int>(h), static_cast<int>(w), CV_8UC3);
  const double cpu = VelumoBench::ProcessCpuMs();
  for (auto _ : state)
    cv::warpPerspective(src, dst, map, dst.size(),
                        Interpolation(state.range(0)) | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                        kWhite);
  VelumoBench::CountProcessCpu(state, cpu);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

template <class Map>
void RemapBench(benchmark::State& state, int threads, const cv::Mat& src, int w, int h, Map&& map) {
  CCvThreads limit(threads);
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) map(x, y, &mapX.at<float>(y, x), &mapY.at<float>(y, x));
  cv::Mat dst(h, w, CV_8UC3);
  const double cpu = VelumoBench::ProcessCpuMs();
  for (auto _ : state)
    cv::remap(src, dst, mapX, mapY, Interpolation(state.range(0)), cv::BORDER_CONSTANT, kWhite);
  VelumoBench::CountProcessCpu(state, cpu);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

void RemapRectifier(benchmark::State& state, int threads) {
  uint32_t w = 0, h = 0;
  double m[9];
  VelumoBench::RectifierWarp(&w, &h, m);
  RemapBench(state, threads, Wrap(VelumoBench::TiltedPhoto()), static_cast<int>(w),
             static_cast<int>(h), [&](int x, int y, float* sx, float* sy) {
               const double d = m[6] * x + m[7] * y + m[8];
               *sx = static_cast<float>((m[0] * x + m[1] * y + m[2]) / d);
               *sy = static_cast<float>((m[3] * x + m[4] * y + m[5]) / d);
             });
}

void RemapRectifier2(benchmark::State& state, int threads) {
  uint32_t w = 0, h = 0;
  const VelumoLib::CPolynomialMapper map = VelumoBench::Rectifier2Warp(&w, &h);
  std::vector<double> rowX(w), rowY(w);
  // Both frames count rows upwards.
  RemapBench(state, threads, Wrap(VelumoBench::TiltedPhoto()), static_cast<int>(w),
             static_cast<int>(h), [&](int x, int y, float* sx, float* sy) {
               if (x == 0) map(h - 1 - uint32_t(y), 0, w, rowX.data(), rowY.data());
               *sx = static_cast<float>(rowX[x]);
               *sy = static_cast<float>(VelumoBench::kPhotoHeight - 1.0 - rowY[x]);
             });
}

void RemapCorrector(benchmark::State& state, int threads) {
  double cx, cy, k[4];
  VelumoBench::CorrectorModel(&cx, &cy, k);
  RemapBench(state, threads, Wrap(VelumoBench::DistortedPhoto()), VelumoBench::kPhotoWidth,
             VelumoBench::kPhotoHeight, [&](int x, int y, float* sx, float* sy) {
               const double dx = x - cx, dy = y - cy, r2 = dx * dx + dy * dy;
               const double f = k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3]));
               *sx = static_cast<float>(cx + dx * f);
               *sy = static_cast<float>(cy + dy * f);
             });
}

// Registers `body` under `name` on one thread, and under the same name
// with a `threads` part on every core the passes use.
int Register(const char* name, void (*body)(benchmark::State&, int)) {
  benchmark::RegisterBenchmark(name, [body](benchmark::State& s) { body(s, 1); })
      ->Arg(0)
      ->Arg(1)
      ->Arg(2)
      ->Unit(benchmark::kMillisecond);
  VelumoBench::AllCores(
      benchmark::RegisterBenchmark(name, [body](benchmark::State& s) { body(s, int(s.range(1))); }),
      name);
  return 0;
}

const int kRegistered = (Register("BM_OpenCV_WarpPerspective", WarpPerspective),
                         Register("BM_OpenCV_RemapRectifier", RemapRectifier),
                         Register("BM_OpenCV_RemapRectifier2", RemapRectifier2),
                         Register("BM_OpenCV_RemapCorrector", RemapCorrector), 0);

}  // namespace
