/*
 * Keeps a point sequence in a vector behind the source and destination interfaces. A writer can
 * call BeginPoints and then AddPoint, or set the count first and fill the places with SetPoint; a
 * reader goes by count and index. Failures come back as codes: 2 for an index past the end, 10 for
 * a null pointer, 21 for an unknown flag in SetFlag, 30 when memory runs out.
 */
#include "platform/pixara/pt_vector.h"

#include <new>

namespace Pixara {

int CGfxPtVector3::CheckFlag(unsigned code) {
  // Answers 1 for an unknown code as well as for an open set.
  return code == kPtFlagClosed && closed_ ? 0 : 1;
}

int CGfxPtVector3::SetFlag(unsigned code, unsigned value) {
  if (code != kPtFlagClosed) return 21;
  closed_ = value != 0;
  return 0;
}

int CGfxPtVector3::GetFlags(unsigned* out) {
  if (out == nullptr) return 10;
  *out = closed_ ? 1 : 0;
  return 0;
}

int CGfxPtVector3::SetFlags(unsigned value) {
  closed_ = (value & 1) != 0;
  return 0;
}

int CGfxPtVector3::GetPtCount(unsigned* out) {
  if (out == nullptr) return 10;
  *out = static_cast<unsigned>(pts_.size());
  return 0;
}

int CGfxPtVector3::GetPoint(unsigned index, Kartex::T_POINT3D* out) {
  if (out == nullptr) return 10;
  if (index >= pts_.size()) return 2;
  *out = pts_[index];
  return 0;
}

// The pointer leads into the vector, so adding, deleting, resizing or clearing points can
// invalidate it.
int CGfxPtVector3::GetPointPtr(unsigned index, const Kartex::T_POINT3D** out) {
  if (out == nullptr) return 10;
  if (index >= pts_.size()) return 2;
  *out = &pts_[index];
  return 0;
}

int CGfxPtVector3::BeginPoints() {
  pts_.clear();
  return 0;
}

int CGfxPtVector3::SetPtCount(unsigned count) {
  try {
    pts_.resize(count, Kartex::T_POINT3D{0.0, 0.0, 0.0});
  } catch (const std::bad_alloc&) {
    return 30;
  }
  return 0;
}

int CGfxPtVector3::SetPoint(unsigned index, const Kartex::T_POINT3D* point) {
  if (point == nullptr) return 10;
  if (index >= pts_.size()) return 2;
  pts_[index] = *point;
  return 0;
}

int CGfxPtVector3::AddPoint(const Kartex::T_POINT3D* point) {
  if (point == nullptr) return 10;
  try {
    pts_.push_back(*point);
  } catch (const std::bad_alloc&) {
    return 30;
  }
  return 0;
}

// Later points move down by one, so their indices change.
int CGfxPtVector3::DeletePoint(unsigned index) {
  if (index >= pts_.size()) return 2;
  pts_.erase(pts_.begin() + index);
  return 0;
}

int CGfxPtVector3::ReservePoints(unsigned count) {
  try {
    // Raises only the capacity; SetPoint still answers 2 for places not yet counted.
    pts_.reserve(count);
  } catch (const std::bad_alloc&) {
    return 30;
  }
  return 0;
}

}  // namespace Pixara
