#include "velumo/imagewin/image_file_write.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include "platform/exifra/picture_metadata.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/deep_rewrite.h"
#include "platform/imarex/codecs/exif_orientation.h"
#include "platform/imarex/codecs/file_holds.h"
#include "platform/imarex/raster_image.h"
#include "platform/joltra/jpeg_blocks.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

constexpr int kNoFile = 2;

// The format the file has now; by its name when its bytes say nothing.
int FileFormat(const std::filesystem::path& file) {
  QFile in(QString::fromStdU16String(file.u16string()));
  if (in.open(QIODevice::ReadOnly)) {
    const QByteArray head = in.read(16);
    const int format = Rasfil::RecogniseFormat(
        {reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())});
    if (format != 0) return format;
  }
  std::u16string ext = file.extension().u16string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char16_t c) { return c < 128 ? char16_t(std::tolower(int(c))) : c; });
  if (ext == u".jpg" || ext == u".jpeg") return Imarex::kImgFormatJpeg;
  if (ext == u".bmp") return Imarex::kImgFormatBmp;
  if (ext == u".tif" || ext == u".tiff") return Imarex::kImgFormatTiff;
  return Imarex::kImgFormatPng;
}

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& file) {
  QFile in(QString::fromStdU16String(file.u16string()));
  if (!in.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = in.readAll();
  return {reinterpret_cast<const std::uint8_t*>(all.constData()),
          reinterpret_cast<const std::uint8_t*>(all.constData()) + all.size()};
}

Joltra::TBlockOp TurnOp(int turn) {
  return turn > 0   ? Joltra::TBlockOp::kTurnCw
         : turn < 0 ? Joltra::TBlockOp::kTurnCcw
                    : Joltra::TBlockOp::kNone;
}

// A JPEG as the program shows it: upright by its orientation.
struct TShownJpeg {
  Joltra::TJpegFrame frame;
  Joltra::TBlockOp upright = Joltra::TBlockOp::kNone;
  std::uint32_t width = 0, height = 0;
};

bool ShownJpeg(std::span<const std::uint8_t> jpeg, TShownJpeg* shown) {
  if (!Joltra::ReadFrame(jpeg, &shown->frame)) return false;
  shown->upright = Joltra::UprightOp(Imarex::JpegOrientation(jpeg));
  const bool swaps = Joltra::Swaps(shown->upright);
  shown->width = swaps ? shown->frame.height : shown->frame.width;
  shown->height = swaps ? shown->frame.width : shown->frame.height;
  return true;
}

// The part of the picture as shown whose blocks the op moves whole.
Imarex::TPixelRect KeptByBlocks(const TShownJpeg& shown, Joltra::TBlockOp op) {
  const Joltra::TEdge edge = Joltra::CutEdge(op, shown.frame);
  const Joltra::TBlockRect stored{0, 0, shown.frame.width - edge.columns,
                                  shown.frame.height - edge.rows};
  const Joltra::TBlockRect r =
      Joltra::MapRect(shown.upright, shown.frame.width, shown.frame.height, stored);
  return {std::int32_t(r.left), std::int32_t(r.top), std::int32_t(r.left + r.width),
          std::int32_t(r.top + r.height)};
}

bool SameRect(const Imarex::TPixelRect& a, const Imarex::TPixelRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The old JPEG's blocks turned or cut as the raster was: false where they
// cannot move whole, or the result is not the raster's size.
bool MoveBlocks(std::span<const std::uint8_t> old, const TImageRewrite& how, std::uint32_t w,
                std::uint32_t h, std::vector<std::uint8_t>* out) {
  TShownJpeg shown;
  if (!ShownJpeg(old, &shown)) return false;
  const Joltra::TBlockOp turn = TurnOp(how.turn);
  const Joltra::TBlockOp op = Joltra::Then(shown.upright, turn);
  int rc = Joltra::kBlocksFailed;
  if (!how.cut) {
    rc = Joltra::TransformBlocks(old, op, nullptr, false, out);
  } else if (SameRect(how.rect, KeptByBlocks(shown, op))) {
    // The cut is the edge the blocks leave.
    rc = Joltra::TransformBlocks(old, op, nullptr, true, out);
  } else {
    const Imarex::TPixelRect& r = how.rect;
    if (r.Empty() || r.left < 0 || r.top < 0 || std::uint32_t(r.right) > shown.width ||
        std::uint32_t(r.bottom) > shown.height)
      return false;
    const Joltra::TBlockRect cut =
        Joltra::MapRect(turn, shown.width, shown.height,
                        {std::uint32_t(r.left), std::uint32_t(r.top),
                         std::uint32_t(r.right - r.left), std::uint32_t(r.bottom - r.top)});
    rc = Joltra::TransformBlocks(old, op, &cut, false, out);
  }
  Joltra::TJpegFrame made;
  return rc == Joltra::kBlocksOk && Joltra::ReadFrame(*out, &made) && made.width == w &&
         made.height == h;
}

// Samples finer than 8 bits turned or cut at their own depth, where the
// format has a way: false where not, or the result is not the raster's
// size.
bool MoveDeepSamples(int format, std::span<const std::uint8_t> old, const TImageRewrite& how,
                     std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>* out) {
  Imarex::FileHolds holds;
  if (!Imarex::ProbeFileHolds(format, old, &holds) || holds.bitsPerSample <= 8) return false;
  Imarex::DeepChange change;
  change.cut = how.cut;
  change.left = how.rect.left;
  change.top = how.rect.top;
  change.right = how.rect.right;
  change.bottom = how.rect.bottom;
  change.turn = how.turn;
  Imarex::DecodedRaster made;
  Imarex::DecodeLimits limits;
  limits.headerOnly = true;
  return Imarex::RewriteDeep(format, old, change, out) == Imarex::kCodecOk &&
         Imarex::Decode(format, *out, made, limits) == Imarex::kCodecOk && made.width == w &&
         made.height == h;
}

}  // namespace

int MakeNewImageFile(const std::filesystem::path& old, Imarex::IRasterImage* raster,
                     const TImageRewrite& how, TNewImageFile* made, std::error_code* why) {
  if (why) why->clear();
  *made = {};
  if (!raster) return kNoFile;
  // Read before the write: the file may be the one replaced.
  const int format = FileFormat(old);
  const std::vector<std::uint8_t> oldBytes = FileBytes(old);
  const auto metadata = Exifra::ReadPictureMetadata(old);
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  std::vector<std::uint8_t>& bytes = made->bytes;
  const bool jpeg = format == Imarex::kImgFormatJpeg && !oldBytes.empty();
  const bool changed = how.cut || how.turn != 0;
  bool moved = false;
  if (jpeg && changed) moved = made->blocksKept = MoveBlocks(oldBytes, how, w, h, &bytes);
  if (!moved && changed) moved = MoveDeepSamples(format, oldBytes, how, w, h, &bytes);
  if (!moved) {
    bytes.clear();
    try {
      // A JPEG coded again as it was coded, so that it keeps its detail.
      if (const int rc = Imarex::EncodeLike(format, raster->View(), oldBytes, bytes); rc != 0)
        return rc;
    } catch (const std::exception&) {
      return Imarex::kCodecWriteFailed;
    }
    Joltra::TJpegFrame frame;
    made->codedAgain = jpeg && changed && !how.codingAgainChosen;
    made->inksLost = jpeg && Joltra::ReadFrame(oldBytes, &frame) && frame.components == 4;
  }
  if (metadata) made->warnings = Exifra::MetadataWarnings(*metadata);
  int put = Exifra::kMetadataPut;
  if (jpeg)
    put = Exifra::CarryJpegSegments(metadata.get(), oldBytes, {w, h}, made->blocksKept, &bytes,
                                    &made->lost);
  // Other formats, and a JPEG whose segments lie out of the usual order:
  // the metadata writer, which reads them as it can.
  if (metadata && (!jpeg || put == Exifra::kMetadataFailed))
    put = Exifra::PutPictureMetadata(*metadata, {w, h}, &bytes, &made->lost);
  else if (!metadata && put == Exifra::kMetadataFailed)
    put = Exifra::kMetadataPut;
  if (put == Exifra::kMetadataFailed) {
    if (why) *why = MetadataNotCarried();
    return Imarex::kCodecWriteFailed;
  }
  if (format == Imarex::kImgFormatPng) Exifra::CarryPngText(oldBytes, &bytes);
  // The pages after the first as they are, where they are of a kind the
  // program writes (the user was told of others before).
  Imarex::FileHolds holds;
  if (format == Imarex::kImgFormatTiff && Imarex::ProbeFileHolds(format, oldBytes, &holds) &&
      holds.pages > 1 && Imarex::TiffCarriable(oldBytes).otherPages) {
    if (const int rc = Imarex::AppendTiffPages(oldBytes, &bytes); rc != 0) return rc;
  }
  return 0;
}

int WriteNewImageFile(const std::filesystem::path& file, const TNewImageFile& made,
                      std::error_code* why) {
  if (why) why->clear();
  if (file.empty() || made.bytes.empty()) return kNoFile;
  errno = 0;
  const int rc = Rasfil::WriteFileReplacing(file, [&made](Flumex::IFlxOStream* stream) {
    return stream->Write(made.bytes.data(), made.bytes.size()) == Flumex::kFlxOk
               ? Imarex::kCodecOk
               : Imarex::kCodecWriteFailed;
  });
  if (rc != 0 && why && errno != 0) *why = {errno, std::generic_category()};
  return rc;
}

TBlockTurn BlockTurnOf(const std::filesystem::path& file, int turn) {
  TBlockTurn t;
  if (FileFormat(file) != Imarex::kImgFormatJpeg) return t;
  const std::vector<std::uint8_t> bytes = FileBytes(file);
  TShownJpeg shown;
  if (!ShownJpeg(bytes, &shown)) return t;
  t.blocks = true;
  t.width = shown.width;
  t.height = shown.height;
  t.kept = KeptByBlocks(shown, Joltra::Then(shown.upright, TurnOp(turn)));
  t.edgeCut = !SameRect(t.kept, {0, 0, std::int32_t(shown.width), std::int32_t(shown.height)});
  return t;
}

TFileHolds UncarriedOf(const std::filesystem::path& file) {
  const int format = FileFormat(file);
  Imarex::FileHolds holds;
  if (!Imarex::ProbeFileHolds(format, FileBytes(file), &holds)) return {};
  // A PNG keeps its depth through a turn or a crop; a TIFF its depth and
  // pages where they are of a layout the program writes.
  if (format == Imarex::kImgFormatPng) holds.bitsPerSample = 8;
  TFileHolds uncarried{holds.pages, holds.bitsPerSample};
  if (format == Imarex::kImgFormatTiff) {
    const Imarex::TiffCarry carry = Imarex::TiffCarriable(FileBytes(file));
    if (carry.firstPage) uncarried.bitsPerSample = 8;
    if (carry.otherPages) {
      uncarried.pages = 1;
      uncarried.previews = carry.previews;
    }
    uncarried.pagesBeyond = carry.pagesBeyond;
  }
  return uncarried;
}

std::filesystem::path ImageFilePath(VelumoLib::IVelumoImage* image) {
  std::u16string name(VelumoLib::kFileNameChars + 1, u'\0');
  std::uint32_t length = 0;
  if (!image || image->GetFileName(name.data(), &length) != 0) return {};
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return name;
}

int WriteRasterOverImageFile(const std::filesystem::path& file, Imarex::IRasterImage* raster,
                             std::error_code* why) {
  return WriteRasterInFormatOf(file, file, raster, why);
}

int WriteRasterInFormatOf(const std::filesystem::path& formatOf, const std::filesystem::path& file,
                          Imarex::IRasterImage* raster, std::error_code* why) {
  if (why) why->clear();
  if (file.empty() || !raster) return kNoFile;
  TNewImageFile made;
  if (const int rc = MakeNewImageFile(formatOf, raster, {}, &made, why); rc != 0) return rc;
  // Nothing asks here: a rewrite that would lose metadata is not written.
  if (!made.lost.empty()) {
    if (why) *why = MetadataNotCarried();
    return Imarex::kCodecWriteFailed;
  }
  return WriteNewImageFile(file, made, why);
}

}  // namespace velumo
