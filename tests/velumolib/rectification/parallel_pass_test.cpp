// The pixel passes shared among threads: the same bytes for any number of
// threads, the progress calls of a column-by-column walk, and a stop that
// writes exactly what a single thread would have written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rectifier_test_support.h"
#include "support/fresh_mapping.h"
#include "synthetic_scene.h"
#include "velumolib/rectification/cpu_features.h"
#include "velumolib/rectification/distortion_corrector.h"
#include "velumolib/rectification/image_rectifier.h"
#include "velumolib/rectification/image_rectifier2.h"
#include "velumolib/rectification/parallel_tiles.h"

namespace {

using Kartex::T_POINT2D;
using namespace VelumoLib;
using namespace VelumoTest;

// Sets the pass threads for one scope.
class CThreadLimit {
 public:
  explicit CThreadLimit(unsigned n) { SetPassThreadLimit(n); }
  ~CThreadLimit() { SetPassThreadLimit(0); }
};

const CSyntheticScene& Scene() {
  static const CSyntheticScene scene([] {
    TSceneParams p;
    // Several strips of columns and bands of rows, with ragged ends.
    p.width = 700;
    p.height = 420;
    p.supersampling = 1;
    p.camera.omega = 0.15;
    p.camera.phi = -0.12;
    p.camera.kappa = 0.05;
    p.distortion.r3 = -2e-7;
    return p;
  }());
  return scene;
}

const Image& Photo() {
  static const Image photo = Scene().RenderPhoto();
  return photo;
}

unsigned RunRectifierCC(Imarex::IRasterImage* dst, int method, VelumoComputeProgressCB cb,
                        void* user) {
  auto r = Fondix::StdRef<IVelumoImageRectifierCCImp>::Adopt(new IVelumoImageRectifierCCImp());
  r->SetSourceImage(Photo().get());
  r->SetCameraCalibration(&Scene().Calibration());
  const T_POINT2D centre = Scene().OpticalAxis();
  r->SetImageCenter(&centre);
  r->SetDestinationImage(dst);
  r->SetOption(0, method);
  return r->Compute(cb, user, nullptr);
}

unsigned RunRectifier2(Imarex::IRasterImage* dst, int method, VelumoComputeProgressCB cb,
                       void* user) {
  // Second-order equations of a gentle bend: every term of the mapper.
  RM_RectifyEqCoeffs c = IdentityCoeffs();
  c.Order = 2;
  c.InvX[3] = 2e-4;
  c.InvX[4] = -1e-4;
  c.InvY[5] = 1.5e-4;
  c.FwdX[3] = -2e-4;
  auto r = Fondix::StdRef<IVelumoImageRectifier2Imp>::Adopt(new IVelumoImageRectifier2Imp());
  r->SetSourceImage(Photo().get());
  r->SetDestinationImage(dst);
  r->SetTransformCoeffs(&c);
  r->SetOption(0, method);
  return r->Compute(cb, user, nullptr);
}

unsigned RunCorrector(Imarex::IRasterImage* dst, int method, VelumoComputeProgressCB cb,
                      void* user) {
  auto c = Fondix::StdRef<IVelumoImageDistortionCorrectorImp>::Adopt(
      new IVelumoImageDistortionCorrectorImp());
  c->SetSourceImage(Photo().get());
  c->SetDestinationImage(dst);
  const TVelumoDistortionDescriptor d{sizeof d, 0, -2e-7, 1e-13, 0.0, 1.0};
  c->SetDistortionDescriptor(&d);
  const T_POINT2D centre{350.5, 209.25};
  c->SetImageCenter(&centre);
  c->SetOption(0, method);
  return c->Compute(cb, user);
}

struct TPassCase {
  const char* name;
  unsigned (*run)(Imarex::IRasterImage*, int, VelumoComputeProgressCB, void*);
  double step;
};

const TPassCase kPasses[] = {
    {"camera rectifier", &RunRectifierCC, 5.0},
    {"control-point rectifier", &RunRectifier2, 1.0},
    {"distortion corrector", &RunCorrector, 5.0},
};

std::vector<uint8_t> Bytes(Imarex::IRasterImage* img) {
  Imarex::TRasterRows rows;
  EXPECT_EQ(img->GetRows(&rows), 0);
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < rows.height; ++y) {
    const uint8_t* row = rows.data + y * rows.stride;
    out.insert(out.end(), row, row + uint64_t{rows.width} * rows.bitsPerPixel / 8);
  }
  return out;
}

TEST(ParallelPass, SameBytesForAnyNumberOfThreads) {
  for (const TPassCase& pass : kPasses) {
    for (int method : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << pass.name << ", method " << method);
      std::vector<uint8_t> single;
      {
        CThreadLimit limit(1);
        Image dst = NewImage();
        ASSERT_EQ(pass.run(dst.get(), method, nullptr, nullptr), 0u);
        single = Bytes(dst.get());
      }
      ASSERT_GT(single.size(), 0u);
      for (unsigned threads : {2u, 3u, 8u, 13u}) {
        CThreadLimit limit(threads);
        Image dst = NewImage();
        ASSERT_EQ(pass.run(dst.get(), method, nullptr, nullptr), 0u);
        const std::vector<uint8_t> shared = Bytes(dst.get());
        ASSERT_EQ(shared.size(), single.size());
        EXPECT_EQ(std::memcmp(shared.data(), single.data(), single.size()), 0) << threads;
      }
    }
  }
}

// Each vector unit the processor has (AVX-512, AVX2, none) gives the same
// bytes on every pass and method.
TEST(ParallelPass, SameBytesOnEveryVectorUnit) {
  for (const TPassCase& pass : kPasses) {
    for (int method : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << pass.name << ", method " << method);
      std::vector<uint8_t> baseline;
      for (TVectorUnit unit : {TVectorUnit::kBaseline, TVectorUnit::kAvx2, TVectorUnit::kAvx512}) {
        LimitVectorUnit(unit);
        Image dst = NewImage();
        const unsigned rc = pass.run(dst.get(), method, nullptr, nullptr);
        UnpinVectorUnit();
        ASSERT_EQ(rc, 0u);
        const std::vector<uint8_t> bytes = Bytes(dst.get());
        if (unit == TVectorUnit::kBaseline)
          baseline = bytes;
        else
          EXPECT_TRUE(bytes == baseline) << "unit " << int(unit);
      }
      ASSERT_GT(baseline.size(), 0u);
    }
  }
}

// With a callback the work is cut at every report: still the same bytes,
// and the calls of a column-by-column walk, in order, on this thread.
TEST(ParallelPass, ProgressCallsAndPixelsDoNotDependOnTheThreads) {
  for (const TPassCase& pass : kPasses) {
    SCOPED_TRACE(pass.name);
    std::vector<uint8_t> single;
    {
      CThreadLimit limit(1);
      Image dst = NewImage();
      ASSERT_EQ(pass.run(dst.get(), 1, nullptr, nullptr), 0u);
      single = Bytes(dst.get());
    }
    CThreadLimit limit(6);
    Image dst = NewImage();
    TProgressRecorder progress;
    ASSERT_EQ(pass.run(dst.get(), 1, &TProgressRecorder::Callback, &progress), 0u);
    uint32_t w = 0;
    dst->GetSize(&w, nullptr);
    EXPECT_EQ(progress.calls, ExpectedProgress(w, pass.step).calls);
    EXPECT_EQ(Bytes(dst.get()), single);
  }
}

// Callbacks run on the thread that called Compute.
TEST(ParallelPass, CallbacksComeFromTheCallingThread) {
  struct TThreadCheck {
    std::thread::id caller = std::this_thread::get_id();
    int calls = 0;
    int foreign = 0;
    static int32_t Callback(uint32_t, uint32_t, void* user) {
      auto* self = static_cast<TThreadCheck*>(user);
      ++self->calls;
      if (std::this_thread::get_id() != self->caller) ++self->foreign;
      return 1;
    }
  };
  CThreadLimit limit(8);
  for (const TPassCase& pass : kPasses) {
    SCOPED_TRACE(pass.name);
    TThreadCheck check;
    Image dst = NewImage();
    ASSERT_EQ(pass.run(dst.get(), 2, &TThreadCheck::Callback, &check), 0u);
    EXPECT_GT(check.calls, 5);
    EXPECT_EQ(check.foreign, 0);
  }
}

TEST(ParallelPass, StopAtTheFirstCallWritesNoPixel) {
  CThreadLimit limit(8);
  for (const TPassCase& pass : kPasses) {
    SCOPED_TRACE(pass.name);
    Image dst = NewImage();
    TProgressRecorder progress;
    progress.stopAt = 0;
    EXPECT_EQ(pass.run(dst.get(), 1, &TProgressRecorder::Callback, &progress), 1u);
    EXPECT_EQ(progress.calls.size(), 1u);
    EXPECT_TRUE(AllBlack(dst.get()));
  }
}

// A stop at a later call leaves the columns before the reported one whole,
// the reported column's first pixel, and nothing else: the pixels a single
// thread's walk would have written, whatever the number of threads.
TEST(ParallelPass, StopLaterWritesWhatTheWalkWrote) {
  for (const TPassCase& pass : kPasses) {
    std::vector<uint8_t> whole;
    {
      CThreadLimit limit(1);
      Image dst = NewImage();
      ASSERT_EQ(pass.run(dst.get(), 2, nullptr, nullptr), 0u);
      whole = Bytes(dst.get());
    }
    for (int stopAt : {1, 3}) {
      for (unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(testing::Message()
                     << pass.name << ", stop at call " << stopAt << ", " << threads << " threads");
        CThreadLimit limit(threads);
        Image dst = NewImage();
        TProgressRecorder progress;
        progress.stopAt = stopAt;
        EXPECT_EQ(pass.run(dst.get(), 2, &TProgressRecorder::Callback, &progress), 1u);
        ASSERT_EQ(progress.calls.size(), static_cast<size_t>(stopAt) + 1);
        uint32_t w = 0, h = 0;
        dst->GetSize(&w, &h);
        const uint32_t stopColumn = ExpectedProgress(w, pass.step).columns[stopAt - 1];
        const std::vector<uint8_t> got = Bytes(dst.get());
        ASSERT_EQ(got.size(), whole.size());
        // The flipped passes fill their first row at the bottom of the raster.
        const bool flipped = pass.run != &RunRectifierCC;
        int wrong = 0;
        for (uint32_t row = 0; row < h; ++row) {
          const uint32_t y = flipped ? h - 1 - row : row;
          for (uint32_t x = 0; x < w; ++x) {
            const bool written = x < stopColumn || (x == stopColumn && y == 0);
            const size_t at = (size_t{row} * w + x) * 3;
            for (int c = 0; c < 3; ++c)
              if (got[at + c] != (written ? whole[at + c] : 0)) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

// The tile runner itself: every tile exactly once, with any limit.
TEST(ParallelPass, EveryTileRunsOnce) {
  for (unsigned threads : {1u, 2u, 7u, 64u}) {
    CThreadLimit limit(threads);
    EXPECT_EQ(PassThreadCount(), threads);
    for (uint32_t count : {0u, 1u, 5u, 1000u}) {
      std::vector<std::atomic<int>> seen(count);
      auto body = [&](uint32_t tile) { seen[tile].fetch_add(1); };
      RunTiles(count, body);
      int wrong = 0;
      for (auto& s : seen) wrong += s.load() != 1;
      EXPECT_EQ(wrong, 0) << threads << " threads, " << count << " tiles";
    }
  }
}

// Work the calling thread does alongside the tiles: every tile still runs
// once, the calling thread starts on its own work (with workers the tiles
// go on meanwhile, without them they come after), and what that work
// throws comes out only once every tile is done.
TEST(ParallelPass, WorkAlongsideTheTiles) {
  struct TCase {
    unsigned threads;
    uint32_t count;
    bool throws;
  };
  const TCase cases[] = {{1, 0, false}, {1, 6, false},    {1, 6, true},    {2, 1, false},
                         {4, 0, false}, {4, 1000, false}, {8, 1000, true}, {64, 9, false}};
  for (const TCase& c : cases) {
    CThreadLimit limit(c.threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> seen(c.count);
    std::atomic<uint32_t> finished{0};
    std::atomic<bool> alongsideDone{false};
    std::atomic<uint32_t> doneBeforeAlongsideEnded{0};
    bool alongsideOnCaller = false;
    auto body = [&](uint32_t tile) {
      volatile double sink = 0.0;
      for (uint32_t i = 0; i < 2000; ++i) sink = sink + i;
      seen[tile].fetch_add(1);
      finished.fetch_add(1);
    };
    auto alongside = [&] {
      alongsideOnCaller = std::this_thread::get_id() == caller;
      // With workers, until one of them finished a tile (a bound only
      // against a hang).
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (c.threads > 1 && c.count >= 1000 && finished.load() == 0 &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      doneBeforeAlongsideEnded = finished.load();
      alongsideDone = true;
      if (c.throws) throw std::runtime_error("alongside");
    };
    const std::string what =
        std::to_string(c.threads) + " threads, " + std::to_string(c.count) + " tiles";
    bool thrown = false;
    try {
      RunTilesAlongside(c.count, body, alongside);
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.throws) << what;
    EXPECT_TRUE(alongsideDone.load()) << what;
    EXPECT_TRUE(alongsideOnCaller) << what;
    EXPECT_EQ(finished.load(), c.count) << what;
    int wrong = 0;
    for (auto& s : seen) wrong += s.load() != 1;
    EXPECT_EQ(wrong, 0) << what;
    if (c.threads == 1) {
      EXPECT_EQ(doneBeforeAlongsideEnded.load(), 0u) << what;
    } else if (c.count >= 1000) {
      EXPECT_GT(doneBeforeAlongsideEnded.load(), 0u) << what << ": no tile ran meanwhile";
    }
  }
}

// Passes of a few tiles each, one after another: helpers that wake after
// a pass has given out its last tile stay out of it, and a pass still ends
// only when the tiles its helpers took are finished.
TEST(ParallelPass, ShortPassesInARowFinishEveryTile) {
  CThreadLimit limit(8);
  int wrong = 0;
  for (int pass = 0; pass < 2000; ++pass) {
    const uint32_t count = 2 + pass % 5;
    std::vector<std::atomic<int>> seen(count);
    std::atomic<uint32_t> finished{0};
    auto body = [&](uint32_t tile) {
      volatile double sink = 0.0;
      for (uint32_t i = 0; i < 200 * (tile + 1); ++i) sink = sink + i;
      seen[tile].fetch_add(1);
      finished.fetch_add(1);
    };
    RunTiles(count, body);
    wrong += finished.load() != count;
    for (auto& s : seen) wrong += s.load() != 1;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(ParallelPass, TheEnvironmentCapsTheThreads) {
  SetPassThreadLimit(0);
  ASSERT_EQ(setenv("VELUMO_THREADS", "3", 1), 0);
  EXPECT_EQ(PassThreadCount(), 3u);
  ASSERT_EQ(setenv("VELUMO_THREADS", "junk", 1), 0);
  EXPECT_GE(PassThreadCount(), 1u);
  {
    CThreadLimit limit(2);
    ASSERT_EQ(setenv("VELUMO_THREADS", "5", 1), 0);
    EXPECT_EQ(PassThreadCount(), 2u);  // the setting wins
  }
  unsetenv("VELUMO_THREADS");
}

// Spans of fresh memory: a large one has every page wholly inside mapped,
// whatever its alignment, a small one none; nothing outside is written or
// mapped, and memory in use keeps what it holds.
TEST(ParallelPass, PagesTouchedOnAllCoresStayInsideTheirSpan) {
  constexpr std::size_t kMB = std::size_t{1} << 20;
  const struct {
    std::size_t offset, size;
    bool touched;
  } cases[] = {{64, 1, false},
               {64, 2 * kMB - 1, false},
               {0, 2 * kMB, true},
               {64, 5 * kMB + 3, true},
               {4096, 3 * kMB, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    velumo::testing::TFreshMapping fresh(c.offset + c.size + 8 * 4096);
    ASSERT_NE(fresh.Data(), nullptr);
    std::uint8_t* span = fresh.Data() + c.offset;
    TouchPagesOnAllCores(span, c.size);
    EXPECT_TRUE(fresh.OnlyPagesWithinResident(span, c.touched ? c.size : 0));
    EXPECT_TRUE(
        std::all_of(fresh.Data(), span + c.size + 8 * 4096, [](std::uint8_t b) { return b == 0; }));
    // Memory already written keeps its bytes.
    std::vector<std::uint8_t> used(c.size + 128, 0xAB);
    TouchPagesOnAllCores(used.data() + 64, c.size);
    EXPECT_TRUE(
        std::all_of(used.begin(), used.begin() + 64, [](std::uint8_t b) { return b == 0xAB; }));
    EXPECT_TRUE(std::all_of(used.end() - 64, used.end(), [](std::uint8_t b) { return b == 0xAB; }));
  }
  TouchPagesOnAllCores(nullptr, 4 * kMB);  // nothing to touch
}

}  // namespace
