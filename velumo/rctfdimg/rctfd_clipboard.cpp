// Copy and paste of a rectified-image window: control points, measures and
// vectors in the object block, placed by their world coordinates when the
// image is georeferenced; a raster selection as the raster block beside the
// picture of the window's raster, and a picture from any program into the
// raster paste tool.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/large_pages.h"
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
#include "velumolib/rectification/parallel_tiles.h"

namespace velumo {
namespace {

constexpr char kClass[] = "IVelumoClipboard";
constexpr std::uint32_t kNewId = 0xFFFFFFFFu;
// Flag bits a pasted control point clears: bits 0 to 4.
constexpr std::uint32_t kRctfdGCPClearedFlags = 0x1F;
// Computed measure: the length is in world units.
constexpr std::uint32_t kMeasureWorldUnits = 0x1;
// A pasted record's units of progress: checked, made, recorded, shown.
constexpr std::size_t kPasteUnits = 4;
// Records pasted a run at a time: the run's vectors are loaded on all
// cores, then added in order.
constexpr std::size_t kPasteRun = 16384;
std::size_t pasteRun = kPasteRun;

// A selected entity as the copy needs it: its pair and its word 0 (the
// object's id, or the vector's runtime id).
struct TCopyRef {
  TEntityAppID pair;
  std::uintptr_t word0;
};

struct TCollectContext {
  std::vector<TCopyRef>& refs;
  TLongWorkProgress& progress;
};

int CollectCopyRefCB(Dravio::ICADEntity* entity, void* context) {
  auto& ctx = *static_cast<TCollectContext*>(context);
  ctx.refs.push_back({ClipEntityPair(entity), ClipEntityWord0(entity)});
  ctx.progress.Step();
  return ctx.progress.Cancelled() ? 0 : 1;
}

// Entities written a tile at a time, tiles a round at a time: the window's
// thread reads the project records and takes the vectors of a round, the
// workers write them.
constexpr std::size_t kCopyTile = 1024, kCopyTilesPerRound = 32;

// One entity of a round: its vector, or its object's record written.
struct TCopyItem {
  TEntityAppID pair;
  Fondix::StdRef<VelumoLib::IVelumoVector> vector;
  std::function<void(TClipNativeWriter&)> object;
};

// The object an entity shows, ready to be written; empty when the image
// holds no such object or the entity shows a vector.
std::function<void(TClipNativeWriter&)> CopyObject(VelumoLib::IVelumoRectifiedImage* image,
                                                   const TCopyRef& ref) {
  using Img = VelumoLib::IVelumoRectifiedImage;
  const auto id = static_cast<std::uint32_t>(ref.word0);
  if (ref.pair == kRctfdGCPointEntity) {
    VelumoLib::VelumoRctfdGCPoint p;
    if (ReadClipObject(image, id, &Img::IndexOfGCPointById, &Img::GetGCPoint, p))
      return [p](TClipNativeWriter& out) { out.RctfdGCPoint(p); };
  } else if (ref.pair == kKnownMeasureEntity) {
    VelumoLib::VelumoRctfdKnownMeasure m;
    if (ReadClipObject(image, id, &Img::IndexOfKnownMeasureById, &Img::GetKnownMeasure, m))
      return [m](TClipNativeWriter& out) { out.KnownMeasure(m); };
  } else if (ref.pair == kComputedMeasureEntity) {
    VelumoLib::VelumoRctfdComputedMeasure m;
    if (ReadClipObject(image, id, &Img::IndexOfComputedMeasureById, &Img::GetComputedMeasure, m))
      return [m](TClipNativeWriter& out) { out.ComputedMeasure(m); };
  }
  return {};
}

bool IsObjectPair(const TEntityAppID& pair) {
  return pair == kRctfdGCPointEntity || pair == kKnownMeasureEntity ||
         pair == kComputedMeasureEntity;
}

// The selection's records in selection order as the object block and its
// hatch links; false when the user cancelled. Each round the workers write
// their tiles, then copy them into the block side by side.
bool WriteRctfdSelection(TRectifiedImageForm& form, QByteArray& block,
                         std::vector<std::uint8_t>& links, TLongWorkProgress& progress) {
  Dravio::ICADDrawing* drawing = form.Drawing();
  VelumoLib::IVelumoRectifiedImage* image = form.RectifiedImage();
  std::vector<TCopyRef> refs;
  if (drawing && image) {
    unsigned selected = 0;
    drawing->GetSelectedCount(&selected);
    refs.reserve(selected);
    TCollectContext ctx{refs, progress};
    drawing->EnumSelectedEntities(&CollectCopyRefCB, &ctx);
    if (progress.Cancelled()) return false;
  }
  VelumoLib::IVelumoVectors* vectors = form.Vectors();
  std::vector<TCopyItem> items;
  std::vector<std::unique_ptr<TClipNativeWriter>> parts(kCopyTilesPerRound);
  for (auto& part : parts) part = std::make_unique<TClipNativeWriter>();
  std::vector<std::size_t> at(kCopyTilesPerRound + 1);
  std::uint32_t records = 0;
  for (std::size_t first = 0; first < refs.size(); first += kCopyTile * kCopyTilesPerRound) {
    const std::size_t end = std::min(refs.size(), first + kCopyTile * kCopyTilesPerRound);
    items.clear();
    for (std::size_t i = first; i < end; ++i) {
      TCopyItem& item = items.emplace_back();
      item.pair = refs[i].pair;
      if (IsObjectPair(item.pair)) {
        item.object = CopyObject(image, refs[i]);
      } else if (VelumoLib::IVelumoVector* raw = nullptr;
                 vectors && vectors->GetVectorByRuntimeID(refs[i].word0, &raw) == 0 && raw) {
        item.vector = Fondix::StdRef<VelumoLib::IVelumoVector>::Adopt(raw);
      }
    }
    const auto tiles = std::uint32_t((items.size() + kCopyTile - 1) / kCopyTile);
    auto write = [&](std::uint32_t tile) {
      TClipNativeWriter& part = *parts[tile];
      part.Clear();
      const std::size_t from = tile * kCopyTile, to = std::min(items.size(), from + kCopyTile);
      for (std::size_t i = from; i < to; ++i) {
        if (items[i].object)
          items[i].object(part);
        else if (items[i].vector)
          part.Vector(items[i].pair.Type, items[i].pair.AppId, items[i].vector.get());
      }
    };
    VelumoLib::RunTilesRethrowing(tiles, write);
    at[0] = std::size_t(block.size());
    for (std::uint32_t tile = 0; tile < tiles; ++tile)
      at[tile + 1] = at[tile] + parts[tile]->Written().size();
    // Room for the whole block as this much of it foretells, with the end.
    if (std::size_t(block.capacity()) < at[tiles] + 8) {
      const double perItem = double(at[tiles]) / double(end);
      block.reserve(qsizetype(
          std::max<double>(double(at[tiles]) * 1.5, perItem * double(refs.size()) * 1.05) + 8));
      Fondix::PreferLargePages(block.data(), std::size_t(block.capacity()));
    }
    block.resize(qsizetype(at[tiles]));
    auto place = [&](std::uint32_t tile) {
      const std::span<const std::uint8_t> bytes = parts[tile]->Written();
      if (!bytes.empty()) std::memcpy(block.data() + at[tile], bytes.data(), bytes.size());
    };
    VelumoLib::RunTiles(tiles, place);
    for (std::uint32_t tile = 0; tile < tiles; ++tile) {
      parts[tile]->AppendLinks(links, records);
      records += parts[tile]->Records();
    }
    progress.Advance(end - first);
    if (progress.Cancelled()) return false;
  }
  const std::size_t size = std::size_t(block.size());
  block.resize(qsizetype(size + 8));
  TClipNativeWriter::EndMark(
      std::span<std::uint8_t, 8>(reinterpret_cast<std::uint8_t*>(block.data()) + size, 8));
  return true;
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

bool IVelumoClipboard::Copy(TRectifiedImageForm& form) {
  return VelumoGuard(
      kClass, "Copy",
      [&] {
        TRctfdRasterEdit* raster = form.RasterEdit();
        if (raster && raster->SelectionPresent()) {
          // The picture is the window's whole raster as it is now.
          Fondix::StdRef<Imarex::IRasterImage> copy;
          if (!form.Image() || Imarex::CopyRaster(form.Image(), &copy) != 0) copy.reset();
          backend_->SetData({{kClipRasterMime, Bytes(RasterBlock(*raster))}}, std::move(copy));
          return true;
        }
        unsigned selected = 0;
        if (form.Drawing()) form.Drawing()->GetSelectedCount(&selected);
        // Two units an entity: taken from the selection, then written.
        TLongWorkProgress progress(&form, GetMsg(msg::m23703), 2 * std::uint64_t{selected},
                                   TLongWorkCancel::kOffered);
        QByteArray block;
        std::vector<std::uint8_t> links;
        // Cancelled, the clipboard keeps what it held.
        if (!WriteRctfdSelection(form, block, links, progress)) return false;
        std::map<QString, QByteArray> blocks{{kClipNativeMime, std::move(block)}};
        if (!links.empty()) blocks.emplace(kClipHatchLinksMime, Bytes(links));
        backend_->SetData(blocks, {});
        return true;
      },
      false);
}

void IVelumoClipboard::Paste(TRectifiedImageForm& form) {
  VelumoGuard(kClass, "Paste", [&] {
    if (backend_->HasFormat(kClipNativeMime)) {
      const QByteArray block = backend_->Data(kClipNativeMime);
      std::vector<TClipRecord> records;
      // The records' check, their objects, their undo records and their
      // entities shown: four units a record, counted before the records are
      // known.
      TLongWorkProgress progress(&form, GetMsg(msg::m23704), 0, TLongWorkCancel::kOffered);
      std::size_t checked = 0;
      const TClipDecodeError decoded = DecodeClipNative(
          {reinterpret_cast<const std::uint8_t*>(block.constData()), std::size_t(block.size())},
          records, [&](std::size_t now, std::size_t total) {
            progress.SetTotal(kPasteUnits * total);
            progress.Advance(now - std::exchange(checked, now));
            return !progress.Cancelled();
          });
      if (decoded == TClipDecodeError::kStopped) return;
      if (decoded != TClipDecodeError::kNone) {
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
      progress.SetTotal(kPasteUnits * records.size());
      PasteRctfdRecords(form, records, links, progress);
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

std::size_t SetPasteRun(std::size_t records) {
  return std::exchange(pasteRun, records == 0 ? kPasteRun : records);
}

void PasteRctfdRecords(TRectifiedImageForm& form, const std::vector<TClipRecord>& records,
                       const std::vector<TClipHatchLinks>& links, TLongWorkProgress& progress) {
  VelumoLib::IVelumoRectifiedImage* image = form.RectifiedImage();
  Dravio::ICADDrawing* drawing = form.Drawing();
  if (!image || !drawing) return;
  // The step's end shows the pasted objects and the new selection once.
  form.ActivateTool(u"_select", 0);
  const bool georef = form.IsGeoreferenced() && form.RotoTrans();
  TRctfdPasteStep step(form, progress);
  step.Reserve(records.size(),
               std::size_t(std::count_if(records.begin(), records.end(), [](const TClipRecord& r) {
                 return r.kind == TClipRecordKind::kVector;
               })));
  // The hatch links of each record, the last one where several name it.
  std::vector<const TClipHatchLinks*> linksOf(records.size(), nullptr);
  for (const TClipHatchLinks& link : links)
    if (link.record < records.size()) linksOf[link.record] = &link;
  // Without a georeference the space points are the drawing points, so
  // that lengths and areas come out in pixels. Runs on the workers.
  auto place = [&form, georef](VelumoLib::IVelumoVector* v) {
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
  // The transform builds its matrices on its first use: here, so that the
  // workers only read them.
  if (georef) ToDrawing(form, {0.0, 0.0});
  TClipVectorBatch batch(form.Vectors(), drawing, place);
  // The unique ID each vector had where it was copied.
  std::vector<VelumoLib::VelumoVectorUniqueID> originals(records.size(),
                                                         VelumoLib::kNoVectorUniqueID);
  auto original = [&](std::uint32_t tile) {
    for (std::size_t i = tile * kCopyTile; i < std::min(records.size(), (tile + 1) * kCopyTile);
         ++i)
      if (records[i].kind == TClipRecordKind::kVector)
        originals[i] = ClipVectorUniqueID(records[i]).value_or(VelumoLib::kNoVectorUniqueID);
  };
  VelumoLib::RunTiles(std::uint32_t((records.size() + kCopyTile - 1) / kCopyTile), original);
  // The vector records of the run from `from`.
  std::vector<const TClipRecord*> run;
  auto vectorsOf = [&](std::size_t from) {
    run.clear();
    for (std::size_t j = from; j < std::min(records.size(), from + pasteRun); ++j)
      if (records[j].kind == TClipRecordKind::kVector) run.push_back(&records[j]);
    return std::span<const TClipRecord* const>(run);
  };
  bool cancelled = false;
  auto paste = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      progress.Step();
      if (progress.Cancelled()) {
        cancelled = true;
        return;
      }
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
          TPastedVector pasted;
          if (batch.Add(pasted) != 0) break;
          std::vector<VelumoLib::VelumoVectorUniqueID> boundaries;
          if (linksOf[i]) boundaries = linksOf[i]->boundaries;
          step.VectorAdded(std::move(pasted), originals[i], std::move(boundaries));
          break;
        }
      }
    }
  };
  // Each run is pasted while the next is made on the workers.
  if (!records.empty()) batch.Prepare(vectorsOf(0));
  for (std::size_t from = 0; from < records.size(); from += pasteRun) {
    const std::size_t to = std::min(records.size(), from + pasteRun);
    if (to < records.size())
      batch.PrepareAlongside(vectorsOf(to), [&] { paste(from, to); });
    else
      paste(from, to);
    if (cancelled) return step.Cancel();
  }
}

void TRectifiedImageForm::DoCmd_Cut() {
  // A copy the user cancelled deletes nothing.
  if (ClipboardMgr()->Copy(*this)) DoCmd_DeleteSelected(true);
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
