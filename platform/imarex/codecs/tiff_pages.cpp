// TIFF pages read and written at their own depth and layout through
// libtiff on memory: the first page turned or cut, the others carried.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/codec_internal.h"
#include "platform/imarex/codecs/deep_rewrite.h"
#include "platform/imarex/codecs/deep_samples.h"
#include "platform/imarex/codecs/tiff_memory.h"

namespace Imarex {

namespace CodecDetail {

namespace {

// Bounds the directory walk in both TiffCarriable and AppendTiffPages, so the two stop at the same
// page.
constexpr uint32_t kMaxPages = 65535;
constexpr uint64_t kStripTarget = 256 * 1024;

// Text tags a page carries as they are.
constexpr ttag_t kTextTags[] = {
    TIFFTAG_DOCUMENTNAME, TIFFTAG_IMAGEDESCRIPTION, TIFFTAG_MAKE,     TIFFTAG_MODEL,
    TIFFTAG_PAGENAME,     TIFFTAG_SOFTWARE,         TIFFTAG_DATETIME, TIFFTAG_ARTIST,
    TIFFTAG_HOSTCOMPUTER, TIFFTAG_COPYRIGHT};

// Colour tags of so many numbers.
struct FloatTag {
  ttag_t tag;
  // libtiff hands back a bare pointer for these tags, so the length has to be known here.
  uint32_t count;
};
constexpr FloatTag kFloatTags[] = {{TIFFTAG_WHITEPOINT, 2},
                                   {TIFFTAG_PRIMARYCHROMATICITIES, 6},
                                   {TIFFTAG_REFERENCEBLACKWHITE, 6},
                                   {TIFFTAG_YCBCRCOEFFICIENTS, 3}};

// The tags of a page that the program writes again.
struct PageTags {
  // The defaults hold wherever ReadTags finds no value. Use a fresh object for each page: ReadTags
  // appends to texts and floats and leaves absent fields as they were.
  uint32_t width = 0, height = 0;
  uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t sampleFormat = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
  uint16_t predictor = PREDICTOR_NONE, resUnit = RESUNIT_INCH, orientation = ORIENTATION_TOPLEFT;
  bool hasRes = false;
  float xres = 0, yres = 0;
  std::vector<uint16_t> extra;
  // Filled together, 1 << bps entries each, and only for palette pages; WriteTags takes an empty
  // mapR to mean that there is no colour map.
  std::vector<uint16_t> mapR, mapG, mapB;
  std::vector<uint8_t> icc;
  bool tiled = false;
  uint32_t rowsPerStrip = 0, tileW = 0, tileH = 0;
  uint32_t subfile = 0;
  bool hasPage = false;
  uint16_t page = 0, pages = 0;
  uint16_t ycbcrSub[2] = {2, 2};
  uint16_t ycbcrPositioning = 0;
  std::vector<std::pair<ttag_t, std::string>> texts;
  std::vector<std::pair<ttag_t, std::vector<float>>> floats;
};

// Codings libtiff writes back as they are; others (but JPEG) become deflate.
bool Writes(uint16_t compression, uint16_t bps) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
      return true;
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
      // The fax codings hold one-bit samples only; a deeper page is sent to deflate.
      return bps == 1;
    default:
      return false;
  }
}

bool IsJpeg(uint16_t compression) {
  return compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
}

// Fails only when the size or the photometric tag is missing, or a side is zero. The arrays and
// strings libtiff returns belong to its handle and go stale when the directory changes, so they
// are copied into p.
bool ReadTags(TIFF* t, PageTags* p) {
  if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p->width) ||
      !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p->height) || p->width == 0 || p->height == 0)
    return false;
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p->bps);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p->spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &p->planar);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &p->sampleFormat);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p->compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &p->orientation);
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p->photometric)) return false;
  // The predictor belongs to the codec, and libtiff knows the tag only while a codec that uses it
  // is active. Pages in other codings keep PREDICTOR_NONE.
  if (p->compression == COMPRESSION_LZW || p->compression == COMPRESSION_ADOBE_DEFLATE ||
      p->compression == COMPRESSION_DEFLATE)
    TIFFGetFieldDefaulted(t, TIFFTAG_PREDICTOR, &p->predictor);
  p->hasRes = TIFFGetField(t, TIFFTAG_XRESOLUTION, &p->xres) &&
              TIFFGetField(t, TIFFTAG_YRESOLUTION, &p->yres);
  TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &p->resUnit);
  uint16_t count = 0;
  uint16_t* extra = nullptr;
  if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &extra) && extra)
    p->extra.assign(extra, extra + count);
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (p->photometric == PHOTOMETRIC_PALETTE && p->bps <= 16 &&
      TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b) {
    // One entry per sample value, so 8 bits give 256. The limit of 16 bits above keeps the shift
    // and the copy in range.
    const size_t n = size_t(1) << p->bps;
    p->mapR.assign(r, r + n);
    p->mapG.assign(g, g + n);
    p->mapB.assign(b, b + n);
  }
  uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
    p->icc.assign(static_cast<uint8_t*>(icc), static_cast<uint8_t*>(icc) + iccSize);
  p->tiled = TIFFIsTiled(t) != 0;
  if (p->tiled) {
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &p->tileW);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &p->tileH);
  } else {
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &p->rowsPerStrip);
  }
  TIFFGetFieldDefaulted(t, TIFFTAG_SUBFILETYPE, &p->subfile);
  p->hasPage = TIFFGetField(t, TIFFTAG_PAGENUMBER, &p->page, &p->pages) != 0;
  if (p->photometric == PHOTOMETRIC_YCBCR) {
    TIFFGetFieldDefaulted(t, TIFFTAG_YCBCRSUBSAMPLING, &p->ycbcrSub[0], &p->ycbcrSub[1]);
    TIFFGetField(t, TIFFTAG_YCBCRPOSITIONING, &p->ycbcrPositioning);
  }
  for (const ttag_t tag : kTextTags) {
    const char* text = nullptr;
    if (TIFFGetField(t, tag, &text) && text) p->texts.emplace_back(tag, text);
  }
  for (const FloatTag& f : kFloatTags) {
    float* values = nullptr;
    if (TIFFGetField(t, f.tag, &values) && values)
      p->floats.emplace_back(f.tag, std::vector<float>(values, values + f.count));
  }
  return true;
}

// Samples in YCbCr of finer chroma than luma: rows of blocks, not pixels.
bool Subsampled(const PageTags& p) {
  // With 2 by 2 subsampling four luma samples share one Cb and one Cr, so a pixel has no bytes of
  // its own to move. JPEG pages are left out here because the callers test for them separately.
  return p.photometric == PHOTOMETRIC_YCBCR && !IsJpeg(p.compression) &&
         (p.ycbcrSub[0] != 1 || p.ycbcrSub[1] != 1);
}

// Whether every strip or tile of the page lies inside the file, and the
// samples they claim could come from their bytes: checked before anything
// is allocated for them.
bool FitsFile(TIFF* t, uint64_t fileSize) {
  const bool tiled = TIFFIsTiled(t) != 0;
  const uint32_t n = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
  const uint64_t each = tiled ? TIFFTileSize64(t) : TIFFStripSize64(t);
  if (n == 0 || each == 0) return false;
  uint64_t coded = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t at = TIFFGetStrileOffset(t, i), count = TIFFGetStrileByteCount(t, i);
    // Comparing with fileSize - at, once at is known not to exceed fileSize, avoids a sum that
    // could wrap. In a file of 1000 bytes, 200 bytes at offset 900 fail because 200 > 100.
    if (count == 0 || at > fileSize || count > fileSize - at) return false;
    coded += count;
  }
  // The division keeps each * n from overflowing. Every strip or tile counts at full size: ten
  // strips of 8192 claim 81920 bytes, which the coded bytes times kMaxInflation must reach.
  return each <= UINT64_MAX / n && each * n <= coded * kMaxInflation;
}

// The order matters to libtiff: the bit depth fixes how many colour map entries it reads, the
// samples per pixel limit the extra samples, and the compression must be set before its predictor
// is known.
void WriteTags(TIFF* t, const PageTags& p) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bps);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, p.planar);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, p.sampleFormat);
  const uint16_t compression =
      Writes(p.compression, p.bps) ? p.compression : COMPRESSION_ADOBE_DEFLATE;
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // The codings named here take no predictor. A page that fell back to deflate has PREDICTOR_NONE
  // as well, since ReadTags asks only under LZW and deflate.
  if (compression != COMPRESSION_NONE && compression != COMPRESSION_PACKBITS &&
      compression != COMPRESSION_CCITTFAX3 && compression != COMPRESSION_CCITTFAX4 &&
      p.predictor != PREDICTOR_NONE)
    TIFFSetField(t, TIFFTAG_PREDICTOR, p.predictor);
  if (p.orientation != ORIENTATION_TOPLEFT) TIFFSetField(t, TIFFTAG_ORIENTATION, p.orientation);
  if (p.hasRes) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, p.xres);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, p.yres);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, p.resUnit);
  }
  if (!p.extra.empty())
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(p.extra.size()), p.extra.data());
  if (!p.mapR.empty())
    TIFFSetField(t, TIFFTAG_COLORMAP, p.mapR.data(), p.mapG.data(), p.mapB.data());
  if (!p.icc.empty()) TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(p.icc.size()), p.icc.data());
  if (p.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, p.tileW);
    TIFFSetField(t, TIFFTAG_TILELENGTH, p.tileH);
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip);
  }
  if (p.subfile) TIFFSetField(t, TIFFTAG_SUBFILETYPE, p.subfile);
  if (p.hasPage) TIFFSetField(t, TIFFTAG_PAGENUMBER, p.page, p.pages);
  if (p.photometric == PHOTOMETRIC_YCBCR) {
    TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, p.ycbcrSub[0], p.ycbcrSub[1]);
    if (p.ycbcrPositioning) TIFFSetField(t, TIFFTAG_YCBCRPOSITIONING, p.ycbcrPositioning);
  }
  for (const auto& [tag, text] : p.texts) TIFFSetField(t, tag, text.c_str());
  for (const auto& [tag, values] : p.floats) TIFFSetField(t, tag, values.data());
}

// A page's strips or tiles decoded and coded again, one by one.
bool CopyPage(TIFF* in, TIFF* out, const PageTags& p) {
  WriteTags(out, p);
  const bool tiled = p.tiled;
  const uint32_t n = tiled ? TIFFNumberOfTiles(in) : TIFFNumberOfStrips(in);
  const tmsize_t size = tiled ? TIFFTileSize(in) : TIFFStripSize(in);
  if (size <= 0) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  for (uint32_t i = 0; i < n; ++i) {
    // The decoded length is what gets written, so a short last strip stays short.
    const tmsize_t got = tiled ? TIFFReadEncodedTile(in, i, buffer.data(), size)
                               : TIFFReadEncodedStrip(in, i, buffer.data(), size);
    if (got < 0) return false;
    const tmsize_t put = tiled ? TIFFWriteEncodedTile(out, i, buffer.data(), got)
                               : TIFFWriteEncodedStrip(out, i, buffer.data(), got);
    if (put < 0) return false;
  }
  return TIFFWriteDirectory(out) != 0;
}

// The first page's samples whole, where they are whole bytes side by side.
bool ReadSamples(TIFF* t, const PageTags& p, uint64_t fileSize, Samples* s) {
  // Past this test each pixel is one run of s->step bytes, as in 3 samples of 16 bits making 6.
  // FitsFile comes last and still runs before the sample buffer is allocated.
  if (p.planar != PLANARCONFIG_CONTIG || p.bps % 8 != 0 || IsJpeg(p.compression) || Subsampled(p) ||
      !FitsFile(t, fileSize))
    return false;
  s->width = p.width;
  s->height = p.height;
  s->step = size_t(p.spp) * p.bps / 8;
  const size_t row = size_t(p.width) * s->step;
  s->bytes.assign(row * p.height, 0);
  if (p.tiled) {
    if (p.tileW == 0 || p.tileH == 0) return false;
    const tmsize_t size = TIFFTileSize(t);
    if (size <= 0) return false;
    std::vector<uint8_t> tile(static_cast<size_t>(size));
    const size_t tileRow = size_t(p.tileW) * s->step;
    for (uint32_t ty = 0; ty < p.height; ty += p.tileH)
      for (uint32_t tx = 0; tx < p.width; tx += p.tileW) {
        if (TIFFReadTile(t, tile.data(), tx, ty, 0, 0) < 0) return false;
        // Tiles are stored whole even where they hang over the edge, so only the part inside the
        // page is copied. At width 300 with tiles of 128, the third tile starts at 256 and gives
        // 44 pixels.
        const size_t w = size_t(std::min(p.tileW, p.width - tx)) * s->step;
        for (uint32_t y = 0; y < p.tileH && ty + y < p.height; ++y)
          std::memcpy(&s->bytes[(size_t(ty) + y) * row + size_t(tx) * s->step],
                      &tile[size_t(y) * tileRow], w);
      }
    return true;
  }
  const uint32_t strips = TIFFNumberOfStrips(t);
  size_t at = 0;
  for (uint32_t i = 0; i < strips && at < s->bytes.size(); ++i) {
    // Strips decode end to end into one buffer, each limited to the room that is left.
    const tmsize_t got = TIFFReadEncodedStrip(t, i, &s->bytes[at], tmsize_t(s->bytes.size() - at));
    if (got < 0) return false;
    at += size_t(got);
  }
  // Strips that end before the page is full make the read fail.
  return at == s->bytes.size();
}

}  // namespace

// Reads the first page whole, applies the change to its samples and writes it as the only page of
// a new TIFF in out. Once writing has begun, a failure can leave out partly filled.
int RewriteTiffFirstPage(std::span<const uint8_t> data, const DeepChange& change,
                         std::vector<uint8_t>* out) {
  MemoryFile file;
  file.in = data.data();
  file.inSize = data.size();
  TiffPtr in(OpenMemory(file, "rm"));
  if (!in) return kCodecCorrupt;
  PageTags p;
  Samples s;
  if (!ReadTags(in.get(), &p) || !ReadSamples(in.get(), p, data.size(), &s))
    return kCodecUnsupported;
  // Values outside 1 to 8 have no meaning in TIFF and count as upright.
  const int orientation = p.orientation >= 1 && p.orientation <= 8 ? p.orientation : 1;
  if (!Changed(s, orientation, change)) return kCodecBadArgument;
  // Orientations 5 to 8 exchange rows and columns, and a nonzero turn counts as another exchange.
  // Two cancel out: orientation 6 with a turn keeps the resolutions in place, while 6 without one
  // swaps them.
  if ((change.turn != 0) != (orientation >= 5)) std::swap(p.xres, p.yres);
  // The size is taken from s only after Changed has run. The orientation went into that call, so
  // the tag is reset; keeping it would make viewers apply it a second time.
  p.width = s.width;
  p.height = s.height;
  p.orientation = ORIENTATION_TOPLEFT;
  p.tiled = false;
  const size_t row = size_t(s.width) * s.step;
  // As many whole rows as fit the target: rows of 6000 bytes give 262144 / 6000 = 43. A row longer
  // than the target would give 0, and the lower bound of 1 keeps the write loop advancing.
  p.rowsPerStrip =
      uint32_t(std::clamp<uint64_t>(kStripTarget / std::max<size_t>(row, 1), 1, s.height));
  p.subfile = 0;
  p.hasPage = false;
  // Writing starts at position 0, so bytes left in the vector would remain behind a shorter file.
  out->clear();
  MemoryFile target;
  target.out = out;
  TiffPtr t(OpenMemory(target, "w"));
  if (!t) return kCodecWriteFailed;
  WriteTags(t.get(), p);
  for (uint32_t y = 0; y < s.height; y += p.rowsPerStrip) {
    // The last strip takes only the rows that remain.
    const uint32_t rows = std::min(p.rowsPerStrip, s.height - y);
    if (TIFFWriteEncodedStrip(t.get(), TIFFComputeStrip(t.get(), y, 0),
                              const_cast<uint8_t*>(s.At(0, y)), tmsize_t(row * rows)) < 0)
      return kCodecWriteFailed;
  }
  if (!TIFFWriteDirectory(t.get())) return kCodecWriteFailed;
  // Closing here finishes all writing into out before success is reported.
  t.reset();
  return kCodecOk;
}

}  // namespace CodecDetail

// Tells beforehand what RewriteTiffFirstPage and AppendTiffPages could do with the data, without
// decoding samples. A file that cannot be opened, or whose first page lacks basic tags, gives the
// default answer.
TiffCarry TiffCarriable(std::span<const uint8_t> data) {
  using namespace CodecDetail;
  TiffCarry carry;
  MemoryFile file;
  file.in = data.data();
  file.inSize = data.size();
  TiffPtr in(OpenMemory(file, "rm"));
  if (!in) return carry;
  PageTags p;
  if (!ReadTags(in.get(), &p)) return carry;
  // The same conditions as at the top of ReadSamples; the two must change together, or a page
  // reported as fit would be refused later.
  carry.firstPage = p.planar == PLANARCONFIG_CONTIG && p.bps % 8 == 0 && !IsJpeg(p.compression) &&
                    !Subsampled(p) && FitsFile(in.get(), data.size());
  // Holds until a later page fails, so a file of one page keeps it true.
  carry.otherPages = true;
  for (uint32_t n = 1; TIFFReadDirectory(in.get()); ++n) {
    if (n >= kMaxPages) {
      carry.pagesBeyond = true;
      break;
    }
    PageTags other;
    // A coding this libtiff build cannot decode also rules the page out, since CopyPage decodes
    // every strip or tile.
    if (!ReadTags(in.get(), &other) || IsJpeg(other.compression) ||
        !TIFFIsCODECConfigured(other.compression) || !FitsFile(in.get(), data.size())) {
      carry.otherPages = false;
      break;
    }
    // Counted because AppendTiffPages drops these pages.
    if (other.subfile & FILETYPE_REDUCEDIMAGE) ++carry.previews;
  }
  return carry;
}

// Expects fresh to hold a finished TIFF with the new first page, and adds the later pages of old
// behind it. After a failure, fresh may already contain some of them.
int AppendTiffPages(std::span<const uint8_t> old, std::vector<uint8_t>* fresh) {
  using namespace CodecDetail;
  MemoryFile file;
  file.in = old.data();
  file.inSize = old.size();
  TiffPtr in(OpenMemory(file, "rm"));
  if (!in) return kCodecCorrupt;
  MemoryFile target;
  target.out = fresh;
  // Mode "a" reads the existing directories back from the vector and links new ones after them,
  // which is why the callbacks must read as well as write.
  TiffPtr out(OpenMemory(target, "a"));
  if (!out) return kCodecWriteFailed;
  // Opening has already loaded page 0, so the first TIFFReadDirectory moves to page 1 and the old
  // first page is never copied.
  for (uint32_t n = 1; n < kMaxPages && TIFFReadDirectory(in.get()); ++n) {
    PageTags p;
    if (!ReadTags(in.get(), &p) || IsJpeg(p.compression)) return kCodecUnsupported;
    // A smaller copy of a page shows the old pixels: left out.
    if (p.subfile & FILETYPE_REDUCEDIMAGE) continue;
    if (!FitsFile(in.get(), old.size())) return kCodecCorrupt;
    if (!CopyPage(in.get(), out.get(), p)) return kCodecWriteFailed;
  }
  out.reset();
  return kCodecOk;
}

}  // namespace Imarex
