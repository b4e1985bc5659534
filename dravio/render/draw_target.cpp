/*
 * Keeps the view state of a draw target and converts points through it. A point goes from space
 * through the roto-translation to drawing, then through the zoomer, the device y mapping and the
 * scroll to device; the way back undoes these steps in reverse order. A mapping that is not set
 * counts as identity. The clip helpers work on device points, so they belong after the conversion.
 */
#include "dravio/render/draw_target.h"

#include <algorithm>

#include "platform/kartex/clipper2d.h"

namespace Dravio {

namespace {

template <class T>
void Hold(T*& held, T* value) {
  // The new object is referenced before the old one is released: setting the object already held
  // could otherwise destroy it in between.
  if (value) value->AddRef();
  if (held) held->Release();
  held = value;
}

template <class T>
int Give(T* held, T** out) {
  if (!out) return 10;
  *out = held;
  // The caller receives a reference of its own to release. With nothing held, the answer is still
  // 0 and the pointer is null, so callers must test the pointer too.
  if (held) held->AddRef();
  return 0;
}

}  // namespace

ICADDrawTargetImp::ICADDrawTargetImp() = default;

ICADDrawTargetImp::~ICADDrawTargetImp() {
  // Setting null drops the held reference. The type is spelled out because it cannot be deduced
  // from nullptr.
  Hold<Pixara::IGfxZoomer>(zoomer_, nullptr);
  Hold<Pixara::IGfxRotoTrans>(rotoTrans_, nullptr);
}

int ICADDrawTargetImp::GetOption(unsigned id, int* value) {
  if (!value) return 10;
  switch (id) {
    case 0:
      *value = option0_;
      return 0;
    case 1:
      *value = clipping_ ? 1 : 0;
      return 0;
    default:
      *value = 0;
      return 10;
  }
}

int ICADDrawTargetImp::SetOption(unsigned id, int value) {
  switch (id) {
    case 0:
      // A refused value leaves the earlier setting in place.
      if (value < 0 || value > 2) return 10;
      option0_ = value;
      return 0;
    case 1:
      clipping_ = value != 0;
      return 0;
    default:
      return 10;
  }
}

int ICADDrawTargetImp::GetRotoTrans(Pixara::IGfxRotoTrans** out) {
  return Give(rotoTrans_, out);
}
int ICADDrawTargetImp::SetRotoTrans(Pixara::IGfxRotoTrans* rt) {
  Hold(rotoTrans_, rt);
  return 0;
}
int ICADDrawTargetImp::GetZoomer(Pixara::IGfxZoomer** out) {
  return Give(zoomer_, out);
}
int ICADDrawTargetImp::SetZoomer(Pixara::IGfxZoomer* zoomer) {
  Hold(zoomer_, zoomer);
  return 0;
}

int ICADDrawTargetImp::GetScrollDeltas(T_POINT2D* out) {
  if (!out) return 10;
  *out = scroll_;
  return 0;
}
int ICADDrawTargetImp::SetScroolDeltas(const T_POINT2D* deltas) {
  if (!deltas) return 10;
  scroll_ = *deltas;
  return 0;
}

int ICADDrawTargetImp::CvtSpace2Drawing(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  if (rotoTrans_) return rotoTrans_->MapSpaceToDrawing(in, out);
  *out = *in;
  return 0;
}

int ICADDrawTargetImp::CvtDrawing2Space(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  if (rotoTrans_) return rotoTrans_->MapDrawingToSpace(in, out);
  *out = *in;
  return 0;
}

int ICADDrawTargetImp::CvtDrawing2Device(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  int rc = 0;
  if (zoomer_) {
    // Works on a copy, so in and out may be the same point.
    T_POINT2D p = *in;
    rc = zoomer_->WorldToDevice(&p, out);
    if (rc == 0) out->y = zoomer_->MapDeviceY(out->y);
  } else {
    *out = *in;
  }
  // The scroll is added only after a successful conversion. Without a zoomer, a scroll of (10,0)
  // takes (5,5) to (15,5).
  if (rc == 0) {
    out->x += scroll_.x;
    out->y += scroll_.y;
  }
  return rc;
}

int ICADDrawTargetImp::CvtDevice2Drawing(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  // The scroll was added last on the way out, so it comes off first here: (15,5) less (10,0) is
  // (5,5) again.
  T_POINT2D p{in->x - scroll_.x, in->y - scroll_.y};
  if (!zoomer_) {
    *out = p;
    return 0;
  }
  p.y = zoomer_->MapDeviceY(p.y);
  return zoomer_->DeviceToWorld(&p, out);
}

int ICADDrawTargetImp::CvtSpace2Device(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  T_POINT2D d;
  int rc = CvtSpace2Drawing(in, &d);
  // A failure of the first step is returned as it is, and out is then not written.
  return rc != 0 ? rc : CvtDrawing2Device(&d, out);
}

int ICADDrawTargetImp::CvtDevice2Space(const T_POINT2D* in, T_POINT2D* out) {
  if (!in || !out) return 10;
  T_POINT2D d;
  int rc = CvtDevice2Drawing(in, &d);
  return rc != 0 ? rc : CvtDrawing2Space(&d, out);
}

int ICADDrawTargetImp::GetDevClipRect(T_RECT2D* out) {
  if (!out) return 10;
  *out = clip_;
  return 0;
}
int ICADDrawTargetImp::SetDevClipRect(const T_RECT2D* rect) {
  if (!rect) return 10;
  clip_ = *rect;
  return 0;
}

int ICADDrawTargetImp::DevClipPoint(const T_POINT2D* p) const {
  // With clipping off even a null point answers 1; the null test counts only while clipping is on.
  if (!clipping_) return 1;
  if (!p) return 0;
  // The rectangle's sides may come in either order, as min and max sort them.
  bool in = p->x >= std::min(clip_.left, clip_.right) &&
            p->x <= std::max(clip_.left, clip_.right) &&
            p->y >= std::min(clip_.top, clip_.bottom) && p->y <= std::max(clip_.top, clip_.bottom);
  return in ? 1 : 0;
}

int ICADDrawTargetImp::DevClipLine(const T_POINT2D* a, const T_POINT2D* b, T_POINT2D* ca,
                                   T_POINT2D* cb) const {
  if (!a || !b || !ca || !cb) return 0;
  *ca = *a;
  *cb = *b;
  // The unclipped ends are already copied to ca and cb, so they are valid results when clipping is
  // off.
  if (!clipping_) return 1;
  Kartex::T_CLIPPER2D clipper({clip_.left, clip_.top}, {clip_.right, clip_.bottom});
  return clipper.ClipLine(*a, *b, ca, cb) ? 1 : 0;
}

}  // namespace Dravio
