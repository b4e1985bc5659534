/*
 * Keeps the two points of a vector's vertices, ImagePt in the drawing and WorldPt in space, in
 * step after one of them was edited. For an edit done in space, take VerticesOf first, make the
 * change, then hand that snapshot to FollowSpaceInDrawing, which compares against it to find what
 * moved. FollowDrawingInSpace needs no snapshot and goes over the whole vector. CopyVectorLook
 * stands apart from these and touches no points.
 */
#include "velumo/rctfdimg/rctfd_vector_space.h"

#include <cstdint>
#include <string>

#include "platform/pixara/roto_trans.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/vector.h"

namespace velumo {

void FollowDrawingInSpace(TRectifiedImageForm& form, VelumoLib::IVelumoVector* vector) {
  if (!vector) return;
  Pixara::IGfxRotoTrans* rt = form.RotoTrans();
  std::uint32_t count = 0;
  vector->GetVtxCount(&count);
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    if (vector->GetVtx(i, &v) != 0) continue;
    Kartex::T_POINT2D space = v.ImagePt;
    // A point the georeference cannot map leaves its vertex unwritten, with the old space point.
    if (rt && rt->MapDrawingToSpace(&v.ImagePt, &space) != 0) continue;
    v.WorldPt = space;
    vector->SetVtx(i, &v);
  }
}

std::vector<VelumoLib::VelumoVectorVertex> VerticesOf(VelumoLib::IVelumoVector* vector) {
  std::vector<VelumoLib::VelumoVectorVertex> out;
  std::uint32_t count = 0;
  if (!vector || vector->GetVtxCount(&count) != 0) return out;
  out.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // A vertex that cannot be read still keeps its slot, so index i here stays vertex i of the
    // vector.
    out[i].Size = sizeof out[i];
    vector->GetVtx(i, &out[i]);
  }
  return out;
}

namespace {

// No tolerance: even the smallest move counts as a change.
bool SamePoint(Kartex::T_POINT2D a, Kartex::T_POINT2D b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace

void FollowSpaceInDrawing(Pixara::IGfxRotoTrans* georef, VelumoLib::IVelumoVector* vector,
                          const std::vector<VelumoLib::VelumoVectorVertex>& before) {
  if (!georef || !vector) return;
  std::uint32_t count = 0;
  if (vector->GetVtxCount(&count) != 0) return;
  // With another count the indices no longer pair up, and before[i] could run past its end; `all`
  // skips that comparison.
  const bool all = count != before.size();
  for (std::uint32_t i = 0; i < count; ++i) {
    VelumoLib::VelumoVectorVertex v{};
    v.Size = sizeof v;
    if (vector->GetVtx(i, &v) != 0) continue;
    if (!all && SamePoint(v.ImagePt, before[i].ImagePt) && SamePoint(v.WorldPt, before[i].WorldPt))
      continue;
    Kartex::T_POINT2D drawing{};
    if (georef->MapSpaceToDrawing(&v.WorldPt, &drawing) != 0) continue;
    v.ImagePt = drawing;
    vector->SetVtx(i, &v);
  }
}

void CopyVectorLook(VelumoLib::IVelumoVector* from, VelumoLib::IVelumoVector* to) {
  std::uint32_t color = 0, layer = 0;
  std::int32_t width = 0;
  if (from->GetColor(&color) == 0) to->SetColor(color);
  if (from->GetLayerIndex(&layer) == 0) to->SetLayerIndex(layer);
  if (from->GetLineWidth(&width) == 0) to->SetLineWidth(width);
  std::u16string style(VelumoLib::kLineStyleNameChars + 1, u'\0');
  std::uint32_t length = 0;
  if (from->GetLineStyleName(style.data(), &length) == 0 && style[0] != u'\0')
    to->SetLineStyleName(style.c_str());
}

}  // namespace velumo
