#pragma once
// The command context of a source-image window: its 13 commands, and the
// raster's size by name.
#include "velumo/imagewin/image_cmd_ctx.h"

namespace velumo {

class TSourceImageForm;

class ISrcImgCmdCtx : public TImageCmdCtx {
 public:
  ISrcImgCmdCtx(Ordix::ICmdProcessor* processor, TSourceImageForm* window);

  // "ImageWidth" and "ImageHeight" (any case) into the 32-bit integer at out.
  int QueryDataValue(const char16_t* name, void* out) override;
  // No command id is handled here.
  int DispatchAppCmd(std::uint32_t, void*, int) override { return Ordix::kNo; }
};

std::span<const TImageCmdRow> SrcImgCmdRows();

}  // namespace velumo
