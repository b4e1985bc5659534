#pragma once
// The painter a display list replays into: lines, pixels and texts of the
// recorded groups onto a QImage, with the selection feedback (dotted
// outlines, grip squares, text frames), control-point labels and the
// drag-preview transform. The window's own painter draws on its buffer;
// a band painter draws the rows of one band of it on a thread of its own.
#include <QImage>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/kartex/types.h"
#include "platform/vistra/display_list_render.h"
#include "platform/vistra/display_list_types.h"
#include "velumo/imagewin/pixel_line.h"
#include "velumo/imagewin/text_font_cache.h"

class QWidget;

namespace Dravio {
class ICADDrawTarget;
class ICADEntity;
}  // namespace Dravio
namespace Pennix {
class TMemBitmap;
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
// The widest pen a group draws with; wider ones are drawn thin.
inline constexpr std::int32_t kMaxPenWidth = 32;
// Pixels beyond a group's box (and its pens and texts) the painter may draw:
// a line's rounding, a selected group's grips, a control point's label.
inline constexpr std::int32_t kGroupInkMargin = 1;
inline constexpr std::int32_t kSelectedInkMargin = 8;
inline constexpr std::int32_t kGcpLabelMargin = 16;

// The entity a group draws; null for a group without one.
inline Dravio::ICADEntity* GroupEntity(const Vistra::TVistraOpInfo* info) {
  return info ? reinterpret_cast<Dravio::ICADEntity*>(info->AppRef) : nullptr;
}

// What every painter of one display list shares during a replay. Calls out
// of the painters (entities, the draw target, the code lookup) go through
// Outside, one at a time.
struct TDisplayReplay {
  TVelumoDisplayListParms Parms;
  DisplayRedrawParms Last;
  std::function<std::int64_t()> Clock;
  std::int64_t Start = 0;
  std::mutex Outside;
};

// The render side's MoveTo under another name: the recording side has a
// MoveTo of the same signature, and one override would replace both.
class TDisplayListRenderBase : public Vistra::IDisplayListRender {
 public:
  std::uint32_t MoveTo(std::int32_t x, std::int32_t y) final { return RenderMoveTo(x, y); }

 protected:
  ~TDisplayListRenderBase() = default;
  virtual std::uint32_t RenderMoveTo(std::int32_t x, std::int32_t y) = 0;
};

class TDisplayListPainter final : public TDisplayListRenderBase {
 public:
  // Draws on the bitmap through its own painter.
  TDisplayListPainter(TDisplayReplay& replay, Pennix::TMemBitmap& bitmap);
  // Draws on `rows` of `frame` (which it does not own) only, with a painter
  // of its own: band painters of one frame may draw at the same time.
  TDisplayListPainter(TDisplayReplay& replay, uchar* frame, int width, int height,
                      qsizetype bytesPerLine, QImage::Format format, const QRect& rows);

  QPainter* Canvas() { return canvas_; }

  // The groups a band replays, in order: the grips of the selected ones are
  // read a few hundred groups ahead under one hold of the outside lock.
  struct TPlannedGroup {
    std::uintptr_t AppRef = 0;
    std::uint32_t Flags = 0;
  };
  void PlanGroups(std::vector<TPlannedGroup> groups);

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
  std::uint32_t SetPixel(std::int32_t x, std::int32_t y) override;
  std::uint32_t Line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                     std::uint32_t unused) override;
  std::uint32_t Text2P(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                       const char16_t* text, const Vistra::DLFontDef* font) override;
  std::uint32_t TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* outX,
                               std::int32_t* outY) override;

 private:
  std::uint32_t RenderMoveTo(std::int32_t x, std::int32_t y) override;
  void ApplyPen();
  void MakePen();
  // Puts the applied pen on the canvas before the canvas draws a line:
  // lines written as pixels need none, and a text takes the pen away.
  void SetLinePen();
  // The cached font of a recorded font; the same as the last text's
  // without a look-up.
  const TTextFontCache::TFont& FontOf(const Vistra::DLFontDef& font);
  // The canvas's pixels, when lines may be written into them.
  void TakePixels(QImage& image, const QRect& clip);
  // Draws the segments gathered under the current pen.
  void FlushLines();
  void DrawGcpLabel(const Vistra::TVistraOpInfo& info);
  void DrawGrips(const Vistra::TVistraOpInfo& info);
  // The entity's grips in device pixels, appended to `out`; the outside
  // lock held.
  void ReadGrips(Dravio::ICADEntity* e, std::vector<Kartex::T_POINT2D>& out);
  // Reads the grips of the planned groups from `first` on.
  void ReadGripsAhead(std::size_t first);

  TDisplayReplay& replay_;
  Pennix::TMemBitmap* bitmap_ = nullptr;
  QImage band_;
  QRect rows_;
  std::optional<QPainter> bandPainter_;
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
  std::optional<TAppliedPen> appliedPen_;  // the pen lines are drawn with
  bool linePenOnCanvas_ = false;
  bool textPenOnCanvas_ = false;
  // Made once a replay and kept: the pens of texts and of their frames.
  QPen textPen_;
  std::optional<std::uint32_t> textPenColor_;
  std::optional<QPen> textFramePen_;
  // The last text's font, its entry and the canvas's font.
  Vistra::DLFontDef lastFontDef_{};
  const TTextFontCache::TFont* lastFont_ = nullptr;
  std::uint64_t lastFontEpoch_ = 0;
  const TTextFontCache::TFont* canvasFont_ = nullptr;
  std::uint64_t canvasFontEpoch_ = 0;
  std::optional<QFont> drawStartFont_;    // given back at the end of the replay
  std::vector<Kartex::T_POINT2D> grips_;  // reused from group to group
  std::vector<TPlannedGroup> plan_;
  std::size_t planNext_ = 0;          // the plan's entry of the next group begun
  std::size_t planGroup_ = SIZE_MAX;  // the entry of the group being replayed
  // Grips read ahead: of plan entries gripsFrom_ + i, gripSpans_[i] in gripStore_.
  std::size_t gripsFrom_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> gripSpans_;
  std::vector<Kartex::T_POINT2D> gripStore_;
  // Lines are written straight into the canvas's pixels when it has them.
  TPixelTarget pixels_;
  TPixelDash pixelDash_;
  static constexpr std::size_t kLineBatch = 4096;
  std::vector<QLine> pendingLines_;
  std::int32_t posX_ = 0, posY_ = 0;
  // The path the last line ended: its end point and its length under the
  // current pen, where a line that goes on from it takes up the dashes.
  bool pathOpen_ = false;
  std::int32_t pathX_ = 0, pathY_ = 0;
  double pathLength_ = 0;
  bool groupSelected_ = false;
};

}  // namespace velumo
