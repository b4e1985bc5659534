/*
 * Turns a definition into drawing operations that the caller pulls one by one. Both renderers need
 * Init or InitEx first, then Start, then GetNextDrawOp until it reports the end. The line-style
 * renderer works out each segment on demand, while the point-symbol renderer fills a table in
 * Start and afterwards only reads it out. Each holds its own copy of the definition.
 */
#include "dravio/render/symbol_renderers.h"

#include <algorithm>
#include <cmath>

namespace Dravio {

namespace {

constexpr double kEmptyRange = 0.00001;

// The definition and its flag are set only after the look-up succeeds, so a failed Init leaves the
// earlier definition in use.
template <class Def, class Mgr>
int InitFrom(Mgr* mgr, unsigned short id, Def& def, bool& has) {
  if (!mgr) return 10;
  const Def* found = mgr->GetDefByID(id);
  if (!found) return 2;
  def = *found;
  has = true;
  return 0;
}

}  // namespace

int CCADLnStyleRenderer::Init(CCADLnStyleMgr* mgr, unsigned short id) {
  return InitFrom(mgr, id, def_, hasDef_);
}

int CCADLnStyleRenderer::InitEx(const CADLnStyleDef* def) {
  if (!def) return 10;
  def_ = *def;
  hasDef_ = true;
  return 0;
}

int CCADLnStyleRenderer::ComputeSymbolLength(double scale, double* length) const {
  if (!length) return 10;
  // InitEx copies a definition unchecked, so the count is capped here to stay inside steps.
  const unsigned n = std::min<unsigned>(def_.stepCount, CAD_SYMBOL_MAX_STEPS);
  if (def_.size == 0 || n == 0) {
    *length = 0.0;
    return 0;
  }
  // The pattern is as long as its size or its furthest step, whichever is greater. With size 1000,
  // scale 1.5 and a furthest x of 1200, the length is 1200 * 1.5 * 2 = 3600.
  double m = 0.0;
  for (unsigned i = 0; i < n; ++i) m = std::max(m, static_cast<double>(def_.steps[i].x));
  m = std::max(m, static_cast<double>(def_.size));
  *length = m * (scale * 1000.0 / def_.size) * 2.0;
  return 0;
}

int CCADLnStyleRenderer::Start(double scale, const Kartex::T_POINT2D* direction, double from,
                               double to) {
  if (!hasDef_) return 2;
  if (!direction) return 10;
  if (scale == 0.0) scale = 1.0;
  cos_ = direction->x;
  sin_ = direction->y;
  from_ = from;
  to_ = to;
  // Length of one pattern unit: size 500 at scale 1 gives 1000 / 500 * 2 = 4. A size of 0 takes
  // the other branch to avoid dividing by it.
  unit_ = def_.size ? scale * 1000.0 / def_.size * 2.0 : scale * 2.0;
  step_ = 1;
  return ComputeSymbolLength(scale, &length_);
}

int CCADLnStyleRenderer::GetNextDrawOp(CADLnStyleDrawOp* op) {
  if (!op) return 10;
  op->kind = CAD_DRAWOP_END;
  const unsigned count = std::min<unsigned>(def_.stepCount, CAD_SYMBOL_MAX_STEPS);
  if (step_ >= count || to_ <= from_ + kEmptyRange) {
    op->v[0] = static_cast<float>(from_ + length_);
    return 1;
  }
  const double span = to_ - from_;
  for (; step_ < count; ++step_) {
    const CADSymbolStep& s0 = def_.steps[step_ - 1];
    const CADSymbolStep& s1 = def_.steps[step_];
    double x0 = s0.x * unit_, y0 = s0.y * unit_;
    double x1 = s1.x * unit_, y1 = s1.y * unit_;
    if (x0 >= span && x1 >= span) continue;
    auto outside = [&](double x) { return x < from_ || x > span; };
    // Only segments with equal y are cut, because moving x alone on a slanted one would change its
    // slope.
    if (y0 == y1 && (outside(x0) || outside(x1))) {
      x0 = std::clamp(x0, std::min(from_, span), std::max(from_, span));
      x1 = std::clamp(x1, std::min(from_, span), std::max(from_, span));
    }
    // The flag of the end step decides whether the stroke is drawn; pen-up steps only move on. The
    // flag of the first step is therefore not used.
    if (s1.flags & CAD_STEP_PEN_DOWN) {
      op->kind = CAD_DRAWOP_LINE_SEGMENT;
      // Rotates the pattern into the line's direction: with cosine 0 and sine 1, the point (10, 0)
      // becomes (0, 10).
      op->v[0] = static_cast<float>(x0 * cos_ - y0 * sin_);
      op->v[1] = static_cast<float>(y0 * cos_ + x0 * sin_);
      op->v[2] = static_cast<float>(x1 * cos_ - y1 * sin_);
      op->v[3] = static_cast<float>(y1 * cos_ + x1 * sin_);
      // The return bypasses the loop's own increment, so without this the same segment would come
      // again.
      ++step_;
      return CAD_DRAWOP_MORE;
    }
  }
  op->v[0] = static_cast<float>(std::min(from_ + length_, to_));
  return 1;
}

int CCADPtSymbolRenderer::Init(CCADPtSymbolMgr* mgr, unsigned short id) {
  return InitFrom(mgr, id, def_, hasDef_);
}

int CCADPtSymbolRenderer::InitEx(const CADPtSymbolDef* def) {
  if (!def) return 10;
  def_ = *def;
  hasDef_ = true;
  return 0;
}

void CCADPtSymbolRenderer::Add(uint16_t kind, float a, float b, float c, float d) {
  // kMaxOps is 13 shape operations plus 20 steps, so a symbol with every shape and step still
  // fits.
  if (count_ < ops_.size()) ops_[count_++] = CADPtSymbolDrawOp{kind, {a, b, c, d}};
}

int CCADPtSymbolRenderer::Start(double scale) {
  if (!hasDef_) return 2;
  if (scale == 0.0) scale = 1.0;
  const float r = static_cast<float>(scale);
  // Half the width of the base shapes, rounded to whole units. Scale 0.02 gives 10, so they reach
  // from -10 to 10, and the circle's radius becomes 10 | 1 = 11.
  const float h = std::floor(500.0f * r + 0.5f);
  const float d = h, e = -d;
  count_ = next_ = 0;
  const uint8_t shapes = def_.baseShapes;
  if (shapes & CAD_PTSYM_DOT) Add(CAD_DRAWOP_POINT, 0, 0);
  if (shapes & CAD_PTSYM_PLUS) {
    Add(CAD_DRAWOP_LINE, e, 0, d, 0);
    Add(CAD_DRAWOP_LINE, 0, e, 0, d);
  }
  if (shapes & CAD_PTSYM_CROSS) {
    Add(CAD_DRAWOP_LINE, e, d, d, e);
    Add(CAD_DRAWOP_LINE, d, d, e, e);
  }
  if (shapes & CAD_PTSYM_SQUARE) {
    Add(CAD_DRAWOP_LINE, e, d, d, d);
    Add(CAD_DRAWOP_LINE, d, d, d, e);
    Add(CAD_DRAWOP_LINE, d, e, e, e);
    Add(CAD_DRAWOP_LINE, e, e, e, d);
  }
  if (shapes & CAD_PTSYM_CIRCLE) {
    // An odd radius keeps the circle centred on the device pixel.
    const float radius = static_cast<float>(static_cast<long long>(h) | 1);
    Add(CAD_DRAWOP_CIRCLE, 0, 0, radius);
  }
  if (shapes & CAD_PTSYM_TRIANGLE) {
    // The apex is at negative y, which is the top because y grows downwards.
    Add(CAD_DRAWOP_LINE, 0, e, d, d);
    Add(CAD_DRAWOP_LINE, d, d, e, d);
    Add(CAD_DRAWOP_LINE, e, d, 0, e);
  }
  // The pen starts at the symbol's position, so a first step with the pen down draws a line from
  // there, unlike in line styles.
  float px = 0.0f, py = 0.0f;
  const unsigned n = std::min<unsigned>(def_.stepCount, CAD_SYMBOL_MAX_STEPS);
  for (unsigned i = 0; i < n; ++i) {
    const CADSymbolStep& s = def_.steps[i];
    const float x = s.x > 0 ? std::ceil(r * s.x + 0.5f) : std::ceil(r * s.x - 0.5f);
    const float y = s.y > 0 ? std::ceil(-r * s.y - 0.5f) : std::ceil(-r * s.y + 0.5f);
    if (s.flags & CAD_STEP_PEN_DOWN) Add(CAD_DRAWOP_LINE, px, py, x, y);
    px = x;
    py = y;
  }
  return 0;
}

int CCADPtSymbolRenderer::GetNextDrawOp(CADPtSymbolDrawOp* op) {
  if (!op) return 10;
  if (next_ < count_) {
    *op = ops_[next_++];
    return 0;
  }
  // Lets the caller draw the same symbol again without another Start.
  next_ = 0;
  op->kind = CAD_DRAWOP_END;
  return 1;
}

}  // namespace Dravio
