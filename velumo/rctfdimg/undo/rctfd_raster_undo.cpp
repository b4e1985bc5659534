// Raster records of the rectified windows' undo handler: the pixels a
// change replaces, stored losslessly (size, depth, resolution, palette and
// raw rows), and their replay, which keeps the pixels it replaces for the
// way back. A record is read and checked whole before the stack or the
// image is touched.
#include <cstring>
#include <new>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/imarex/raster_edit.h"
#include "platform/imarex/raster_geometry.h"
#include "platform/imarex/raster_image_imp.h"
#include "platform/rewinda/undo_streams.h"
#include "velumo/foundation/seams.h"
#include "velumo/rctfdimg/undo/rctfd_img_undo_handler.h"

namespace velumo {
namespace {

using StackRef = Fondix::StdRef<Rewinda::IUndoStack>;
using RasterRef = Fondix::StdRef<Imarex::IRasterImage>;

// Fields of the pixel block before its palette and rows.
struct TRasterHead {
  std::uint32_t width, height, bits, dpiX, dpiY, paletteCount;
};
constexpr std::size_t kHeadBytes = sizeof(TRasterHead);
static_assert(kHeadBytes == 24);

// The block of an image: head, palette entries (r, g, b, a), rows.
bool EncodeRaster(Imarex::IRasterImage* image, std::vector<std::uint8_t>& out) {
  Imarex::TRasterRows rows;
  if (!image || image->GetRows(&rows) != 0 || rows.width == 0) return false;
  TRasterHead head{rows.width, rows.height, rows.bitsPerPixel,
                   0,          0,           std::uint32_t(rows.palette.size())};
  image->GetResolutionX(&head.dpiX);
  image->GetResolutionY(&head.dpiY);
  const std::uint64_t pixels = rows.stride * rows.height;
  try {
    out.resize(kHeadBytes + rows.palette.size() * 4 + pixels);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::uint8_t* p = out.data();
  std::memcpy(p, &head, kHeadBytes);
  p += kHeadBytes;
  for (const Imarex::PaletteEntry& e : rows.palette) {
    *p++ = e.r, *p++ = e.g, *p++ = e.b, *p++ = e.a;
  }
  std::memcpy(p, rows.data, pixels);
  return true;
}

RasterRef DecodeRaster(const std::vector<std::uint8_t>& block) {
  TRasterHead head{};
  if (block.size() < kHeadBytes) return {};
  std::memcpy(&head, block.data(), kHeadBytes);
  std::uint64_t stride = 0, bytes = 0;
  if (head.width == 0 || head.height == 0 || head.paletteCount > 256 ||
      !Imarex::ComputeRasterLayout(head.width, head.height, head.bits, &stride, &bytes) ||
      block.size() != kHeadBytes + std::uint64_t{head.paletteCount} * 4 + bytes)
    return {};
  Imarex::DecodedRaster raster;
  raster.width = head.width;
  raster.height = head.height;
  raster.bitsPerPixel = int(head.bits);
  raster.stride = stride;
  const std::uint8_t* p = block.data() + kHeadBytes;
  for (std::uint32_t i = 0; i < head.paletteCount; ++i, p += 4)
    raster.palette.push_back({p[0], p[1], p[2], p[3]});
  try {
    raster.pixels.assign(p, p + bytes);
  } catch (const std::bad_alloc&) {
    return {};
  }
  auto image = RasterRef::Adopt(new (std::nothrow) Imarex::IRfRasterImageImp());
  if (!image || image->AdoptPixels(std::move(raster)) != 0) return {};
  image->SetResolutionX(head.dpiX);
  image->SetResolutionY(head.dpiY);
  return image;
}

// The block of the rectangle of an image, or of all of it.
bool EncodeArea(Imarex::IRasterImage* image, const Imarex::TPixelRect* rect,
                std::vector<std::uint8_t>& out) {
  if (!rect) return EncodeRaster(image, out);
  RasterRef part;
  return Imarex::CropRaster(image, *rect, &part) == 0 && EncodeRaster(part.get(), out);
}

// One raster record, a step of its own: the whole-image flag, the
// rectangle, the byte count and the block.
bool WriteRasterRecord(Rewinda::IUndoStack* stack, const Rewinda::UndoRedoMark& mark,
                       const Imarex::TPixelRect* rect, const std::vector<std::uint8_t>& block,
                       int keepRedo) {
  if (!stack || block.size() > 0xFFFFFFFFu) return false;
  // Raster records are never part of a larger step.
  if (stack->IsPrimaryUndoOpen() != 0 || stack->BeginStoringPrimaryUndo(mark, keepRedo) != 0)
    return false;
  Rewinda::TUndoOStream* out = stack->GetUndoOStream();
  bool ok = out && out->WriteUInt32(rect ? 0 : 1) == 0;
  if (ok && rect)
    for (std::int32_t v : {rect->left, rect->top, rect->right, rect->bottom})
      ok = ok && out->WriteInt32(v) == 0;
  ok = ok && out->WriteUInt32(std::uint32_t(block.size())) == 0 &&
       out->WriteBytes(block.data(), block.size()) == 0;
  if (!ok) {
    stack->AbortStoring();
    return false;
  }
  stack->EndStoringPrimaryUndo();
  return true;
}

}  // namespace

void IRctfdImgUndoTarget::ReplaceRaster(Imarex::IRasterImage* image) {
  if (image) image->Release();
}

int IRctfdImg_UndoRedo_Handler::StoreRasterBlock(Imarex::IRasterImage* image,
                                                 const Imarex::TPixelRect* rect, int keepRedo) {
  std::vector<std::uint8_t> block;
  if (!EncodeArea(image, rect, block)) return kNotStored;
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  return WriteRasterRecord(stack.get(), {docKey_, this, kRctfdUndoRasterBlock}, rect, block,
                           keepRedo)
             ? 0
             : kNotStored;
}

int IRctfdImg_UndoRedo_Handler::ReplayRaster(std::int32_t key, bool undo, std::uint32_t* flag) {
  if (!target_ || key != docKey_ || !target_->Raster()) return 2;
  const StackRef stack = StackRef::Adopt(GetUndoStack());
  Rewinda::TUndoIStream* in = stack ? stack->GetUndoIStream() : nullptr;
  if (!in) return 2;
  if (stack->IsPuttingBack() == 0) return PutBackRaster(key);
  // Read and check everything first.
  std::uint32_t whole = 0, count = 0;
  Imarex::TPixelRect rect;
  bool ok = in->ReadUInt32(whole) == 0 && whole <= 1;
  if (ok && whole == 0)
    ok = in->ReadInt32(rect.left) == 0 && in->ReadInt32(rect.top) == 0 &&
         in->ReadInt32(rect.right) == 0 && in->ReadInt32(rect.bottom) == 0 && !rect.Empty();
  ok = ok && in->ReadUInt32(count) == 0 && count <= in->Remaining();
  std::vector<std::uint8_t> block;
  if (ok) {
    block.resize(count);
    ok = in->ReadBytes(block.data(), count) == 0;
  }
  RasterRef saved = ok ? DecodeRaster(block) : RasterRef();
  std::uint32_t w = 0, h = 0;
  if (saved && whole == 0)
    ok = saved->GetSize(&w, &h) == 0 && std::int64_t{rect.right} - rect.left == w &&
         std::int64_t{rect.bottom} - rect.top == h;
  // The pixels now shown, for the way back, before anything is dropped.
  std::vector<std::uint8_t> shown;
  const Imarex::TPixelRect* area = whole ? nullptr : &rect;
  RasterRef replaced;
  if (ok && whole)
    replaced = RasterRef::Share(target_->Raster());
  else if (ok && Imarex::CropRaster(target_->Raster(), rect, &replaced) != 0)
    replaced = {};
  if (!ok || !saved || !replaced || !EncodeRaster(replaced.get(), shown)) {
    TMsgBox::Beep();
    return 2;
  }
  block = {};
  // The shown pixels take the replayed record's place on the side the next
  // replay looks at; then the record goes. A step that fails later drops
  // that one and keeps this.
  bool stored = false;
  try {
    stored = WriteRasterRecord(stack.get(), {key, this, kRctfdUndoRasterBlock}, area, shown, 1);
  } catch (...) {
    stack->AbortStoring();
    throw;
  }
  if (!stored) {
    TMsgBox::Beep();
    return 2;
  }
  if (undo) stack->MoveUndoToRedo(key);
  if ((undo ? stack->FlushUndoData(key, 1) : stack->FlushRedoData(key, 1)) != 0) return 2;
  if (flag) *flag = 1;
  replaced_ = {key, whole != 0, rect, std::move(replaced)};
  try {
    ShowPixels(whole != 0, rect, saved.get());
  } catch (...) {
    // None half replayed: the pixels as they were.
    try {
      PutBackRaster(key);
    } catch (...) {
    }
    throw;
  }
  return 0;
}

void IRctfdImg_UndoRedo_Handler::ShowPixels(bool whole, const Imarex::TPixelRect& rect,
                                            Imarex::IRasterImage* pixels) {
  refreshPending_ = true;
  if (whole) {
    pixels->AddRef();
    target_->ReplaceRaster(pixels);
    return;
  }
  Imarex::PasteImage(target_->Raster(), pixels,
                     {0, 0, rect.right - rect.left, rect.bottom - rect.top}, rect.left, rect.top);
  target_->RasterPixelsChanged();
}

int IRctfdImg_UndoRedo_Handler::PutBackRaster(std::int32_t key) {
  TReplacedPixels back = std::move(replaced_);
  replaced_ = {};
  if (!back.pixels || back.key != key || !target_) return 2;
  ShowPixels(back.whole, back.rect, back.pixels.get());
  return 0;
}

}  // namespace velumo
