/*
 * Collects at most one snap point per entity in the caller's result buffer, then orders the points
 * and may put a direction-locked one in front. A request must pass Check before construction,
 * which empties the buffer; Offer then appends a winner per entity while Full is false, and Finish
 * runs once at the end. Before ranks both the modes within an entity and the entities against each
 * other. Finish sorts first because AddOrtho aligns its point with the leading result.
 */
#include "dravio/render/snap_search.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "dravio/model/entity.h"
#include "platform/kartex/line2d.h"

namespace Dravio {

namespace {

constexpr double kPi = std::numbers::pi;
// Results nearer to each other than this share of the aperture are a tie,
// which the modes' priority decides (2 pixels of a 32-pixel aperture).
constexpr double kTieShare = 1.0 / 16;

// Direction from a to b in degrees, 0 to 360.
double DirectionDeg(const T_POINT2D& a, const T_POINT2D& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  // Coincident points give 90; straight down gives -90, which the loop turns into 270.
  double deg = dx == 0.0 ? (dy < 0.0 ? -90.0 : 90.0) : std::atan2(dy, dx) * 180.0 / kPi;
  while (deg < 0.0) deg += 360.0;
  return deg;
}

}  // namespace

int CSnapSearch::Check(const CADFindSnapParms* p) {
  if (!p || p->Size != sizeof(CADFindSnapParms) || !p->KnownElems || !p->EnableParms ||
      !p->Results || p->Results->Capacity == 0)
    return 10;
  if (p->EnableParms->Count && !p->EnableParms->Entries) return 10;
  if (p->KnownElems->Count && !p->KnownElems->Elements) return 10;
  return 0;
}

// Tolerance is a squared distance, so its root is the aperture: 1024 gives 32 and a tie width of
// 2. The request is kept by reference and must outlive the search.
CSnapSearch::CSnapSearch(ICADEntitySnapper* snapper, const CADFindSnapParms& p)
    : snapper_(snapper),
      p_(p),
      results_(p.Results),
      limit_(std::min(p.MaxResults, p.Results->Capacity)),
      tie_(std::sqrt(std::max(p.EnableParms->Tolerance, 0.0)) * kTieShare) {
  results_->Count = 0;
}

int32_t CSnapSearch::Priority(const CADSnapResult& r) const {
  const CADSnapEnableParms& en = *p_.EnableParms;
  return r.ModeIndex < en.Count ? en.Entries[r.ModeIndex].Priority : 0;
}

bool CSnapSearch::Before(const CADSnapResult& a, const CADSnapResult& b) const {
  const double da = std::sqrt(a.Dist2), db = std::sqrt(b.Dist2);
  if (std::fabs(da - db) >= tie_) return da < db;
  return Priority(a) > Priority(b);
}

int CSnapSearch::Offer(CADEntityDataHdr* record, ICADEntity* entity) {
  if (Full()) return 0;
  const CADSnapEnableParms& en = *p_.EnableParms;
  // The slot lies beyond the counted results until Count grows below, so an error return leaves
  // the list as it was.
  CADSnapResult* slot = &results_->Results[results_->Count];
  bool found = false;
  for (uint32_t i = 0; i < en.Count; ++i) {
    CADSnapResult candidate{};
    CADSnapParms sp{record, i, p_.EnableParms, p_.KnownElems, &candidate};
    const int rc = snapper_->SnapEntity(&sp);
    if (rc == 1) continue;
    if (rc != 0) return rc;
    if (candidate.Code == 0) continue;
    candidate.ModeIndex = i;
    if (found && !Before(candidate, *slot)) continue;
    *slot = candidate;
    found = true;
  }
  if (!found) return 0;
  CADEntityRuntimeID_Dummy* id = nullptr;
  entity->GetID(&id);
  slot->EntityID = id;
  ++results_->Count;
  return 0;
}

// Ties do not chain: with a tie width of 2, distances 0 and 1.5 tie, 1.5 and 3 tie, yet 0 beats 3.
// Before is therefore no strict weak ordering, which std::sort would require.
void CSnapSearch::Sort() {
  CADSnapResult* r = results_->Results;
  for (uint32_t j = 0; j < results_->Count; ++j)
    for (uint32_t k = j + 1; k < results_->Count; ++k)
      if (Before(r[k], r[j])) std::swap(r[j], r[k]);
}

void CSnapSearch::AddOrtho() {
  if (results_->Count >= limit_) return;
  struct Step {
    uint32_t code;
    double step, offset;
  };
  // The first enabled entry wins, so the 5 degree step takes precedence over the coarser ones.
  static constexpr Step kSteps[] = {{CAD_SNAP_ORTHO_5, 5.0, 0.0},
                                    {CAD_SNAP_ORTHO_45, 45.0, 0.0},
                                    {CAD_SNAP_ORTHO_90, 90.0, 0.0},
                                    {CAD_SNAP_ORTHO_H, 180.0, 0.0},
                                    {CAD_SNAP_ORTHO_V, 180.0, 90.0}};
  const Step* step = nullptr;
  for (const Step& s : kSteps) {
    if (snapper_->CheckSnapEnabled(s.code, p_.EnableParms, nullptr) == 0) {
      step = &s;
      break;
    }
  }
  if (!step) return;
  const CADSnapKnownElement* el = nullptr;
  uint32_t at = 0;
  const bool line = snapper_->GetKElent(p_.KnownElems, CAD_SNAP_KE_REFLINE, &el, &at) == 0;
  if (!line && snapper_->GetKElent(p_.KnownElems, CAD_SNAP_KE_REFPOINT, &el, &at) != 0) return;

  CADSnapResult* r = results_->Results;
  const uint32_t n = results_->Count;
  // After the shift below, the best entity result sits at r[1].
  const bool follow = n > 0;
  // n is below the limit, so the shifted results still fit.
  std::move_backward(r, r + n, r + n + 1);

  const T_POINT2D& cursor = p_.KnownElems->Cursor;
  const double base = line ? DirectionDeg(el->P1, el->P2) : 0.0;
  // With base 350, cursor direction 10 and step 45, q is about -7.56 and whole becomes -8, so the
  // direction is 350 - 360 = -10 degrees.
  const double q = (DirectionDeg(el->P1, cursor) - base) / step->step;
  // Nearest step, also when the cursor lies below the reference direction.
  const double whole = std::floor(q + 0.5);
  const double snapped = (step->offset + base + whole * step->step) * kPi / 180.0;
  const double dist = std::hypot(cursor.x - el->P1.x, cursor.y - el->P1.y);
  const T_POINT2D candidate{el->P1.x + dist * std::cos(snapped),
                            el->P1.y + dist * std::sin(snapped)};
  // The candidate stands when no line can be formed or the projection fails; otherwise the point
  // is the foot of the best entity result, or of the cursor, on the snapped direction.
  T_POINT2D point = candidate;
  Kartex::T_LINE2D dir;
  if (dir.From2P(el->P1, candidate)) {
    T_POINT2D foot = follow ? r[1].Point : cursor;
    if (dir.ProjectPoint(&foot, 3)) point = foot;
  }
  const double baseRad = base * kPi / 180.0;
  double rel = snapped - baseRad;
  while (rel > kPi) rel -= 2 * kPi;
  while (rel < -kPi) rel += 2 * kPi;

  CADSnapResult o{};
  o.Code = step->code;
  o.Point = point;
  o.KnownIndex = at;
  o.Info = follow ? 1 : -1;
  // Z of the best entity result, if any.
  if (follow) {
    o.Z = r[1].Z;
    o.ZElevation = r[1].ZElevation;
  }
  o.Ortho.BaseAngle = baseRad;
  o.Ortho.SnapAngle = rel;
  o.Ortho.RefDistance = dist;
  o.Ortho.RefPoint = el->P1;
  r[0] = o;
  results_->Count = n + 1;
}

void CSnapSearch::Finish() {
  Sort();
  AddOrtho();
}

}  // namespace Dravio
