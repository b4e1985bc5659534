#include "platform/trattex/hatch_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/trattex/hatch_registry.h"
#include "platform/trattex/thread_scratch.h"

namespace Trattex {
namespace {

// Scan lines of a solid fill, at most: denser requests are thinned.
constexpr double kMaxSolidLines = 20000;

bool Finite(double v) {
  return std::isfinite(v);
}

void Widen(HatchBoundary& b, double x0, double y0, double x1, double y1, bool& first) {
  if (first) {
    b.minX = x0, b.minY = y0, b.maxX = x1, b.maxY = y1;
    first = false;
    return;
  }
  b.minX = std::min(b.minX, x0), b.minY = std::min(b.minY, y0);
  b.maxX = std::max(b.maxX, x1), b.maxY = std::max(b.maxY, y1);
}

class StrokeSink {
 public:
  explicit StrokeSink(const HatchFigureParms& p) : p_(p) {
    rec_.User = reinterpret_cast<std::uintptr_t>(p.DrawUser);
  }
  bool Full() const { return error_ != 0 || count_ >= kMaxHatchFigureStrokes; }
  int Error() const { return error_; }
  void Emit(double x1, double y1, double x2, double y2, bool dot) {
    if (Full()) return;
    rec_.X1 = x1, rec_.Y1 = y1, rec_.X2 = x2, rec_.Y2 = y2;
    rec_.Flags = dot ? kHatchFigFlagPoint : 0;
    ++count_;
    error_ = p_.Draw(&rec_);
  }

 private:
  const HatchFigureParms& p_;
  HatchFigDrawProcParms rec_;
  std::size_t count_ = 0;
  int error_ = 0;
};

// Parameters along the line (px, py) + t (ux, uy) where it crosses the
// boundary, sorted: consecutive pairs bound the inside.
void Crossings(const HatchBoundary& b, double px, double py, double ux, double uy,
               std::vector<double>& ts) {
  ts.clear();
  const double nx = -uy, ny = ux;
  for (const auto& s : b.segments) {
    const double sa = (s.x1 - px) * nx + (s.y1 - py) * ny;
    const double sb = (s.x2 - px) * nx + (s.y2 - py) * ny;
    // Half-open on the side test so a line through a corner counts it once.
    if ((sa > 0) == (sb > 0)) continue;
    const double w = sa / (sa - sb);
    const double x = s.x1 + w * (s.x2 - s.x1), y = s.y1 + w * (s.y2 - s.y1);
    const double t = (x - px) * ux + (y - py) * uy;
    // Overflow far from the figure gives no crossing, not a NaN to sort.
    if (std::isfinite(t)) ts.push_back(t);
  }
  for (const auto& c : b.circles) {
    const double d = (c.cx - px) * nx + (c.cy - py) * ny;
    if (!(std::abs(d) < c.r)) continue;
    const double h = std::sqrt(c.r * c.r - d * d);
    const double tc = (c.cx - px) * ux + (c.cy - py) * uy;
    if (!std::isfinite(tc - h) || !std::isfinite(tc + h)) continue;
    ts.push_back(tc - h);
    ts.push_back(tc + h);
  }
  std::sort(ts.begin(), ts.end());
}

double DashPeriod(const HatchLineFamily& f) {
  double period = 0;
  for (double d : f.dashes) period += std::abs(d);
  return period;
}

// The interval from t0 to t1 along the line through (bx, by); the line's
// dash sequence stands at shift + t there.
void DashInterval(const HatchLineFamily& f, double bx, double by, double t0, double t1,
                  double shift, StrokeSink& sink) {
  const double period = DashPeriod(f);
  const double len = t1 - t0;
  // Positions count from the interval's start.
  auto at = [&](double s, double& x, double& y) {
    x = bx + (t0 + s) * f.ux;
    y = by + (t0 + s) * f.uy;
  };
  double x1, y1, x2, y2;
  if (!(period > 0)) {
    at(0, x1, y1), at(len, x2, y2);
    sink.Emit(x1, y1, x2, y2, false);
    return;
  }
  // Tiny periods over a long run would loop without drawing anything.
  if (!HatchDashesFit(f, len)) return;
  // Where the dash sequence stands at the interval's start.
  double phase = std::fmod(std::fmod(shift, period) + t0, period);
  if (phase < 0) phase += period;
  const auto periods = static_cast<std::size_t>(std::ceil((len + phase) / period));
  for (std::size_t n = 0; n <= periods && !sink.Full(); ++n) {
    double pos = double(n) * period - phase;
    for (double d : f.dashes) {
      const double end = pos + std::abs(d);
      if (d == 0) {
        if (pos >= 0 && pos <= len) {
          at(pos, x1, y1);
          sink.Emit(x1, y1, x1, y1, true);
        }
      } else if (d > 0) {
        const double a = std::max(pos, 0.0), z = std::min(end, len);
        if (a < z) {
          at(a, x1, y1), at(z, x2, y2);
          sink.Emit(x1, y1, x2, y2, false);
        }
      }
      pos = end;
    }
  }
}

// `ts` is room for a line's crossings.
void DrawFamily(const HatchLineFamily& f, const HatchBoundary& b, StrokeSink& sink,
                std::vector<double>& ts) {
  const auto [lo, hi] = HatchFamilyLinesOver(f, b.minX, b.minY, b.maxX, b.maxY);
  if (!(lo <= hi) || !(hi - lo < kMaxHatchFamilyLines)) return;
  // An integer count: past 2^53 adding 1 to a double k no longer moves it.
  const auto lines = static_cast<std::int64_t>(hi - lo);
  const double cx = (b.minX + b.maxX) / 2, cy = (b.minY + b.maxY) / 2;
  for (std::int64_t n = 0; n <= lines && !sink.Full(); ++n) {
    const double k = lo + double(n);
    const double px = f.ox + k * f.stepX, py = f.oy + k * f.stepY;
    // Crossings are taken from the point of the line nearest the figure's
    // centre: from an origin far away they would lose all precision.
    const double shift = (cx - px) * f.ux + (cy - py) * f.uy;
    const double bx = px + shift * f.ux, by = py + shift * f.uy;
    if (!std::isfinite(bx) || !std::isfinite(by)) continue;
    Crossings(b, bx, by, f.ux, f.uy, ts);
    for (std::size_t i = 0; i + 1 < ts.size() && !sink.Full(); i += 2)
      if (ts[i] < ts[i + 1]) DashInterval(f, bx, by, ts[i], ts[i + 1], shift, sink);
  }
}

double SegmentDistance(const HatchBoundary::Segment& s, double x, double y) {
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double len2 = dx * dx + dy * dy;
  double w = len2 > 0 ? ((x - s.x1) * dx + (y - s.y1) * dy) / len2 : 0;
  w = std::clamp(w, 0.0, 1.0);
  return std::hypot(x - (s.x1 + w * dx), y - (s.y1 + w * dy));
}

}  // namespace

int ReadHatchBoundary(const HatchFigureParms& p, HatchBoundary& out) {
  // The vectors keep their room for the next figure.
  out.segments.clear();
  out.circles.clear();
  out.minX = out.minY = out.maxX = out.maxY = 0;
  if (p.Size != sizeof(HatchFigureParms) || !p.GetPt) return 10;
  if (p.VertexCount > kMaxHatchFigureVertices) return 10;
  bool first = true;
  // A path read point by point: runs of corners closed into polygons, a
  // circle's centre and the rim point after it, whatever its kind.
  std::uint32_t pathIndex = 0;
  HatchFigurePt runFirst{}, runLast{}, centre{};
  std::size_t runLength = 0;
  bool centrePending = false;
  auto closeRun = [&]() {
    if (runLength > 1) out.segments.push_back({runLast.x, runLast.y, runFirst.x, runFirst.y});
    runLength = 0;
  };
  for (std::uint32_t i = 0; i < p.VertexCount; ++i) {
    HatchFigurePt v{};
    if (int rc = p.GetPt(i, &v, p.GetPtUser); rc != 0) return rc;
    if (!Finite(v.x) || !Finite(v.y)) return 10;
    if (i != 0 && v.PathIndex != pathIndex) {
      closeRun();
      centrePending = false;  // a centre without its rim
    }
    pathIndex = v.PathIndex;
    if (centrePending) {
      centrePending = false;
      const double r = std::hypot(v.x - centre.x, v.y - centre.y);
      if (r > 0) {
        out.circles.push_back({centre.x, centre.y, r});
        Widen(out, centre.x - r, centre.y - r, centre.x + r, centre.y + r, first);
      }
      continue;
    }
    if (v.Kind == 1) {
      closeRun();
      centre = v;
      centrePending = true;
      continue;
    }
    if (runLength == 0)
      runFirst = v;
    else
      out.segments.push_back({runLast.x, runLast.y, v.x, v.y});
    Widen(out, v.x, v.y, v.x, v.y, first);
    runLast = v;
    ++runLength;
  }
  closeRun();
  return 0;
}

bool IsInsideHatchBoundary(const HatchBoundary& b, double x, double y) {
  bool inside = false;
  for (const auto& s : b.segments) {
    if ((s.y1 > y) == (s.y2 > y)) continue;
    const double xc = s.x1 + (y - s.y1) / (s.y2 - s.y1) * (s.x2 - s.x1);
    if (xc > x) inside = !inside;
  }
  for (const auto& c : b.circles)
    if (std::hypot(x - c.cx, y - c.cy) < c.r) inside = !inside;
  return inside;
}

double DistanceToHatchBoundary(const HatchBoundary& b, double x, double y) {
  double best = HUGE_VAL;
  for (const auto& s : b.segments) best = std::min(best, SegmentDistance(s, x, y));
  for (const auto& c : b.circles)
    best = std::min(best, std::abs(std::hypot(x - c.cx, y - c.cy) - c.r));
  return best;
}

HatchFamilyLines HatchFamilyLinesOver(const HatchLineFamily& f, double minX, double minY,
                                      double maxX, double maxY) {
  const double nx = -f.uy, ny = f.ux;
  // Offset of line k from the origin, across the lines.
  const double across = f.stepX * nx + f.stepY * ny;
  if (!(std::abs(across) > 0)) return {};
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (double cx : {minX, maxX})
    for (double cy : {minY, maxY}) {
      const double k = ((cx - f.ox) * nx + (cy - f.oy) * ny) / across;
      lo = std::min(lo, k), hi = std::max(hi, k);
    }
  return {std::floor(lo), std::ceil(hi)};
}

bool HatchDashesFit(const HatchLineFamily& f, double length) {
  const double period = DashPeriod(f);
  return !(period > 0) || length / period <= double(kMaxHatchFigureStrokes);
}

bool IsHatchFamilyDrawnWhole(const HatchLineFamily& f, double minX, double minY, double maxX,
                             double maxY) {
  const auto [lo, hi] = HatchFamilyLinesOver(f, minX, minY, maxX, maxY);
  // Lines without a step across are never drawn.
  if (!(lo <= hi)) return true;
  if (!(hi - lo < kMaxHatchFamilyLines)) return false;
  return HatchDashesFit(f, std::abs((maxX - minX) * f.ux) + std::abs((maxY - minY) * f.uy));
}

HatchLineFamily PlaceHatchLine(const HatchPatternLine& l, double scale, double angle) {
  const double s = Finite(scale) && scale != 0 ? std::abs(scale) : 1.0;
  const double rot = Finite(angle) ? angle : 0.0;
  const double cr = std::cos(rot), sr = std::sin(rot);
  HatchLineFamily f{};
  f.angle = l.angle + rot * 180.0 / std::numbers::pi;
  const double a = l.angle * std::numbers::pi / 180.0 + rot;
  f.ux = std::cos(a), f.uy = std::sin(a);
  f.ox = (l.originX * cr - l.originY * sr) * s;
  f.oy = (l.originX * sr + l.originY * cr) * s;
  f.stepX = (l.deltaX * f.ux - l.deltaY * f.uy) * s;
  f.stepY = (l.deltaX * f.uy + l.deltaY * f.ux) * s;
  f.spacing = std::abs(l.deltaY) * s;
  f.dashes.reserve(l.dashes.size());
  for (double d : l.dashes) f.dashes.push_back(d * s);
  return f;
}

HatchLineFamily MapHatchLine(const HatchLineFamily& f, const HatchFrame& m) {
  HatchLineFamily out = f;
  const double ux = m.xx * f.ux + m.xy * f.uy, uy = m.yx * f.ux + m.yy * f.uy;
  // Lengths along the lines grow as the direction does.
  const double stretch = std::hypot(ux, uy);
  out.ux = ux / stretch, out.uy = uy / stretch;
  out.ox = m.xx * f.ox + m.xy * f.oy, out.oy = m.yx * f.ox + m.yy * f.oy;
  out.stepX = m.xx * f.stepX + m.xy * f.stepY, out.stepY = m.yx * f.stepX + m.yy * f.stepY;
  out.spacing = std::abs(out.stepX * -out.uy + out.stepY * out.ux);
  for (double& d : out.dashes) d *= stretch;
  out.angle = std::atan2(out.uy, out.ux) * 180.0 / std::numbers::pi;
  return out;
}

HatchFrame UnitAreaHatchFrame(const HatchFrame& m) {
  const double det = m.xx * m.yy - m.xy * m.yx;
  const double k = 1.0 / std::sqrt(std::abs(det));
  const HatchFrame out{m.xx * k, m.xy * k, m.yx * k, m.yy * k};
  if (!Finite(out.xx) || !Finite(out.xy) || !Finite(out.yx) || !Finite(out.yy)) return {};
  return out;
}

bool InvertHatchFrame(const HatchFrame& m, HatchFrame* out) {
  const double det = m.xx * m.yy - m.xy * m.yx;
  if (!Finite(det) || det == 0) return false;
  const HatchFrame inv{m.yy / det, -m.xy / det, -m.yx / det, m.xx / det};
  if (!Finite(inv.xx) || !Finite(inv.xy) || !Finite(inv.yx) || !Finite(inv.yy)) return false;
  *out = inv;
  return true;
}

HatchFrame ComposeHatchFrames(const HatchFrame& a, const HatchFrame& b) {
  return {a.xx * b.xx + a.xy * b.yx, a.xx * b.xy + a.xy * b.yy, a.yx * b.xx + a.yy * b.yx,
          a.yx * b.xy + a.yy * b.yy};
}

int GenerateHatchStrokes(const HatchPatternRecord& pattern, const HatchBoundary& b,
                         const HatchFigureParms& p) {
  if (!p.Draw) return 10;
  const HatchFrame& m = p.Frame;
  const double det = m.xx * m.yy - m.xy * m.yx;
  if (!Finite(det) || det == 0) return 10;
  if (b.Empty()) return 0;
  StrokeSink sink(p);
  // One room for the crossings of every line of every figure on the thread.
  ThreadScratch<std::vector<double>> scratch;
  std::vector<double>& ts = scratch.Get();
  const double pixel = std::min(std::abs(p.DeviceScaleX), std::abs(p.DeviceScaleY));
  // Lines too close to tell apart are filled as a solid is.
  if (pattern.IsSolid() || IsHatchPatternTooDense(pattern, p.Scale, p.Angle, m, pixel, pixel)) {
    double spacing = pixel > 0 && Finite(pixel) ? pixel : 1.0;
    spacing = std::max(spacing, (b.maxY - b.minY) / kMaxSolidLines);
    if (!(spacing > 0)) spacing = 1.0;
    DrawFamily({b.minX, b.minY + spacing / 2, 1, 0, 0, spacing, spacing, {}}, b, sink, ts);
    return sink.Error();
  }
  for (const HatchPatternLine& l : pattern.Lines) {
    HatchLineFamily f = PlaceHatchLine(l, p.Scale, p.Angle);
    if (!m.IsIdentity()) f = MapHatchLine(f, m);
    DrawFamily(f, b, sink, ts);
    if (sink.Full()) break;
  }
  return sink.Error();
}

double HatchFamilyInk(const HatchLineFamily& f, double pixel, double mark) {
  // Coinciding lines (no step across) draw one line, not an inked area.
  if (!(f.spacing > 0) || !(pixel > 0)) return 0;
  const double across = std::min(1.0, pixel / f.spacing);
  double period = 0, ink = 0;
  for (double d : f.dashes) {
    period += std::abs(d);
    if (d >= 0) ink += std::max(d, mark);
  }
  if (!(period > 0)) return across;  // drawn as one line
  return across * std::min(1.0, ink / period);
}

bool IsHatchPatternTooDense(const HatchPatternRecord& pattern, double scale, double angle,
                            const HatchFrame& frame, double pixel, double mark) {
  if (pattern.IsSolid() || !(pixel > 0) || !Finite(pixel)) return false;
  double bare = 1;  // the share no family inks
  for (const HatchPatternLine& l : pattern.Lines) {
    HatchLineFamily f = PlaceHatchLine(l, scale, angle);
    if (!frame.IsIdentity()) f = MapHatchLine(f, frame);
    const double ink = HatchFamilyInk(f, pixel, Finite(mark) ? mark : 0);
    if (ink * kMinHatchLinePixels > 1) return true;
    bare *= 1 - ink;
  }
  return 1 - bare >= kSolidHatchInk;
}

int HitTestHatchBoundary(const HatchFigureParms& p, double tolerance, double x, double y) {
  HatchBoundary b;
  if (int rc = ReadHatchBoundary(p, b); rc != 0) return rc;
  if (b.Empty() || !Finite(x) || !Finite(y)) return 1;
  if (IsInsideHatchBoundary(b, x, y)) return 0;
  return DistanceToHatchBoundary(b, x, y) <= std::abs(tolerance) ? 0 : 1;
}

}  // namespace Trattex
