/*
 * Keeps the zoomer's scale and the surface's scroll bars in step when the view changes. The zoom
 * steps and ZoomToRect work out a scale and end in SetZoomScale, while ZoomToFit lets the zoomer
 * choose the scale and centres the image itself. Both paths save the old view first, then set
 * ranges before positions, since positions are limited by the ranges, and finally reload the
 * drawing and call Finish. RestorePrevView takes the newest saved view back off the history.
 */
#include "velumo/imagewin/view_navigator.h"

#include <algorithm>
#include <cmath>

#include "platform/fondix/std_ref.h"
#include "platform/pixara/zoomer.h"

namespace velumo {

namespace {

// Doubles become scroll values by truncation, kept inside int.
int Trunc(double v) {
  return static_cast<int>(std::trunc(std::clamp(v, -2.0e9, 2.0e9)));
}

// Set as both ranges before the client size is read, so that the size is measured under the same
// ranges whatever was set before.
constexpr int kNeutralRange = 4096;

}  // namespace

TViewNavigator::TViewNavigator(Pixara::IGfxZoomer* zoomer, IScrollSurface* surface,
                               TViewHooks hooks)
    : zoomer_(zoomer), surface_(surface), hooks_(std::move(hooks)) {}

double TViewNavigator::Scale() const {
  double s = 1.0;
  if (zoomer_) zoomer_->GetScale(&s);
  return s;
}

double TViewNavigator::FitScale() const {
  if (!zoomer_ || !surface_) return 0.0;
  double w = 0, h = 0;
  if (zoomer_->GetWorldSize(&w, &h) != 0) return 0.0;
  const double cw = surface_->ClientWidth() - 2 * kFitMargin;
  const double ch = surface_->ClientHeight() - 2 * kFitMargin;
  // Written as negated comparisons so that a value that is not a number is refused too. A world
  // with one side of zero passes and is scaled by its other side.
  if (!(cw > 0) || !(ch > 0) || !(w > 0 || h > 0)) return 0.0;
  const double sx = w > 0 ? cw / w : ch / h;
  const double sy = h > 0 ? ch / h : sx;
  return std::min(sx, sy);
}

void TViewNavigator::Finish() {
  Call(hooks_.Invalidate);
  if (hooks_.InvalidateCommands) hooks_.InvalidateCommands(false);
  Call(hooks_.AfterZoomOrScaleUpdate);
}

bool TViewNavigator::SetZoomScale(bool pushHistory, double scale, const Kartex::T_POINT2D* centre) {
  if (!zoomer_ || !surface_) return false;
  // The scale is tested before anything changes, so a refusal leaves history, scale and scroll
  // bars alone.
  if (zoomer_->TestScale(0, scale) != 0) return false;
  // Must come before SetScale, because the entry takes the scale and positions still in force.
  if (pushHistory) PushViewHistory(-1, -1, 0.0);
  zoomer_->SetScale(0, scale);
  double w = 0, h = 0;
  zoomer_->GetWorldSizeOnDevice(&w, &h);
  Call(hooks_.Invalidate);
  if (!centre) {
    surface_->SetScrollRanges(kNeutralRange, kNeutralRange);
    const int cw = surface_->ClientWidth(), ch = surface_->ClientHeight();
    surface_->SetScrollRanges(Trunc(w) + kScrollRangeExtra, Trunc(h) + kScrollRangeExtra);
    // 20 + 2048 is kImageContentMargin. With w = 1000 and cw = 800 the position is 2168; the
    // view's middle is then 2568, which is the margin plus half the image.
    surface_->SetScrollPos(Trunc((w - cw) * 0.5 + 20 + 2048), Trunc((h - ch) * 0.5 + 20 + 2048));
  } else {
    // y of the drawing points up; the device rows go down.
    surface_->SetScrollRanges(0, 0);
    const int cw = surface_->ClientWidth(), ch = surface_->ClientHeight();
    // Scale 2, centre x 300 and a client width of 800 give 600 - 400 = 200, and a scroll position
    // of 2268 once the margin is added.
    const int px = Trunc(scale * centre->x - cw * 0.5);
    const int py = Trunc((h - scale * centre->y) - ch * 0.5);
    surface_->SetScrollRanges(Trunc(w) + kScrollRangeExtra, Trunc(h) + kScrollRangeExtra);
    surface_->SetScrollPos(px + kImageContentMargin, py + kImageContentMargin);
  }
  Call(hooks_.ReloadDrawing);
  Finish();
  return true;
}

void TViewNavigator::PushViewHistory(int horizontal, int vertical, double scale) {
  // A scale of 0 and negative positions stand for the current values.
  if (scale == 0.0) scale = Scale();
  if (horizontal < 0) horizontal = surface_ ? surface_->HorzPos() : 0;
  if (vertical < 0) vertical = surface_ ? surface_->VertPos() : 0;
  if (historyCount_ == kViewHistorySize) {
    // A full history drops its oldest entry by moving the others down one place, so the newest
    // stays last.
    std::move(history_.begin() + 1, history_.end(), history_.begin());
    --historyCount_;
  }
  history_[historyCount_++] = {scale, horizontal, vertical};
}

bool TViewNavigator::ZoomInStep(const Kartex::T_POINT2D* centre) {
  // A step in and a step out do not cancel: 1.2 * 0.8 leaves 0.96 of the scale.
  return SetZoomScale(true, Scale() * kZoomInFactor, centre);
}

bool TViewNavigator::ZoomOutStep(const Kartex::T_POINT2D* centre) {
  return SetZoomScale(true, Scale() * kZoomOutFactor, centre);
}

bool TViewNavigator::ZoomToFit() {
  if (!zoomer_ || !surface_) return false;
  PushViewHistory(-1, -1, 0.0);
  surface_->SetScrollRanges(kNeutralRange, kNeutralRange);
  const int cw = surface_->ClientWidth(), ch = surface_->ClientHeight();
  if (zoomer_->FitWorldToDevice(cw - 2 * kFitMargin, ch - 2 * kFitMargin) != 0) {
    // Takes off the entry pushed above and returns to that view, so a failed fit leaves no extra
    // entry.
    RestorePrevView();
    return false;
  }
  double w = 0, h = 0;
  zoomer_->GetWorldSizeOnDevice(&w, &h);
  const int hr = Trunc(w + 2 * kFitMargin + kNeutralRange);
  const int vr = Trunc(h + 2 * kFitMargin + kNeutralRange);
  surface_->SetScrollRanges(hr, vr);
  // An image fitted to 760 in a client width of 800 gives a range of 4896 and a position of 2048.
  // The image starts at 2068, so 20 remain to its left.
  surface_->SetScrollPos((hr - cw) / 2, (vr - ch) / 2);
  Call(hooks_.ReloadDrawing);
  Finish();
  return true;
}

bool TViewNavigator::ZoomToRect(const Kartex::T_POINT2D& a, const Kartex::T_POINT2D& b) {
  if (!zoomer_ || !surface_) return false;
  Pixara::IGfxZoomer* raw = nullptr;
  if (Pixara::AllocPixaraZoomer(&raw) != 0 || !raw) return false;
  auto temp = Fondix::StdRef<Pixara::IGfxZoomer>::Adopt(raw);
  // A temporary zoomer works out the rectangle's scale, leaving the real one untouched until
  // SetZoomScale. The absolute differences let a and b be any two opposite corners.
  temp->SetWorldSize(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
  temp->SetDeviceLimit(kDeviceLimit, kDeviceLimit);
  const int oldH = surface_->HorzRange(), oldV = surface_->VertRange();
  surface_->SetScrollRanges(kNeutralRange, kNeutralRange);
  const int cw = surface_->ClientWidth(), ch = surface_->ClientHeight();
  double s = 0;
  if (temp->FitWorldToDevice(cw - 2 * kFitMargin, ch - 2 * kFitMargin) != 0 ||
      temp->GetScale(&s) != 0) {
    surface_->SetScrollRanges(oldH, oldV);
    return false;
  }
  const Kartex::T_POINT2D centre{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
  if (!SetZoomScale(true, s, &centre)) {
    surface_->SetScrollRanges(oldH, oldV);
    return false;
  }
  return true;
}

bool TViewNavigator::RestorePrevView() {
  if (historyCount_ == 0) return false;
  const ViewHistoryEntry e = history_[--historyCount_];
  // Nothing is pushed here, or going back would save the view being left. The null centre scrolls
  // to the middle, so the saved positions have to be set afterwards.
  SetZoomScale(false, e.Scale, nullptr);
  surface_->SetScrollPos(e.Horizontal, e.Vertical);
  if (hooks_.InvalidateCommands) hooks_.InvalidateCommands(true);
  Call(hooks_.Invalidate);
  return true;
}

}  // namespace velumo
