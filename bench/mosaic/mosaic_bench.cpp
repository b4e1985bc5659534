// Joins four overlapping 12-megapixel georeferenced sources (2 x 2, with
// overlaps of 500 columns and 400 rows) into one mosaic, on one thread and,
// under the names with a `threads` part, on every core. With OpenCV
// installed (benchmarks only), the same sources warped onto a destination
// of the mosaic's size and frame by cv::warpAffine, one source over the
// other, on one thread and, under the names with a `threads` part, on as
// many (cv::setNumThreads): the composition without its seams.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/lintra/wide_text.h"
#include "platform/pixara/pixara_factory.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/mosaicator.h"
#include "velumolib/rectification/parallel_tiles.h"

#ifdef VELUMO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace VelumoLib;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

constexpr uint32_t kW = 4000, kH = 3000;

struct Scene {
  Fondix::StdRef<IVelumoProjectImp> project =
      Fondix::StdRef<IVelumoProjectImp>::Adopt(new IVelumoProjectImp(nullptr));
  std::vector<Fondix::StdRef<IVelumoRectifiedImage>> rects;
  std::vector<RasterRef> rasters;
  Fondix::StdRef<IVelumoMosaicatorImp> mosaic =
      Fondix::StdRef<IVelumoMosaicatorImp>::Adopt(new IVelumoMosaicatorImp);

  void Add(double x0, double y0) {
    RXL_IMGINFO info{};
    info.Size = sizeof info;
    Lintra::CopyToField(info.FileName, std::size(info.FileName), u"photo.jpg");
    info.Width = kW;
    info.Height = kH;
    uint32_t srcID = 0, cmpID = 0;
    project->AddSourceImage(&info, &srcID);
    IVelumoSrcImage* src = nullptr;
    project->GetSourceImageByID(srcID, &src);
    auto srcRef = Fondix::StdRef<IVelumoSrcImage>::Adopt(src);
    src->AddComputedImage(kCompKindRect, &info, &cmpID);
    IVelumoCmpImage* cmp = nullptr;
    src->GetComputedImageByID(cmpID, &cmp);
    auto rect =
        Fondix::StdRef<IVelumoRectifiedImage>::Adopt(dynamic_cast<IVelumoRectifiedImage*>(cmp));
    auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
        static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
    Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
    c.SpaceOrigin = {x0, y0};
    c.Rotation = 0.01 * rects.size();
    rt->SetCoeffs(&c);
    rect->SetRotoTrans(rt.get());

    auto raster = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
    raster->Create(kW, kH, 24, nullptr);
    Imarex::TRasterRows rows;
    raster->GetRows(&rows);
    for (uint32_t y = 0; y < kH; ++y) {
      uint8_t* p = rows.Row(y).data();
      for (uint32_t x = 0; x < kW; ++x, p += 3) {
        p[0] = uint8_t(x);
        p[1] = uint8_t(y);
        p[2] = uint8_t(x ^ y);
      }
    }
    VelumoMosaicatorSrcImage rec{};
    rec.Size = sizeof rec;
    rec.Image = rect.get();
    rec.Raster = raster.get();
    mosaic->AddSrcImage(&rec, nullptr);
    rects.push_back(rect);
    rasters.push_back(raster);
  }
};

void AddSources(Scene& scene) {
  scene.Add(0, 0);
  scene.Add(3500, 0);
  scene.Add(0, 2600);
  scene.Add(3500, 2600);
}

// The pass threads of a case.
class CCaseThreads {
 public:
  explicit CCaseThreads(unsigned n) { SetPassThreadLimit(n); }
  ~CCaseThreads() { SetPassThreadLimit(0); }
};

// With `transparent`, black is the transparent colour: every pixel of the
// sources is tested, and a sparse grid of them is black.
void MosaicByGeoRef(benchmark::State& state, unsigned threads, bool transparent = false) {
  CCaseThreads limit(threads);
  Scene scene;
  AddSources(scene);
  scene.mosaic->SetOption(kMosaicOptResample, int32_t(state.range(0)));
  if (transparent) scene.mosaic->SetOption(kMosaicOptTransparent, 0);
  // One destination for every run, its pages touched before the timing, as
  // OpenCV's below: made again at its own size it keeps them.
  auto dst = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
  scene.mosaic->ComputeByGeoRef(dst.get(), nullptr, nullptr, nullptr);
  for (auto _ : state) {
    if (scene.mosaic->ComputeByGeoRef(dst.get(), nullptr, nullptr, nullptr) != 0)
      state.SkipWithError("mosaic failed");
    uint32_t w = 0, h = 0;
    dst->GetSize(&w, &h);
    state.counters["megapixels"] = w * double(h) / 1e6;
  }
}
void BM_MosaicByGeoRef(benchmark::State& state) {
  MosaicByGeoRef(state, 1);
}
void BM_MosaicByGeoRefAllCores(benchmark::State& state) {
  MosaicByGeoRef(state, unsigned(state.range(1)));
}
void BM_MosaicByGeoRefTransparent(benchmark::State& state) {
  MosaicByGeoRef(state, 1, true);
}
BENCHMARK(BM_MosaicByGeoRef)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MosaicByGeoRefTransparent)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MosaicByGeoRefAllCores)
    ->Name("BM_MosaicByGeoRef")
    ->ArgNames({"", "threads"})
    ->ArgsProduct({{0, 1}, {int64_t(PassThreadCount())}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef VELUMO_BENCH_OPENCV
// The mosaic's frame: the world box of every source's corners, cut into
// pixels of source 0's size; each source's map from mosaic pixel to its own.
void OpenCVMosaic(benchmark::State& state, int threads) {
  cv::setNumThreads(threads);
  Scene scene;
  AddSources(scene);
  std::vector<Fondix::StdRef<Pixara::IGfxRotoTrans>> maps;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (auto& rect : scene.rects) {
    Pixara::IGfxRotoTrans* raw = nullptr;
    rect->GetRotoTrans(&raw);
    maps.push_back(Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw));
    for (T_POINT2D c : {T_POINT2D{0, 0}, {kW - 1.0, 0}, {kW - 1.0, kH - 1.0}, {0, kH - 1.0}}) {
      T_POINT2D p;
      raw->MapDrawingToSpace(&c, &p);
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
  }
  T_POINT2D a{0, 0}, b{kW - 1.0, 0}, c{kW - 1.0, kH - 1.0}, pa, pb, pc;
  maps[0]->MapDrawingToSpace(&a, &pa);
  maps[0]->MapDrawingToSpace(&b, &pb);
  maps[0]->MapDrawingToSpace(&c, &pc);
  const double stepX = std::hypot(pb.x - pa.x, pb.y - pa.y) / kW;
  const double stepY = std::hypot(pc.x - pb.x, pc.y - pb.y) / kH;
  const int W = int((maxX - minX) / stepX), H = int((maxY - minY) / stepY);
  const double dx = (maxX - minX) / W, dy = (maxY - minY) / H;
  std::vector<cv::Mat> affine, sources;
  for (size_t i = 0; i < maps.size(); ++i) {
    T_POINT2D w0{minX, minY}, w1{minX + dx, minY}, w2{minX, minY + dy}, s0, s1, s2;
    maps[i]->MapSpaceToDrawing(&w0, &s0);
    maps[i]->MapSpaceToDrawing(&w1, &s1);
    maps[i]->MapSpaceToDrawing(&w2, &s2);
    cv::Mat m =
        (cv::Mat_<double>(2, 3) << s1.x - s0.x, s2.x - s0.x, s0.x, s1.y - s0.y, s2.y - s0.y, s0.y);
    affine.push_back(m);
    Imarex::TRasterRows rows;
    scene.rasters[i]->GetRows(&rows);
    sources.emplace_back(int(rows.height), int(rows.width), CV_8UC3, rows.data, rows.stride);
  }
  const int interpolation = state.range(0) == 1 ? cv::INTER_LINEAR : cv::INTER_NEAREST;
  cv::Mat dst(H, W, CV_8UC3, cv::Scalar(255, 255, 255));
  for (auto _ : state) {
    for (size_t i = 0; i < sources.size(); ++i)
      cv::warpAffine(sources[i], dst, affine[i], dst.size(), interpolation | cv::WARP_INVERSE_MAP,
                     cv::BORDER_TRANSPARENT);
  }
  state.counters["megapixels"] = W * double(H) / 1e6;
  cv::setNumThreads(1);
}
void BM_OpenCV_MosaicWarpAffine(benchmark::State& state) {
  OpenCVMosaic(state, 1);
}
void BM_OpenCV_MosaicWarpAffineAllCores(benchmark::State& state) {
  OpenCVMosaic(state, int(state.range(1)));
}
BENCHMARK(BM_OpenCV_MosaicWarpAffine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCV_MosaicWarpAffineAllCores)
    ->Name("BM_OpenCV_MosaicWarpAffine")
    ->ArgNames({"", "threads"})
    ->ArgsProduct({{0, 1}, {int64_t(PassThreadCount())}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace
