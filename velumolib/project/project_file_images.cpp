// Work-file chunks of the image lists, their thumbnails and the optical axis
// of rectified images.
#include <cstring>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_image_imp.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file_chunks.h"

namespace VelumoLib::PrjChunks {

using namespace PrjBytes;
namespace R = ProjectResult;

// Without kPrjSaveOneImage every record passes. With it both IDs must match, so the requested
// computed ID under another source image is still left out.
bool CmpSelected(const VLS_CMPIMAGE& rec, const SaveContext& c) {
  return !c.OneImage() || (rec.SrcImageID == c.Parms->SrcImageID && rec.ID == c.Parms->CmpImageID);
}

namespace {

// ID (4), name (256), image information (1348) and axis point (16) add up to 1624; the 12-byte
// element header is not counted.
constexpr uint32_t kSImgSize = 1624;
// The part both kinds share: two IDs (8), name (256), image information (1348) and kind (4).
constexpr uint32_t kCImgCommon = 1616;
constexpr uint32_t kCImgMosa = 1620;
// 1616 plus four doubles (32) and four points of 16 bytes (64) gives 1712.
constexpr uint32_t kCImgRect = 1712;
// Bounds a count read from a file before it drives a loop or a size calculation.
constexpr uint32_t kMaxSrcImages = 2000;
constexpr uint32_t kMaxCmpImages = 100000;
constexpr uint32_t kAxisPayload = 24;

// The image information after its size field: texts as 8-bit fields, three
// reserved bytes before the 32-bit fields (1348 bytes).
void PutImageInfo(Record& r, size_t off, const VelumoImageInfo& info) {
  r.Ansi(off, 80, WideField(info.Code, 80));
  r.Ansi(off + 80, 120, WideField(info.Subject, 120));
  r.Ansi(off + 200, 1024, WideField(info.Description, 1024));
  r.Ansi(off + 1224, 80, WideField(info.Author, 80));
  // Copies Year and the bytes right after it as one run, so the memory layout of VelumoImageInfo
  // is part of the file format. Bytes 1313 to 1315 keep the record's zeros; the next run starts at
  // 1316 and ends at 1348.
  std::memcpy(r.at(off + 1304), &info.Year, 9);
  std::memcpy(r.at(off + 1316), &info.FocalDistance, 32);
}

void GetImageInfo(const uint8_t* p, VelumoImageInfo* info) {
  SetWideField(info->Code, 80, GetAnsi(p, 80));
  SetWideField(info->Subject, 120, GetAnsi(p + 80, 120));
  SetWideField(info->Description, 1024, GetAnsi(p + 200, 1024));
  SetWideField(info->Author, 80, GetAnsi(p + 1224, 80));
  // Must mirror the two copies in PutImageInfo, lengths included.
  std::memcpy(&info->Year, p + 1304, 9);
  std::memcpy(&info->FocalDistance, p + 1316, 32);
}

void PutPoint(Record& r, size_t off, const T_POINT2D& p) {
  r.F64(off, p.x);
  r.F64(off + 8, p.y);
}
T_POINT2D GetPoint(const uint8_t* p) {
  return {GetF64(p), GetF64(p + 8)};
}

}  // namespace

unsigned WriteSrcImageList(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  const uint32_t count = c.OneImage() ? 1 : project.SrcImageRecCount();
  // Elements are all the same size, so the chunk size is worked out up front: two images give 2 *
  // 1636 + 8 = 3280, the 8 being the count and the next ID. With one image the count is fixed at
  // 1, so the requested source ID must exist in the project.
  w.Header(count * (kSImgSize + 12) + 8, kV10, Tag("SImL"));
  w.U32(count);
  w.U32(project.NextSrcImageID());
  for (uint32_t i = 0; i < project.SrcImageRecCount(); ++i) {
    const VLS_SRCIMAGE& src = *project.SrcImageRecAt(i);
    if (c.OneImage() && src.ID != c.Parms->SrcImageID) continue;
    Record r(kSImgSize);
    r.U32(0, src.ID);
    r.Ansi(4, 256, WideField(src.FileName, kFileNameChars));
    PutImageInfo(r, 260, src.Info);
    PutPoint(r, 1608, src.OpticalAxis);
    w.Header(kSImgSize, kV10, Tag("SImg"));
    w.Bytes(r.bytes());
  }
  // Must come after the list, since ReadUprightList looks the IDs up among images already loaded.
  WriteUprightList(w, c);
  return R::kOk;
}

void WriteUprightList(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < project.SrcImageRecCount(); ++i) {
    const VLS_SRCIMAGE& src = *project.SrcImageRecAt(i);
    if (src.Upright && (!c.OneImage() || src.ID == c.Parms->SrcImageID)) ids.push_back(src.ID);
  }
  // Without upright images the file is as earlier versions wrote it.
  if (ids.empty()) return;
  // Three upright images give a payload of 4 + 12 = 16 bytes.
  w.Header(uint32_t(4 + 4 * ids.size()), kV10, Tag("SUpr"));
  w.U32(uint32_t(ids.size()));
  for (uint32_t id : ids) w.U32(id);
}

unsigned ReadUprightList(Reader& r, const ChunkHeader& h, LoadContext& c) {
  uint32_t count = 0;
  // The limit is tested before the product, so 4 + 4 * count is at most 8004 and cannot wrap; the
  // chunk size must then match it exactly.
  if (h.Version != kV10 || !r.U32(&count) || count > kMaxSrcImages || h.Size != 4 + 4 * count)
    return R::kNoData;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    if (!r.U32(&id)) return R::kNoData;
    VLS_SRCIMAGE* rec = nullptr;
    // An ID that finds no image is passed over and does not fail the load.
    if (c.Project->GetSrcImageRecByID(id, &rec) == R::kOk && rec) rec->Upright = true;
  }
  return R::kOk;
}

unsigned ReadSrcImageList(Reader& r, const ChunkHeader& h, LoadContext& c) {
  uint32_t count, next;
  if (h.Version != kV10 || !r.U32(&count) || !r.U32(&next) || count > kMaxSrcImages)
    return R::kNoData;
  // The counter comes from the file and is not derived from the highest ID read.
  c.Project->SetNextSrcImageID(next);
  for (uint32_t i = 0; i < count; ++i) {
    ChunkHeader e;
    if (!ReadHeader(r, &e) || e.Size != kSImgSize || e.Version != kV10 || e.Tag != Tag("SImg"))
      return R::kNoData;
    const uint8_t* p = r.Take(kSImgSize);
    if (!p) return R::kNoData;
    std::unique_ptr<VLS_SRCIMAGE> rec;
    if (unsigned rc = c.Project->AllocVLS_SRCIMAGE(&rec)) return rc;
    rec->ID = GetU32(p);
    SetWideField(rec->FileName, kFileNameChars, GetAnsi(p + 4, 256));
    GetImageInfo(p + 260, &rec->Info);
    rec->OpticalAxis = GetPoint(p + 1608);
    // Ownership passes to the project here; on an earlier return the unique_ptr frees the record.
    // Images appended before a later failure are not taken back by this reader.
    if (unsigned rc = c.Project->AppendSrcImageRec(std::move(rec))) return rc;
  }
  return R::kOk;
}

unsigned WriteCmpImageList(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  // The size is left open until End because the elements differ in length: one kCompKindMosa and
  // one kCompKindRect record give 8 + 1632 + 1724 = 3364 bytes.
  const size_t header = w.Begin(kV10, Tag("CImL"));
  const uint32_t count = c.OneImage() ? 1 : project.CmpImageRecCount();
  w.U32(count);
  w.U32(project.NextCmpImageID());
  for (uint32_t i = 0; i < project.CmpImageRecCount(); ++i) {
    const VLS_CMPIMAGE& cmp = *project.CmpImageRecAt(i);
    if (!CmpSelected(cmp, c)) continue;
    // A kCompKindRect record without Rctfd counts as neither kind and ends the write with kNoData.
    const bool rect = cmp.CompKind == kCompKindRect && cmp.Rctfd;
    if (!rect && cmp.CompKind != kCompKindMosa) return R::kNoData;
    // For kCompKindMosa the four bytes after the common part stay zero.
    Record r(rect ? kCImgRect : kCImgMosa);
    r.U32(0, cmp.ID);
    r.U32(4, cmp.SrcImageID);
    r.Ansi(8, 256, WideField(cmp.FileName, kFileNameChars));
    PutImageInfo(r, 264, cmp.Info);
    r.U32(1612, cmp.CompKind);
    if (rect) {
      r.F64(kCImgCommon, cmp.Omega);
      r.F64(kCImgCommon + 8, cmp.Fi);
      r.F64(kCImgCommon + 16, cmp.Kappa);
      r.F64(kCImgCommon + 24, cmp.FocalDist);
      for (int k = 0; k < 4; ++k) PutPoint(r, kCImgCommon + 32 + 16 * k, cmp.Trapezium[k]);
    }
    w.Header(uint32_t(r.bytes().size()), kV10, Tag("CImg"));
    w.Bytes(r.bytes());
  }
  w.End(header);
  return R::kOk;
}

unsigned ReadCmpImageList(Reader& r, const ChunkHeader& h, LoadContext& c) {
  uint32_t count, next;
  if (h.Version != kV10 || !r.U32(&count) || !r.U32(&next) || count > kMaxCmpImages)
    return R::kNoData;
  c.Project->SetNextCmpImageID(next);
  for (uint32_t i = 0; i < count; ++i) {
    ChunkHeader e;
    if (!ReadHeader(r, &e) || e.Version != kV10 || e.Tag != Tag("CImg") || e.Size <= kCImgCommon)
      return R::kNoData;
    const uint8_t* p = r.Take(kCImgCommon);
    if (!p) return R::kNoData;
    // The kind is the last field of the common part, hence the read in two steps. Kind and size
    // must agree: a kCompKindRect element of 1620 bytes is refused before its tail is read.
    const uint32_t kind = GetU32(p + 1612);
    if (!(kind == kCompKindMosa && e.Size == kCImgMosa) &&
        !(kind == kCompKindRect && e.Size == kCImgRect))
      return R::kNoData;
    const uint8_t* tail = r.Take(e.Size - kCImgCommon);
    if (!tail) return R::kNoData;
    std::unique_ptr<VLS_CMPIMAGE> rec;
    if (unsigned rc = c.Project->AllocVLS_CMPIMAGE(kind, &rec)) return rc;
    rec->ID = GetU32(p);
    rec->SrcImageID = GetU32(p + 4);
    SetWideField(rec->FileName, kFileNameChars, GetAnsi(p + 8, 256));
    GetImageInfo(p + 264, &rec->Info);
    // The points start at 32, 48, 64 and 80 and end at 96, which is 1712 - 1616. A kCompKindMosa
    // tail is consumed only to reach the next element.
    if (kind == kCompKindRect) {
      rec->Omega = GetF64(tail);
      rec->Fi = GetF64(tail + 8);
      rec->Kappa = GetF64(tail + 16);
      rec->FocalDist = GetF64(tail + 24);
      for (int k = 0; k < 4; ++k) rec->Trapezium[k] = GetPoint(tail + 32 + 16 * k);
    }
    if (unsigned rc = c.Project->AppendCmpImageRec(std::move(rec))) return rc;
  }
  return R::kOk;
}

unsigned WriteCmpOpticalAxis(Writer& w, const VLS_CMPIMAGE& cmp) {
  // Two IDs and two doubles fill the 24 bytes.
  w.Header(kAxisPayload, kV10, Tag("RAxs"));
  w.U32(cmp.SrcImageID);
  w.U32(cmp.ID);
  w.F64(cmp.OpticalAxis.x);
  w.F64(cmp.OpticalAxis.y);
  return R::kOk;
}

// The reference from the lookup is held only until return; the one from QueryInterface goes to
// out. A computed image without the rectified interface gives kNoData, and out stays untouched on
// every failure.
unsigned RectifiedOf(IVelumoProjectImp* project, uint32_t srcID, uint32_t cmpID,
                     Fondix::StdRef<IVelumoRectifiedImage>* out) {
  IVelumoCmpImage* image = nullptr;
  if (unsigned rc = project->GetCmpImageByID(srcID, cmpID, &image)) return rc;
  auto held = Fondix::StdRef<IVelumoCmpImage>::Adopt(image);
  void* rect = nullptr;
  if (held->QueryInterface(IID_IVelumoRectifiedImage, &rect) != Fondix::kQIOk || !rect)
    return R::kNoData;
  *out = Fondix::StdRef<IVelumoRectifiedImage>::Adopt(static_cast<IVelumoRectifiedImage*>(rect));
  return R::kOk;
}

unsigned ReadCmpOpticalAxis(Reader& r, const ChunkHeader& h, LoadContext& c) {
  if (h.Version != kV10 || h.Size != kAxisPayload) return R::kNoData;
  const uint8_t* p = r.Take(kAxisPayload);
  if (!p) return R::kNoData;
  Fondix::StdRef<IVelumoRectifiedImage> rect;
  // The computed image must already be loaded, as a failed lookup ends the read with its code.
  if (unsigned rc = RectifiedOf(c.Project, GetU32(p), GetU32(p + 4), &rect)) return rc;
  const T_POINT2D axis = GetPoint(p + 8);
  return rect->SetOpticalAxis(&axis);
}

namespace {

// One thumbnail element: {12 + N, 1.0, tag}, {id, encoding, N}, N bytes.
unsigned WriteThumbnail(Writer& w, uint32_t tag, uint32_t id, Imarex::IRasterImage* image) {
  // An image without a picture still gets an element, marked JPEG with N = 0 and size 12, so the
  // number of elements matches the count in the list's head.
  uint32_t encoding = Tag("JPEG");
  std::vector<uint8_t> data;
  if (image) {
    uint32_t bits = 0;
    if (int rc = image->GetBitsPerPixel(&bits)) return unsigned(rc);
    // 24-bit pictures go out as JPEG, other depths as BMP. The tag and the format must change
    // together, because the reader picks the decoder by the tag.
    const bool jpeg = bits == 24;
    if (!jpeg) encoding = Tag("WBMP");
    auto mem = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
    if (!mem) return R::kNoMemory;
    uint64_t written = 0;
    const int format = jpeg ? Imarex::kImgFormatJpeg : Imarex::kImgFormatBmp;
    if (int rc = image->SaveToStream(format, mem.get(), &written)) return unsigned(rc);
    data = mem->DetachData();
  }
  // A picture of 5000 bytes gives an element size of 5012, and 5024 bytes with the header.
  w.Header(uint32_t(12 + data.size()), kV10, tag);
  w.U32(id);
  w.U32(encoding);
  w.U32(uint32_t(data.size()));
  w.Bytes(data);
  return R::kOk;
}

// The decoded thumbnail, or a blank 64 x 64 one when there are no bytes or
// the decoder makes no image.
unsigned MakeThumbnail(IVelumoProjectImp* project, int format, const uint8_t* data, uint32_t size,
                       Fondix::StdRef<Imarex::IRasterImage>* out) {
  Imarex::IImgIOExpert* expert = project->ImgIOExpert();
  auto image = Fondix::StdRef<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp(expert));
  bool decoded = false;
  // ReadThumbnailList lets format 0 through only with size 0, so the decoder is not called with
  // it. A project without an expert gets the blank picture even when there are bytes.
  if (size != 0 && expert) {
    Imarex::IImageFileReader* reader = nullptr;
    if (int rc = expert->CreateImageReader(&reader)) return unsigned(rc);
    auto heldReader = Fondix::StdRef<Imarex::IImageFileReader>::Adopt(reader);
    auto mem = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
    if (!mem) return R::kNoMemory;
    mem->AttachMemory(data, size);
    // A decoder failure is not passed on: a damaged picture costs its thumbnail, not the whole
    // load.
    decoded = reader->ReadFromStream(format, size, mem.get(), image.get()) == 0;
  }
  if (!decoded) {
    // An image saved with N = 0 therefore comes back with a 24-bit blank, which the next save
    // writes as JPEG.
    if (int rc = image->Create(64, 64, 24)) return unsigned(rc);
  }
  *out = image;
  return R::kOk;
}

}  // namespace

unsigned WriteSrcThumbnails(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  // Picture lengths are known only once encoded, so End sets the chunk size.
  const size_t header = w.Begin(kV10, Tag("SThL"));
  w.U32(c.OneImage() ? 1 : project.SrcImageRecCount());
  for (uint32_t i = 0; i < project.SrcImageRecCount(); ++i) {
    const VLS_SRCIMAGE& src = *project.SrcImageRecAt(i);
    if (c.OneImage() && src.ID != c.Parms->SrcImageID) continue;
    if (unsigned rc = WriteThumbnail(w, Tag("SThu"), src.ID, src.Thumbnail.get())) return rc;
  }
  w.End(header);
  return R::kOk;
}

unsigned WriteCmpThumbnails(Writer& w, const SaveContext& c) {
  IVelumoProjectImp& project = *c.Project;
  for (uint32_t i = 0; i < project.SrcImageRecCount(); ++i) {
    const uint32_t srcID = project.SrcImageRecAt(i)->ID;
    if (c.OneImage() && srcID != c.Parms->SrcImageID) continue;
    uint32_t count = 0;
    project.GetCmpImageCount(srcID, &count);
    // A source image without computed images still gets a chunk, with count 0. The source ID
    // stands once in the head because the elements carry only the computed ID, and the reader
    // needs both for its lookup.
    const size_t header = w.Begin(kV10, Tag("CThL"));
    w.U32(srcID);
    w.U32(count);
    for (uint32_t k = 0; k < count; ++k) {
      VLS_CMPIMAGE* cmp = nullptr;
      if (unsigned rc = project.GetCmpImageRecByIDAndIndex(srcID, k, &cmp)) return rc;
      if (unsigned rc = WriteThumbnail(w, Tag("CThu"), cmp->ID, cmp->Thumbnail.get())) return rc;
    }
    w.End(header);
  }
  return R::kOk;
}

unsigned ReadThumbnailList(Reader& r, const ChunkHeader& h, LoadContext& c) {
  const bool cmp = h.Tag == Tag("CThL");
  uint32_t srcID = 0, count = 0;
  // Only "CThL" has a source ID before the count; for "SThL" the && skips that read, which would
  // otherwise swallow the count.
  if (h.Version != kV10 || (cmp && !r.U32(&srcID)) || !r.U32(&count)) return R::kNoData;
  // Each element takes at least 24 bytes.
  if (uint64_t(count) * 24 > r.Remaining()) return R::kNoData;
  for (uint32_t i = 0; i < count; ++i) {
    ChunkHeader e;
    if (!ReadHeader(r, &e) || e.Tag != Tag(cmp ? "CThu" : "SThu") || e.Version != kV10 ||
        e.Size < 12)
      return R::kNoData;
    Reader el;
    if (!r.Sub(e.Size, &el)) return R::kNoData;
    uint32_t id, encoding, n;
    // These reads need no check, since the element holds at least 12 bytes.
    el.U32(&id);
    el.U32(&encoding);
    el.U32(&n);
    // The picture fills the element exactly.
    if (uint64_t(12) + n != e.Size) return R::kNoData;
    const uint8_t* data = el.Take(n);
    if (!data) return R::kNoData;
    int format = 0;
    if (encoding == Tag("JPEG")) format = Imarex::kImgFormatJpeg;
    if (encoding == Tag("WBMP")) format = Imarex::kImgFormatBmp;
    // An unknown encoding is accepted only for an empty picture.
    if (n != 0 && format == 0) return R::kNoData;
    // The image lists must be read before this chunk: an ID without a record ends the read, unlike
    // in ReadUprightList.
    VLS_IMAGEBASE* base = nullptr;
    if (cmp) {
      VLS_CMPIMAGE* rec = nullptr;
      if (unsigned rc = c.Project->GetCmpImageRecByID(srcID, id, &rec)) return rc;
      base = rec;
    } else {
      VLS_SRCIMAGE* rec = nullptr;
      if (unsigned rc = c.Project->GetSrcImageRecByID(id, &rec)) return rc;
      base = rec;
    }
    Fondix::StdRef<Imarex::IRasterImage> image;
    if (unsigned rc = MakeThumbnail(c.Project, format, data, n, &image)) return rc;
    base->Thumbnail = image;
  }
  return R::kOk;
}

}  // namespace VelumoLib::PrjChunks
