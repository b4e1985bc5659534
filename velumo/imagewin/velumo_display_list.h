#pragma once
// The display list of one image window: records what its draw target draws
// (Vistra) and replays it onto the window's memory buffer through a
// QPainter, adding the selection feedback (dotted outlines, grip squares,
// text frames), control-point labels and the drag-preview transform.
//
// DirectDraw surfaces do not exist here: the setting is kept but the memory
// buffer is always used.
#include <QLine>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/kartex/types.h"
#include "platform/pennix/mem_bitmap.h"
#include "platform/vistra/display_list.h"
#include "velumo/imagewin/raster_presenter.h"

class QPainter;
class QWidget;

namespace Dravio {
class ICADDrawTarget;
}
namespace Imarex {
class IRasterImage;
}
namespace Pixara {
class IGfxZoomer;
}

namespace velumo {

// Code of a control point by id; none when unknown.
using TGcpCodeLookup = std::function<std::optional<std::u16string>(std::uintptr_t id)>;

struct TVelumoDisplayListParms {
  Pixara::IGfxZoomer* Zoomer = nullptr;
  Dravio::ICADDrawTarget* DrawTarget = nullptr;
  QWidget* PaintSurface = nullptr;
  std::uint32_t UseDirectX = 0;  // read from the settings; the memory buffer is used anyway
  TGcpCodeLookup GcpCode;
};

enum class TFeedbackTransform : std::uint32_t { None, Mirror, Rotate, Scale, Stretch };

struct DisplayRedrawParms {
  Kartex::T_POINT2D Offset{0, 0};
  Kartex::T_POINT2D Origin{0, 0};
  double ClipXMin = 0, ClipYMin = 0, ClipXMax = 0, ClipYMax = 0;
  double Scale = 1.0;
  std::uint32_t AbortEnabled = 0;
  std::uint32_t TransformEnabled = 0;  // bit 0: map each point through TransformPoint
  TFeedbackTransform TransformMode = TFeedbackTransform::None;
  Kartex::T_POINT2D P0{0, 0}, P1{0, 0}, P2{0, 0}, P3{0, 0};
};

// Point entity of a ground control point, type code and application id.
inline constexpr unsigned short kGcpEntityIntfId = 1;
inline constexpr unsigned kGcpEntityAppId = 5000;
// An interruptible replay stops once it has run this long.
inline constexpr std::int64_t kAbortBudgetMs = 40;

// The render side's MoveTo under another name: the recording side has a
// MoveTo of the same signature, and one override would replace both.
class TDisplayListRenderBase : public Vistra::IDisplayListRender {
 public:
  std::uint32_t MoveTo(std::int32_t x, std::int32_t y) final { return RenderMoveTo(x, y); }

 protected:
  ~TDisplayListRenderBase() = default;
  virtual std::uint32_t RenderMoveTo(std::int32_t x, std::int32_t y) = 0;
};

// Record through Recorder() (the draw target's Vistra::IDisplayList); the
// render callbacks are reached through Renderer() only.
class IVelumoDisplayList : public Vistra::IDisplayListImp, public TDisplayListRenderBase {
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
  QPainter* GetCanvas() { return canvas_; }
  Pennix::TMemBitmap& Buffer() { return buffer_; }
  TRasterPresenter& RasterPresenter() { return presenter_; }
  // Milliseconds of a monotonic clock; tests give their own.
  void SetClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

  Vistra::IDisplayListImp& Recorder() { return *this; }
  Vistra::IDisplayListRender& Renderer() { return *this; }

  // Escapement of a text from (x1, y1) to (x2, y2), tenths of a degree.
  static int TextEscapement(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

 protected:
  std::uint32_t AddRefGroupRef(Vistra::TVistraOpInfo* info) override;
  std::uint32_t ReleaseGroupRef(Vistra::TVistraOpInfo* info) override;

 private:
  std::uint32_t CheckAbort() override;
  std::uint32_t BeginDraw() override;
  std::uint32_t EndDraw() override;
  std::uint32_t BeginGroup(Vistra::TVistraOpInfo* info, std::uint32_t flags) override;
  std::uint32_t EndGroup(Vistra::TVistraOpInfo* info, std::uint32_t flags) override;
  std::uint32_t GetPenColor(std::uint32_t* color) override;
  std::uint32_t SetPenColor(std::uint32_t color) override;
  std::uint32_t GetPenWidth(std::int32_t* width) override;
  std::uint32_t SetPenWidth(std::int32_t width) override;
  std::uint32_t GetPenStyle(std::uint32_t* style) override;
  std::uint32_t SetPenStyle(std::uint32_t style) override;
  std::uint32_t GetPos(std::int32_t* x, std::int32_t* y) override;
  std::uint32_t RenderMoveTo(std::int32_t x, std::int32_t y) override;
  std::uint32_t SetPixel(std::int32_t x, std::int32_t y) override;
  std::uint32_t Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::uint32_t unused) override;
  std::uint32_t Text2P(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       const char16_t* text, const Vistra::DLFontDef* font) override;
  std::uint32_t TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* outX,
                               std::int32_t* outY) override;

  void ApplyPen();
  void MakePen();
  // Draws the segments gathered under the current pen.
  void FlushLines();
  void DrawGcpLabel(const Vistra::TVistraOpInfo& info);
  void DrawGrips(const Vistra::TVistraOpInfo& info);

  TVelumoDisplayListParms parms_;
  Pennix::TMemBitmap buffer_;
  TRasterPresenter presenter_;
  std::uint64_t rasterVersion_ = 0;
  QPainter* canvas_ = nullptr;
  std::uint32_t penColor_ = 0;
  std::uint32_t penStyle_ = 0;
  std::int32_t penWidth_ = 0;  // the canvas pen's width
  bool dottedPen_ = false;
  struct TAppliedPen {
    std::uint32_t Color;
    std::int32_t Width;
    std::uint32_t Style;
    bool Dotted;
    bool operator==(const TAppliedPen&) const = default;
  };
  std::optional<TAppliedPen> appliedPen_;  // the canvas's pen
  static constexpr std::size_t kLineBatch = 4096;
  std::vector<QLine> pendingLines_;
  std::int32_t posX_ = 0, posY_ = 0;
  bool groupSelected_ = false;
  DisplayRedrawParms last_;
  std::function<std::int64_t()> clock_;
  std::int64_t replayStart_ = 0;
};

}  // namespace velumo
