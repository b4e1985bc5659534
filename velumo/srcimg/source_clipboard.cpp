// Copy and paste of a source-image window: its plumb lines, control points,
// distortion markers and construction lines travel in the object block.
#include <cmath>
#include <cstring>
#include <vector>

#include "dravio/model/drawing.h"
#include "dravio/model/entity.h"
#include "platform/fondix/std_interface.h"
#include "velumo/foundation/clipboard_codec.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/imagewin/clipboard_parts.h"
#include "velumo/imagewin/source_entities.h"
#include "velumo/imagewin/velumo_clipboard.h"
#include "velumo/srcimg/source_commits.h"
#include "velumo/srcimg/source_edit_commands.h"
#include "velumo/srcimg/source_image_form.h"
#include "velumo/srcimg/src_img_undo_handler.h"
#include "velumolib/project/images.h"
#include "velumolib/project/vectors.h"

namespace velumo {
namespace {

constexpr char kClass[] = "IVelumoClipboard";
// Flag bits a pasted control point keeps: "not used".
constexpr std::uint8_t kSrcGCPKeptFlags = 0x01;
// The one vector kind a photograph holds: construction lines.
constexpr std::uint32_t kXLineEntityType = 14;

// Handed through the enumeration as a void pointer; it lives on the stack of Copy and owns neither
// the form nor the writer.
struct TSrcCopyContext {
  TSourceImageForm* form;
  TClipNativeWriter* out;
  std::vector<double> placed;  // of the lines and markers written, in order
};

// Appends as many doubles as the record type has points, two for a line and three for a marker;
// the null pointer only picks the overload. Call it straight after writing the record, because the
// order is all that ties the doubles to their records.
template <class Rec>
void KeepPlaced(TSrcCopyContext& ctx, const Rec& rec) {
  const TPointPrecisions p = ctx.form->PlacedPrecisions().Of(rec);
  ctx.placed.insert(ctx.placed.end(), p.begin(),
                    p.begin() + PrecisePointCount(static_cast<const Rec*>(nullptr)));
}

// The precisions block read back: its doubles in order, or none when it
// does not hold as many as the records need.
class TPastedPrecisions {
 public:
  // A block of another size is dropped whole, since a missing double would shift those after it to
  // the wrong points. One line and one marker need 5 doubles, 40 bytes. With values_ left empty,
  // Next answers zeros, meaning "not known".
  TPastedPrecisions(const QByteArray& block, std::size_t needed) {
    if (std::size_t(block.size()) != needed * sizeof(double)) return;
    values_.resize(needed);
    // Copied bytewise, as the block's bytes need not be aligned for double.
    std::memcpy(values_.data(), block.constData(), std::size_t(block.size()));
  }
  // Takes the next record's share and moves on, so it must be called once for each line and
  // marker, in record order.
  template <class Rec>
  TPointPrecisions Next() {
    TPointPrecisions p{};
    const std::size_t n = PrecisePointCount(static_cast<const Rec*>(nullptr));
    if (next_ + n > values_.size()) return p;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = values_[next_ + i];
      // Infinite, NaN and negative values from the clipboard become 0, "not known".
      p[i] = std::isfinite(v) && v > 0.0 ? v : 0.0;
    }
    next_ += n;
    return p;
  }

 private:
  std::vector<double> values_;
  std::size_t next_ = 0;
};

// The entity only tells the kind and the id; the record itself is read from the image. An object
// that cannot be read is left out together with its precisions, which keeps the two blocks in
// step.
int CopySrcEntityCB(Dravio::ICADEntity* entity, void* context) {
  return VelumoGuard(kClass, "CopyEntityCB", [&]() -> int {
    auto& ctx = *static_cast<TSrcCopyContext*>(context);
    VelumoLib::IVelumoSrcImage* image = ctx.form->SourceImage();
    const TEntityAppID pair = ClipEntityPair(entity);
    const auto id = static_cast<std::uint32_t>(ClipEntityWord0(entity));
    using Img = VelumoLib::IVelumoSrcImage;
    if (pair == kSrcGCPointEntity) {
      VelumoLib::VelumoSrcGCPoint p;
      if (ReadClipObject(image, id, &Img::IndexOfGCPointById, &Img::GetGCPoint, p))
        ctx.out->SrcGCPoint(p);
    } else if (pair == kCadenteEntity) {
      VelumoLib::VelumoSrcCadente c;
      if (ReadClipObject(image, id, &Img::IndexOfCadenteById, &Img::GetCadente, c)) {
        ctx.out->Cadente(c);
        KeepPlaced(ctx, c);
      }
    } else if (pair == kMarkerEntity) {
      VelumoLib::VelumoSrcDistortionMarker m;
      if (ReadClipObject(image, id, &Img::IndexOfDistortionMarkerById, &Img::GetDistortionMarker,
                         m)) {
        ctx.out->Marker(m);
        KeepPlaced(ctx, m);
      }
    } else {
      // Any other entity is treated as a vector of the form.
      WriteClipVector(*ctx.out, ctx.form->Vectors(), entity);
    }
    return 1;
  });
}

// A rectified image's control point in the photograph's form: code,
// positions and the "not used" bit survive.
VelumoLib::VelumoSrcGCPoint ToSrcGCPoint(const VelumoLib::VelumoRctfdGCPoint& r) {
  VelumoLib::VelumoSrcGCPoint p{};
  p.Size = sizeof p;
  Fondix::DSStructInit(&p);
  std::memcpy(p.Code, r.Code, sizeof p.Code);
  p.Position = r.ImagePt;
  p.X = r.X, p.Y = r.Y, p.Z = r.Z;
  // Only bit 0 is carried over; the weight is set later by Paste.
  p.Flags = static_cast<std::uint8_t>(r.Flags & 0x01);
  return p;
}

// Adds the record and then selects the entity drawn for it, found by rec.ID. If the add fails
// nothing is selected, and Paste goes on with the next record.
template <class Rec>
void PasteSrcObject(TSourceImageForm& form, Rec rec, const TEntityAppID& pair,
                    const TPointPrecisions& placed = {}) {
  if (AddSrcObject(form, rec, placed) != 0) return;
  const Fondix::StdRef<Dravio::ICADEntity> entity =
      Fondix::StdRef<Dravio::ICADEntity>::Adopt(FindObjectEntity(form.Drawing(), pair, rec.ID));
  if (entity) entity->Select(0, 0);
}

}  // namespace

// Without a drawing or an image nothing is enumerated, but the clipboard is still set, with a
// block that holds no objects.
void IVelumoClipboard::Copy(TSourceImageForm& form) {
  VelumoGuard(kClass, "Copy", [&] {
    TClipNativeWriter out;
    TSrcCopyContext ctx{&form, &out, {}};
    if (form.Drawing() && form.SourceImage())
      form.Drawing()->EnumSelectedEntities(&CopySrcEntityCB, &ctx);
    const std::vector<std::uint8_t> bytes = out.Finish();
    // Both blocks are set in one call so that they describe the same copy. The precisions have a
    // format of their own, and Paste manages without them.
    backend_->SetData(
        {{kClipNativeMime,
          QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))},
         {kClipPrecisionsMime, QByteArray(reinterpret_cast<const char*>(ctx.placed.data()),
                                          qsizetype(ctx.placed.size() * sizeof(double)))}},
        {});
  });
}

void IVelumoClipboard::Paste(TSourceImageForm& form) {
  VelumoGuard(kClass, "Paste", [&] {
    if (!backend_->HasFormat(kClipNativeMime) || !form.Drawing() || !form.SourceImage()) return;
    const QByteArray block = backend_->Data(kClipNativeMime);
    std::vector<TClipRecord> records;
    // The whole block is decoded before anything changes, so a refused one leaves the selection
    // and the image as they were.
    if (DecodeClipNative(
            {reinterpret_cast<const std::uint8_t*>(block.constData()), std::size_t(block.size())},
            records) != TClipDecodeError::kNone) {
      ReportRefusedPaste();
      return;
    }
    // Clears the old selection first, as PasteSrcObject selects each object it adds.
    form.DoCmd_UnselectAll();
    // Counts the doubles the records call for, with the same PrecisePointCount that KeepPlaced and
    // Next use. One line and two markers make 2 + 6 = 8.
    std::size_t needed = 0;
    for (const TClipRecord& rec : records) {
      if (rec.kind == TClipRecordKind::kCadente)
        needed += PrecisePointCount(&rec.cadente);
      else if (rec.kind == TClipRecordKind::kMarker)
        needed += PrecisePointCount(&rec.marker);
    }
    TPastedPrecisions placed(backend_->HasFormat(kClipPrecisionsMime)
                                 ? backend_->Data(kClipPrecisionsMime)
                                 : QByteArray(),
                             needed);
    // Objects a photograph has no place for.
    int leftOut = 0;
    {
      // The enclosing block ends the group before the form is refreshed and the message box opens.
      TSrcUndoGroup step(SrcUndoFor(form));
      for (TClipRecord& rec : records) {
        switch (rec.kind) {
          case TClipRecordKind::kSrcGCPoint:
          case TClipRecordKind::kRctfdGCPoint: {
            VelumoLib::VelumoSrcGCPoint p = rec.kind == TClipRecordKind::kSrcGCPoint
                                                ? rec.srcGCPoint
                                                : ToSrcGCPoint(rec.rctfdGCPoint);
            // A pasted point starts with weight 1 and without its other options: flags of 0x05
            // become 0x01.
            p.Weight = 1.0;
            p.Flags &= kSrcGCPKeptFlags;
            PasteSrcObject(form, p, kSrcGCPointEntity);
            break;
          }
          case TClipRecordKind::kCadente:
            // Next runs even when the add then fails, so a failed record does not shift the
            // precisions of those after it.
            PasteSrcObject(form, rec.cadente, kCadenteEntity,
                           placed.Next<VelumoLib::VelumoSrcCadente>());
            break;
          case TClipRecordKind::kMarker:
            PasteSrcObject(form, rec.marker, kMarkerEntity,
                           placed.Next<VelumoLib::VelumoSrcDistortionMarker>());
            break;
          case TClipRecordKind::kKnownMeasure:
          case TClipRecordKind::kComputedMeasure:
            ++leftOut;  // a photograph has no measures
            break;
          case TClipRecordKind::kVector: {
            // Nor other vectors than construction lines.
            if (rec.type != kXLineEntityType) {
              ++leftOut;
              break;
            }
            TPastedVector pasted;
            // The break leaves only the switch: a vector that fails gets no undo entry, and the
            // loop goes on.
            if (PasteClipVector(form.Vectors(), form.Drawing(), rec, {}, pasted) != 0) break;
            // The handler may be null; the vector then stays pasted with no undo entry stored
            // here.
            if (ISrcImg_UndoRedo_Handler* undo = SrcUndoFor(form))
              undo->StoreVectorAdded(pasted.index, pasted.vector.get(), pasted.entityIndex);
            break;
          }
        }
      }
    }
    // Done once for all records, after the loop.
    RefreshSrcForm(form);
    form.InvalidateCommands(false);
    // Counts only kinds a photograph does not hold, not adds that failed.
    if (leftOut > 0) TMsgBox::Show(FormatMsg(msg::m6515, leftOut), TMsgIcon::kWarning);
  });
}

// Copy has to come first, since it reads the selected objects from the image that the deletion
// then removes.
void TSourceImageForm::DoCmd_Cut() {
  ClipboardMgr()->Copy(*this);
  DeleteSelectedSrcObjects(*this);
  InvalidateCommands(false);
}

void TSourceImageForm::DoCmd_Copy() {
  ClipboardMgr()->Copy(*this);
  InvalidateCommands(false);
}

// Needs no InvalidateCommands of its own, as Paste calls it after adding the records.
void TSourceImageForm::DoCmd_Paste() {
  ClipboardMgr()->Paste(*this);
}

}  // namespace velumo
