#pragma once
// The display list of one image window: records what its draw target draws
// (Vistra) and replays it onto the window's memory buffer through its
// painters (display_list_painter.h). A large replay is drawn in horizontal
// bands on the pass threads, each band by a painter of its own.
//
// DirectDraw surfaces do not exist here: the setting is kept but the memory
// buffer is always used.
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pennix/mem_bitmap.h"
#include "platform/vistra/display_list.h"
#include "velumo/imagewin/display_list_painter.h"
#include "velumo/imagewin/raster_presenter.h"

class QPainter;

namespace Imarex {
class IRasterImage;
}

namespace velumo {

// Record through Recorder() (the draw target's Vistra::IDisplayList); the
// window's painter is reached through Renderer().
class IVelumoDisplayList : public Vistra::IDisplayListImp {
 public:
  IVelumoDisplayList(Trattex::IHatchRegistry* hatches, const TVelumoDisplayListParms& parms);
  ~IVelumoDisplayList() override;

  // Buffer: at least width x height, cleared white. 30 when it cannot be had.
  std::uint32_t PrepareBuffer(std::uint32_t width, std::uint32_t height);
  std::uint32_t GetBufferSize(std::uint32_t* width, std::uint32_t* height) const;
  // Draws raster pixels `source` into buffer rectangle `target`. 10 for a
  // null image or rectangle, 2 without a buffer.
  std::uint32_t DrawRaster(Imarex::IRasterImage* image, const QRect* source, const QRect* target);
  // Raster version the presenter keys its tiles by.
  void SetRasterVersion(std::uint64_t version) { rasterVersion_ = version; }
  std::uint32_t Redraw(const DisplayRedrawParms* parms);
  // Copies the buffer with its top-left at `at`. 2 without a buffer.
  std::uint32_t Present(QPainter* target, const QPoint* at);
  std::uint32_t ReleaseBuffers();
  QPainter* GetCanvas() { return painter_.Canvas(); }
  Pennix::TMemBitmap& Buffer() { return buffer_; }
  TRasterPresenter& RasterPresenter() { return presenter_; }
  // Milliseconds of a monotonic clock; tests give their own.
  void SetClock(std::function<std::int64_t()> clock) { replay_->Clock = std::move(clock); }
  // Bands a replay into a buffer `height` rows high is split into on
  // `threads` threads; 1 when it is drawn whole.
  static unsigned BandCount(std::uint32_t height, unsigned threads);
  // Redraws in bands only with at least this many groups.
  void SetBandMinGroups(std::size_t groups) { bandMinGroups_ = groups; }

  Vistra::IDisplayListImp& Recorder() { return *this; }
  Vistra::IDisplayListRender& Renderer() { return painter_; }

  // Escapement of a text from (x1, y1) to (x2, y2), tenths of a degree; 0
  // when the two points coincide.
  static int TextEscapement(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

 protected:
  std::uint32_t AddRefGroupRef(Vistra::TVistraOpInfo* info) override;
  std::uint32_t ReleaseGroupRef(Vistra::TVistraOpInfo* info) override;

 private:
  std::uint32_t RedrawInBands(const Vistra::TVistraExecuteParms& e, unsigned bands);

  Pennix::TMemBitmap buffer_;
  TRasterPresenter presenter_;
  std::uint64_t rasterVersion_ = 0;
  std::unique_ptr<TDisplayReplay> replay_;  // before the painter, which keeps it
  TDisplayListPainter painter_;
  std::size_t bandMinGroups_;
  std::vector<std::vector<std::uint32_t>> bandGroups_;  // kept for the next redraw
};

}  // namespace velumo
