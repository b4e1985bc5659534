#pragma once
// The view of an image window, (scale, scroll positions), and the
// operations that change it: zoom to a scale about a point, zoom steps, fit,
// zoom to a rectangle and the view history. The image sits at
// kContentOrigin in content coordinates; each scroll range is the device
// extent plus twice that margin.
#include <array>
#include <cstdint>
#include <functional>

#include "platform/kartex/types.h"

namespace Pixara {
class IGfxZoomer;
}

namespace velumo {

inline constexpr int kImageContentMargin = 2068;
inline constexpr int kScrollRangeExtra = 2 * kImageContentMargin;  // 4136
inline constexpr double kZoomInFactor = 1.2;
inline constexpr double kZoomOutFactor = 0.8;
inline constexpr int kFitMargin = 20;
inline constexpr double kDeviceLimit = 500000.0;
inline constexpr std::size_t kViewHistorySize = 200;

// What the navigator needs of the paint surface's scroll bars.
class IScrollSurface {
 public:
  virtual void SetScrollRanges(int horizontal, int vertical) = 0;
  virtual int HorzRange() const = 0;
  virtual int VertRange() const = 0;
  // Positions are kept within 0 and range - client size.
  virtual void SetScrollPos(int horizontal, int vertical) = 0;
  virtual int HorzPos() const = 0;
  virtual int VertPos() const = 0;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;

 protected:
  ~IScrollSurface() = default;
};

struct ViewHistoryEntry {
  double Scale = 0;
  std::int32_t Horizontal = 0;
  std::int32_t Vertical = 0;
};

// The window's reactions to a view change.
struct TViewHooks {
  std::function<void()> ReloadDrawing;  // the display list is re-recorded at the new scale
  std::function<void()> Invalidate;
  std::function<void(bool now)> InvalidateCommands;
  std::function<void()> AfterZoomOrScaleUpdate;
};

class TViewNavigator {
 public:
  TViewNavigator(Pixara::IGfxZoomer* zoomer, IScrollSurface* surface, TViewHooks hooks);

  // False when the zoomer refuses the scale: nothing changes.
  bool SetZoomScale(bool pushHistory, double scale, const Kartex::T_POINT2D* centre);
  void PushViewHistory(int horizontal, int vertical, double scale);
  bool ZoomInStep(const Kartex::T_POINT2D* centre);
  bool ZoomOutStep(const Kartex::T_POINT2D* centre);
  bool ZoomToFit();
  bool ZoomToRect(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b);
  bool RestorePrevView();
  void ClearHistory() { historyCount_ = 0; }

  std::size_t HistoryCount() const { return historyCount_; }
  const ViewHistoryEntry& HistoryAt(std::size_t i) const { return history_[i]; }
  double Scale() const;
  // The scale at which the whole image fits the view, as ZoomToFit sets
  // it; 0 when there is none.
  double FitScale() const;

 private:
  void Call(const std::function<void()>& f) const {
    if (f) f();
  }
  void Finish();

  Pixara::IGfxZoomer* zoomer_;
  IScrollSurface* surface_;
  TViewHooks hooks_;
  std::array<ViewHistoryEntry, kViewHistorySize> history_{};
  std::size_t historyCount_ = 0;
};

}  // namespace velumo
