#include "velumo/rctfdimg/rctfd_vector_space.h"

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
    if (rt && rt->MapDrawingToSpace(&v.ImagePt, &space) != 0) continue;
    v.WorldPt = space;
    vector->SetVtx(i, &v);
  }
}

}  // namespace velumo
