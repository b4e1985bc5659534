/*
 * Lists the tool commands of a source-image window and answers value queries about its picture.
 * The table is handed to the common command context at construction and shared through
 * SrcImgCmdRows. Queries for the picture's width or height are answered here, other names by the
 * base class.
 */
#include "velumo/srcimg/src_img_cmd_ctx.h"

#include <cstring>

#include "platform/haxel/haxel_factories.h"
#include "platform/imarex/raster_image.h"
#include "platform/lintra/wide_text.h"
#include "velumo/srcimg/source_image_form.h"

namespace velumo {
namespace {

// Ties a command number to a handler factory and a tool name; 5402 and 5403 share one factory and
// differ by tool.
const TImageCmdRow kRows[] = {
    {5300, &Haxel::ICHZoomIn::CreateHandler, u"_zoomin", true},
    {5301, &Haxel::ICHZoomOut::CreateHandler, u"_zoomout", true},
    {5304, &Haxel::ICHZoomWnd::CreateHandler, u"_zoomwindow", true},
    {5306, &Haxel::ICHPan::CreateHandler, u"_pan", true},
    {5312, &Haxel::ICHImageCrop::CreateHandler, u"_selectcroprect", true},
    {5401, &Haxel::ICHOptAxis::CreateHandler, u"_opticalaxis", true},
    {5402, &Haxel::ICHCadente::CreateHandler, u"_cadenteh", true},
    {5403, &Haxel::ICHCadente::CreateHandler, u"_cadentev", true},
    {5404, &Haxel::ICHKPoint::CreateHandler, u"_gcpoint", true},
    {5407, &Haxel::ICHDistMarkerArc::CreateHandler, u"_dmarkerarc", true},
    {5500, &Haxel::ICHXLine::CreateHandler, u"_v_xline", true},
    {5602, &Haxel::ICHCopyObj::CreateHandler, u"_dragcopy", true},
    {5606, &Haxel::ICHMove::CreateHandler, u"_dragmove", true},
    {5714, &Haxel::ICHGripMove::CreateHandler, u"_handlemover", true},
};

}  // namespace

std::span<const TImageCmdRow> SrcImgCmdRows() {
  return kRows;
}

ISrcImgCmdCtx::ISrcImgCmdCtx(Ordix::ICmdProcessor* processor, TSourceImageForm* window)
    : TImageCmdCtx(processor, window, kRows) {}

int ISrcImgCmdCtx::QueryDataValue(const char16_t* name, void* out) {
  if (!name || !out) return Ordix::kBadArgument;
  const bool width = Lintra::CompareNoCase(name, u"ImageWidth") == 0;
  const bool height = Lintra::CompareNoCase(name, u"ImageHeight") == 0;
  Imarex::IRasterImage* raster = Window() ? Window()->Image() : nullptr;
  // Other names reach the base even when the window has no raster; a size asked for without one
  // gives kNo.
  if (!width && !height) return TImageCmdCtx::QueryDataValue(name, out);
  if (!raster) return Ordix::kNo;
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  const std::int32_t value = std::int32_t(width ? w : h);
  // The caller's buffer must hold four bytes. For a raster of 4000 by 3000, "imageheight" in any
  // letter case writes 3000.
  std::memcpy(out, &value, sizeof value);
  return Ordix::kOk;
}

}  // namespace velumo
