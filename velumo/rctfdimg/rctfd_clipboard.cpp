// Copy and paste of a rectified-image window: control points, measures and
// vectors in the object block, placed by their world coordinates when the
// image is georeferenced; a raster selection as the raster block beside the
// picture of the window's raster, and a picture from any program into the
// raster paste tool.
#include <cmath>
#include <cstring>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_interface.h"
#include "platform/imarex/raster_geometry.h"
#include "platform/imarex/raster_image.h"
#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/clipboard_codec.h"
#include "velumo/foundation/long_work_progress.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/clipboard_parts.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/rctfdimg/rctfd_clipboard.h"
#include "velumo/rctfdimg/rctfd_entities.h"
#include "velumo/rctfdimg/rctfd_raster_edit.h"
#include "velumo/rctfdimg/rctfd_tool_host.h"
#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/images.h"
#include "velumolib/project/rectified_image.h"
#include "velumolib/project/vector.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

constexpr char kClass[] = "IVelumoClipboard";
constexpr std::uint32_t kNewId = 0xFFFFFFFFu;
// Flag bits a pasted control point clears: bits 0 to 4.
constexpr std::uint32_t kRctfdGCPClearedFlags = 0x1F;
// Computed measure: the length is in world units.
constexpr std::uint32_t kMeasureWorldUnits = 0x1;

struct TRctfdCopyContext {
  TRectifiedImageForm* form;
  TClipNativeWriter* out;
  TLongWorkProgress* progress;
};

int CopyRctfdEntityCB(Dravio::ICADEntity* entity, void* context) {
  return VelumoGuard(kClass, "CopyEntityCB", [&]() -> int {
    auto& ctx = *static_cast<TRctfdCopyContext*>(context);
    VelumoLib::IVelumoRectifiedImage* image = ctx.form->RectifiedImage();
    const TEntityAppID pair = ClipEntityPair(entity);
    const auto id = static_cast<std::uint32_t>(ClipEntityWord0(entity));
    using Img = VelumoLib::IVelumoRectifiedImage;
    if (pair == kRctfdGCPointEntity) {
      VelumoLib::VelumoRctfdGCPoint p;
      if (ReadClipObject(image, id, &Img::IndexOfGCPointById, &Img::GetGCPoint, p))
        ctx.out->RctfdGCPoint(p);
    } else if (pair == kKnownMeasureEntity) {
      VelumoLib::VelumoRctfdKnownMeasure m;
      if (ReadClipObject(image, id, &Img::IndexOfKnownMeasureById, &Img::GetKnownMeasure, m))
        ctx.out->KnownMeasure(m);
    } else if (pair == kComputedMeasureEntity) {
      VelumoLib::VelumoRctfdComputedMeasure m;
      if (ReadClipObject(image, id, &Img::IndexOfComputedMeasureById, &Img::GetComputedMeasure, m))
        ctx.out->ComputedMeasure(m);
    } else {
      WriteClipVector(*ctx.out, ctx.form->Vectors(), entity);
    }
    ctx.progress->Step();
    return 1;
  });
}

QByteArray Bytes(const std::vector<std::uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// The raster selection as the raster block: a lasso's points as the tool
// left them, a rectangle in pixels of the image.
std::vector<std::uint8_t> RasterBlock(const TRctfdRasterEdit& edit) {
  TClipRasterSelection sel;
  sel.hasContour = edit.IsLasso();
  if (sel.hasContour)
    sel.contour = edit.Contour();
  else
    edit.SelectionPixelBox(sel.box);
  return EncodeClipRaster(sel);
}

}  // namespace

void IVelumoClipboard::Copy(TRectifiedImageForm& form) {
  VelumoGuard(kClass, "Copy", [&] {
    TRctfdRasterEdit* raster = form.RasterEdit();
    if (raster && raster->SelectionPresent()) {
      // The picture is the window's whole raster as it is now.
      Fondix::StdRef<Imarex::IRasterImage> copy;
      if (!form.Image() || Imarex::CopyRaster(form.Image(), &copy) != 0) copy.reset();
      backend_->SetData({{kClipRasterMime, Bytes(RasterBlock(*raster))}}, std::move(copy));
      return;
    }
    TClipNativeWriter out;
    unsigned selected = 0;
    if (form.Drawing()) form.Drawing()->GetSelectedCount(&selected);
    TLongWorkProgress progress(&form, GetMsg(msg::m23703), selected);
    TRctfdCopyContext ctx{&form, &out, &progress};
    if (form.Drawing() && form.RectifiedImage())
      form.Drawing()->EnumSelectedEntities(&CopyRctfdEntityCB, &ctx);
    std::map<QString, QByteArray> blocks{{kClipNativeMime, Bytes(out.Finish())}};
    if (const std::vector<std::uint8_t> links = out.HatchLinks(); !links.empty())
      blocks.emplace(kClipHatchLinksMime, Bytes(links));
    backend_->SetData(blocks, {});
  });
}

void IVelumoClipboard::Paste(TRectifiedImageForm& form) {
  VelumoGuard(kClass, "Paste", [&] {
    if (backend_->HasFormat(kClipNativeMime)) {
      const QByteArray block = backend_->Data(kClipNativeMime);
      std::vector<TClipRecord> records;
      if (DecodeClipNative(
              {reinterpret_cast<const std::uint8_t*>(block.constData()), std::size_t(block.size())},
              records) != TClipDecodeError::kNone) {
        ReportRefusedPaste();
        return;
      }
      // Links that do not fit the objects are left aside: the hatches then
      // follow nothing.
      std::vector<TClipHatchLinks> links;
      if (backend_->HasFormat(kClipHatchLinksMime)) {
        const QByteArray linkBlock = backend_->Data(kClipHatchLinksMime);
        DecodeClipHatchLinks({reinterpret_cast<const std::uint8_t*>(linkBlock.constData()),
                              std::size_t(linkBlock.size())},
                             records.size(), links);
      }
      PasteRctfdRecords(form, records, links);
      return;
    }
    TRctfdRasterEdit* raster = form.RasterEdit();
    if (!raster || !backend_->HasImage()) return;
    Fondix::StdRef<Imarex::IRasterImage> pasted = QImageToRaster(backend_->Image());
    std::uint32_t w = 0, h = 0, height = 0, width = 0;
    if (!pasted || pasted->GetSize(&w, &h) != 0 || !form.Image() ||
        form.Image()->GetSize(&width, &height) != 0)
      return;
    TClipRasterSelection sel;
    sel.box[2] = double(w) - 1, sel.box[3] = double(h) - 1;
    if (backend_->HasFormat(kClipRasterMime)) {
      const QByteArray block = backend_->Data(kClipRasterMime);
      TClipRasterSelection read;
      if (!DecodeClipRaster(
              {reinterpret_cast<const std::uint8_t*>(block.constData()), std::size_t(block.size())},
              read)) {
        ReportRefusedPaste();
        return;
      }
      sel = std::move(read);
    }
    double box[4];
    raster->PixelBoxToDrawing(sel.box, box);
    // A lasso drawn over a raster of another height keeps its rows.
    const double shift = double(height) - double(h);
    for (Utensa::ToolPoint& p : sel.contour) p.DrawingY += shift;
    raster->SetSelection(box, std::move(sel.contour), sel.hasContour, std::move(pasted));
  });
}

// ---- the object records ------------------------------------------------------

namespace {

Kartex::T_POINT2D ToDrawing(TRectifiedImageForm& form, const Kartex::T_POINT2D& world) {
  Kartex::T_POINT2D out = world;
  if (Pixara::IGfxRotoTrans* rt = form.RotoTrans()) rt->MapSpaceToDrawing(&world, &out);
  return out;
}

VelumoLib::VelumoRctfdGCPoint ToRctfdGCPoint(const VelumoLib::VelumoSrcGCPoint& s) {
  VelumoLib::VelumoRctfdGCPoint p{};
  p.Size = sizeof p;
  Fondix::DSStructInit(&p);
  std::memcpy(p.Code, s.Code, sizeof p.Code);
  p.ImagePt = s.Position;
  p.X = s.X, p.Y = s.Y, p.Z = s.Z;
  p.Flags = s.Flags & 0x01u;
  return p;
}

}  // namespace

void PasteRctfdRecords(TRectifiedImageForm& form, const std::vector<TClipRecord>& records,
                       const std::vector<TClipHatchLinks>& links) {
  VelumoLib::IVelumoRectifiedImage* image = form.RectifiedImage();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!image || !drawing) return;
  // The step's end shows the pasted objects and the new selection once.
  form.UnselectAllUnshown();
  const bool georef = form.IsGeoreferenced() && form.RotoTrans();
  TRctfdPasteStep step(form);
  step.Reserve(records.size());
  TLongWorkProgress progress(&form, GetMsg(msg::m23704), records.size());
  // The hatch links of each record, the last one where several name it.
  std::vector<const TClipHatchLinks*> linksOf(records.size(), nullptr);
  for (const TClipHatchLinks& link : links)
    if (link.record < records.size()) linksOf[link.record] = &link;
  for (std::size_t i = 0; i < records.size(); ++i) {
    progress.Step();
    const TClipRecord& rec = records[i];
    switch (rec.kind) {
      case TClipRecordKind::kSrcGCPoint:
      case TClipRecordKind::kRctfdGCPoint: {
        VelumoLib::VelumoRctfdGCPoint p = rec.kind == TClipRecordKind::kRctfdGCPoint
                                              ? rec.rctfdGCPoint
                                              : ToRctfdGCPoint(rec.srcGCPoint);
        p.ID = kNewId;
        image->NewGCPointCode(GetMsg(msg::m5501).toStdU16String().c_str(), p.Code);
        p.Flags &= ~kRctfdGCPClearedFlags;
        if (georef) p.ImagePt = ToDrawing(form, {p.X, p.Y});
        step.AddGCPoint(p);
        break;
      }
      case TClipRecordKind::kKnownMeasure: {
        VelumoLib::VelumoRctfdKnownMeasure m{};
        std::memcpy(&m, &rec.measure, sizeof m);
        m.ID = kNewId;
        image->NewKnownMeasureCode(GetMsg(msg::m5502).toStdU16String().c_str(), m.Code);
        step.AddKnownMeasure(m);
        break;
      }
      case TClipRecordKind::kComputedMeasure: {
        VelumoLib::VelumoRctfdComputedMeasure m{};
        std::memcpy(&m, &rec.measure, sizeof m);
        m.ID = kNewId;
        image->NewComputedMeasureCode(GetMsg(msg::m5503).toStdU16String().c_str(), m.Code);
        Kartex::T_POINT2D a = m.P1, b = m.P2;
        if (georef) {
          form.RotoTrans()->MapDrawingToSpace(&m.P1, &a);
          form.RotoTrans()->MapDrawingToSpace(&m.P2, &b);
          m.Flags |= kMeasureWorldUnits;
        } else {
          m.Flags &= ~kMeasureWorldUnits;
        }
        m.Length = std::hypot(b.x - a.x, b.y - a.y);
        step.AddComputedMeasure(m);
        break;
      }
      case TClipRecordKind::kCadente:
      case TClipRecordKind::kMarker:
        break;  // a rectified image has neither
      case TClipRecordKind::kVector: {
        // Without a georeference the space points are the drawing points,
        // so that lengths and areas come out in pixels.
        auto place = [&](VelumoLib::IVelumoVector* v) {
          std::uint32_t n = 0;
          v->GetVtxCount(&n);
          for (std::uint32_t i = 0; i < n; ++i) {
            VelumoLib::VelumoVectorVertex vx{};
            vx.Size = sizeof vx;
            if (v->GetVtx(i, &vx) != 0) continue;
            if (georef)
              vx.ImagePt = ToDrawing(form, vx.WorldPt);
            else
              vx.WorldPt = vx.ImagePt;
            v->SetVtx(i, &vx);
          }
        };
        TPastedVector pasted;
        if (PasteClipVector(form.Vectors(), drawing, rec, place, pasted) != 0) break;
        std::vector<VelumoLib::VelumoVectorUniqueID> boundaries;
        if (linksOf[i]) boundaries = linksOf[i]->boundaries;
        step.VectorAdded(pasted, ClipVectorUniqueID(rec).value_or(VelumoLib::kNoVectorUniqueID),
                         std::move(boundaries));
        break;
      }
    }
  }
}

void TRectifiedImageForm::DoCmd_Cut() {
  ClipboardMgr()->Copy(*this);
  DoCmd_DeleteSelected(true);
  InvalidateCommands(false);
}

void TRectifiedImageForm::DoCmd_Copy() {
  ClipboardMgr()->Copy(*this);
  InvalidateCommands(false);
}

void TRectifiedImageForm::DoCmd_Paste() {
  ClipboardMgr()->Paste(*this);
}

}  // namespace velumo
