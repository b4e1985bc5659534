// Joins four overlapping 12-megapixel georeferenced sources (2 x 2, with
// overlaps of 500 columns and 400 rows) into one mosaic.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/lintra/wide_text.h"
#include "platform/pixara/pixara_factory.h"
#include "velumolib/project/project.h"
#include "velumolib/rectification/mosaicator.h"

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

void BM_MosaicByGeoRef(benchmark::State& state) {
  Scene scene;
  scene.Add(0, 0);
  scene.Add(3500, 0);
  scene.Add(0, 2600);
  scene.Add(3500, 2600);
  scene.mosaic->SetOption(kMosaicOptResample, int32_t(state.range(0)));
  for (auto _ : state) {
    auto dst = RasterRef::Adopt(new Imarex::IRfRasterImageImp);
    if (scene.mosaic->ComputeByGeoRef(dst.get(), nullptr, nullptr, nullptr) != 0)
      state.SkipWithError("mosaic failed");
    uint32_t w = 0, h = 0;
    dst->GetSize(&w, &h);
    state.counters["megapixels"] = w * double(h) / 1e6;
  }
}
BENCHMARK(BM_MosaicByGeoRef)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
