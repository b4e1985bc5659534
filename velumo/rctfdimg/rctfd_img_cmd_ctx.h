#pragma once
// The command context of a rectified-image window: its commands, and its
// drawing, vectors and document settings by name.
#include "velumo/imagewin/image_cmd_ctx.h"

namespace velumo {

class TRectifiedImageForm;

class IRctfdImgCmdCtx : public TImageCmdCtx {
 public:
  IRctfdImgCmdCtx(Ordix::ICmdProcessor* processor, TRectifiedImageForm* window);

  // Adds "Drawing", "Vectors" and "DocumentSettings" to the names of every
  // image window.
  int QueryInterfaceByName(const char16_t* name, void** out) override;
  // Adds "LengthUnit" (std::u16string: metres when georeferenced, else
  // pixels) to the values of every image window.
  int QueryDataValue(const char16_t* name, void* out) override;
  int DispatchAppCmd(std::uint32_t code, void* data, int flag) override;
  // A typed main polygon passes the menu command's checks; a paste is
  // placed only after the paste command.
  int SelectTool(const char16_t* toolName, int flag) override;
  // Enter on the command line places a paste as Enter in the view does.
  int CmdHandlerTerminated(const Ordix::TCmdCtxRegEntry* entry, int reason) override;

 private:
  TRectifiedImageForm* form_;
};

std::span<const TImageCmdRow> RctfdImgCmdRows();

}  // namespace velumo
