// The rectification command end to end, headless: a saved project holding a
// 24-megapixel JPEG photograph of a tilted façade with its plumb lines. An
// iteration runs the command's steps through the program's own calls:
// loading the pixels as the source window does, the orientation search from
// the plumb lines, the cubic resampling with progress, writing the rectified
// bitmap beside the work file and adding it under the source image (file
// information, thumbnail, orientation, control points), and saving the work
// file. The counters give each step in milliseconds; Time is the whole.
//
// With OpenCV installed (benchmarks only), BM_OpenCV_RectifyPipeline does the
// same work the plainest way: cv::imread of the JPEG, cv::warpPerspective
// with the same matrix on every core, cv::imwrite of a bitmap.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/rectifier/bench_photo.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_image_imp.h"
#include "tests/velumolib/rectification/synthetic_scene.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/project/project_form.h"
#include "velumo/srcimg/source_orientation.h"
#include "velumo/srcimg/source_rectify.h"
#include "velumolib/rectification/parallel_tiles.h"
#include "velumolib/rectification/pixel_frame.h"
#include "velumolib/rectification/rectification_grid.h"

#ifdef VELUMO_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

namespace fs = std::filesystem;
using namespace velumo;
using Clock = std::chrono::steady_clock;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

QApplication& App() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// Times the image writer's calls: the expert the program uses, with every
// writer it hands out measured.
class CTimedWriter final : public Imarex::IImageFileWriter, public Fondix::IStdInterfaceImp {
 public:
  CTimedWriter(Imarex::IImageFileWriter* inner, double* ms)
      : inner_(Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(inner)), ms_(ms) {}
  int Write(int format, const char16_t* fileName, Imarex::IRasterImage* image) override {
    const auto start = Clock::now();
    const int rc = inner_->Write(format, fileName, image);
    *ms_ += Since(start);
    return rc;
  }

 private:
  Fondix::StdRef<Imarex::IImageFileWriter> inner_;
  double* ms_;
};

class CTimedExpert final : public Imarex::IImgIOExpert, public Fondix::IStdInterfaceImp {
 public:
  CTimedExpert(Imarex::IImgIOExpert* inner, double* ms) : inner_(inner), ms_(ms) {}
  int CreateImageReader(Imarex::IImageFileReader** reader) override {
    return inner_->CreateImageReader(reader);
  }
  int CreateImageWriter(Imarex::IImageFileWriter** writer) override {
    Imarex::IImageFileWriter* raw = nullptr;
    if (int rc = inner_->CreateImageWriter(&raw)) return rc;
    *writer = new CTimedWriter(raw, ms_);
    return 0;
  }

 private:
  Imarex::IImgIOExpert* inner_;
  double* ms_;
};

// The work folder with the photograph and the saved project, made once.
struct TCommandScene {
  fs::path folder = fs::temp_directory_path() / "velumo-bench-rectify";
  fs::path photo = folder / "facade.jpg";
  fs::path project = folder / "facade.vwk";
  TProjectForm* form = nullptr;
  VelumoLib::IVelumoSrcImage* image = nullptr;
  double writeMs = 0;  // the writer's time, summed

  TCommandScene() {
    App();
    InitImgIOLib();
    fs::remove_all(folder);
    fs::create_directories(folder);
    WritePhoto();
    TProjectFormSeams seams;
    seams.askSaveName = [this](const QString&, const QString&) {
      return QString::fromStdString(project.string());
    };
    seams.showError = [](const QString& text) {
      std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    };
    seams.showInfo = seams.showError;
    form = new TProjectForm(seams);
    if (!form->DoCmd_New() || !form->DoCmd_SaveAs() ||
        !form->AddSourceImage(QString::fromStdString(photo.string())) ||
        form->Project()->GetSourceImage(0, &image) != 0)
      std::abort();
    const auto& scene = VelumoBench::TiltedScene();
    const double height = VelumoBench::kPhotoHeight;
    const Kartex::T_POINT2D axis = VelumoLib::RasterToDrawing(scene.OpticalAxis(), height);
    image->SetOpticalAxis(&axis);
    for (const auto& l : scene.PlumbLines()) {
      VelumoLib::VelumoSrcCadente c{};
      c.Size = sizeof c;
      c.P1 = VelumoLib::RasterToDrawing(l.start, height);
      c.P2 = VelumoLib::RasterToDrawing(l.end, height);
      c.Angle = l.refAngle;
      c.Length = std::hypot(l.facadeEnd.x - l.facadeStart.x, l.facadeEnd.y - l.facadeStart.y);
      c.Weight = 1.0;
      uint32_t index = 0;
      if (image->AddCadente(&c, &index) != 0) std::abort();
    }
    if (!form->DoCmd_Save()) std::abort();
    // Every writer the program makes from now on is timed.
    timed_ = Fondix::StdRef<Imarex::IImgIOExpert>::Adopt(new CTimedExpert(ImgIOExpert, &writeMs));
    ImgIOExpert = timed_.get();
  }

  // The photograph with a sensor's grain, as a JPEG of the writer's quality.
  void WritePhoto() const {
    RasterRef raster = VelumoBench::TiltedScene().RenderPhoto();
    Imarex::TRasterRows rows;
    raster->GetRows(&rows);
    std::minstd_rand random(7);
    for (uint32_t y = 0; y < rows.height; ++y) {
      uint8_t* p = rows.Row(y).data();
      for (uint32_t x = 0; x < rows.width * 3; ++x) {
        const int v = p[x] + int(random() % 17) - 8;
        p[x] = uint8_t(std::clamp(v, 0, 255));
      }
    }
    Imarex::IImageFileWriter* raw = nullptr;
    if (ImgIOExpert->CreateImageWriter(&raw) != 0) std::abort();
    auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(raw);
    if (writer->Write(Imarex::kImgFormatJpeg, photo.u16string().c_str(), raster.get()) != 0)
      std::abort();
  }

 private:
  Fondix::StdRef<Imarex::IImgIOExpert> timed_;
};

TCommandScene& Scene() {
  static TCommandScene scene;
  return scene;
}

int Answer1(uint32_t, uint32_t, void*) {
  return 1;
}

struct TCommandTimes {
  double load = 0, search = 0, resample = 0, write = 0, add = 0, save = 0;
};

// The rectifier's result size and map from destination to source pixel.
struct TCommandWarp {
  uint32_t width = 0, height = 0;
  double h[9] = {};
};

// One run of the command, its warp into `warp` when given.
TCommandTimes RunCommand(TCommandWarp* warp = nullptr) {
  TCommandScene& scene = Scene();
  TCommandTimes t;
  auto start = Clock::now();
  std::u16string file;
  {
    char16_t name[VelumoLib::kFileNameChars] = {};
    scene.image->GetFileName(name, nullptr);
    file = name;
  }
  RasterRef raster;
  if (scene.form->LoadImageFromFile(file, &raster) != 0) std::abort();
  t.load = Since(start);

  start = Clock::now();
  const TRectificationSetup setup;
  const TOrientationSource source{scene.form->Project(), scene.image, raster.get()};
  TOrientationSearch search;
  alignas(8) VelumoLib::TVelumoMathCameraCalibration cc{};
  cc.Size = sizeof cc;
  if (!search.Prepare(source, setup) || search.Search() != 0) std::abort();
  search.Finish(cc);
  t.search = Since(start);

  start = Clock::now();
  uint32_t width = 0, rows = 0;
  raster->GetSize(&width, &rows);
  Kartex::T_POINT2D axis{0.0, 0.0};
  scene.image->GetOpticalAxis(&axis);
  axis = VelumoLib::DrawingToRaster(axis, rows);
  auto destination = RasterRef::Adopt(new Imarex::IRfRasterImageImp());
  auto rectifier = Fondix::StdRef<VelumoLib::IVelumoImageRectifierCCImp>::Adopt(
      new VelumoLib::IVelumoImageRectifierCCImp());
  rectifier->SetSourceImage(raster.get());
  rectifier->SetCameraCalibration(&cc);
  rectifier->SetImageCenter(&axis);
  rectifier->SetOption(0, static_cast<int32_t>(setup.interpolation));
  rectifier->SetDestinationImage(destination.get());
  for (const auto& km : KnownMeasures(scene.image, setup.method, rows))
    rectifier->AddKnownMeasure(&km, nullptr);
  Kartex::T_POINT2D trapezium[4] = {};
  if (rectifier->Compute(&Answer1, nullptr, trapezium) != 0) std::abort();
  VelumoLib::IVelumoRectificationGrid* gridRaw = nullptr;
  if (rectifier->SetupGridder(&gridRaw) != 0) std::abort();
  auto grid = Fondix::StdRef<VelumoLib::IVelumoRectificationGrid>::Adopt(gridRaw);
  t.resample = Since(start);
  if (warp) {
    auto* own = dynamic_cast<VelumoLib::IVelumoRectificationGridCCImp*>(grid.get());
    if (!own || own->GetDst2SrcHomography(warp->h) != 0) std::abort();
    destination->GetSize(&warp->width, &warp->height);
  }

  start = Clock::now();
  scene.writeMs = 0;
  uint32_t id = 0;
  if (scene.form->AddRectifiedImgToPrj(scene.image, destination.get(), &id) != 0) std::abort();
  VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
  if (scene.image->GetComputedImageByID(id, &cmpRaw) != 0) std::abort();
  auto cmp = Fondix::StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
  auto* rectified = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(cmp.get());
  if (!rectified) std::abort();
  StoreOrientation(scene.image, rectified, cc, trapezium);
  uint32_t resultWidth = 0, resultHeight = 0;
  destination->GetSize(&resultWidth, &resultHeight);
  TransferControlPoints(scene.image, rectified, grid.get(), rows, resultHeight);
  t.write = scene.writeMs;
  t.add = Since(start) - t.write;

  start = Clock::now();
  if (!scene.form->DoCmd_Save()) std::abort();
  t.save = Since(start);

  // Back to the project as it was, untimed: the image and its file go.
  if (scene.image->RemoveComputedImageByID(id, 1) != 0) std::abort();
  return t;
}

void BM_RectifyCommand(benchmark::State& state) {
  Scene();
  TCommandTimes sum;
  for (auto _ : state) {
    const TCommandTimes t = RunCommand();
    state.SetIterationTime((t.load + t.search + t.resample + t.write + t.add + t.save) / 1e3);
    sum.load += t.load;
    sum.search += t.search;
    sum.resample += t.resample;
    sum.write += t.write;
    sum.add += t.add;
    sum.save += t.save;
  }
  const double n = double(state.iterations());
  state.counters["load_ms"] = sum.load / n;
  state.counters["search_ms"] = sum.search / n;
  state.counters["resample_ms"] = sum.resample / n;
  state.counters["write_ms"] = sum.write / n;
  state.counters["add_ms"] = sum.add / n;
  state.counters["save_ms"] = sum.save / n;
}
BENCHMARK(BM_RectifyCommand)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef VELUMO_BENCH_OPENCV
void BM_OpenCV_RectifyPipeline(benchmark::State& state) {
  Scene();
  TCommandWarp made;
  RunCommand(&made);
  const cv::Mat map(3, 3, CV_64F, made.h);
  const std::string photo = Scene().photo.string();
  const std::string out = (Scene().folder / "opencv.bmp").string();
  cv::setNumThreads(int(VelumoLib::PassThreadCount()));
  double decode = 0, warp = 0, write = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const cv::Mat src = cv::imread(photo, cv::IMREAD_COLOR);
    const double d = Since(start);
    start = Clock::now();
    cv::Mat dst;
    cv::warpPerspective(src, dst, map, cv::Size(int(made.width), int(made.height)),
                        cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                        cv::Scalar(255, 255, 255));
    const double p = Since(start);
    start = Clock::now();
    if (!cv::imwrite(out, dst)) std::abort();
    const double wr = Since(start);
    state.SetIterationTime((d + p + wr) / 1e3);
    decode += d;
    warp += p;
    write += wr;
  }
  cv::setNumThreads(1);
  const double n = double(state.iterations());
  state.counters["decode_ms"] = decode / n;
  state.counters["warp_ms"] = warp / n;
  state.counters["write_ms"] = write / n;
}
BENCHMARK(BM_OpenCV_RectifyPipeline)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif

}  // namespace
