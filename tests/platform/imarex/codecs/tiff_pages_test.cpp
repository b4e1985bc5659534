// TIFFs and PNGs turned at their depth: a TIFF's further pages keep their
// tags, its reduced-resolution pages (which would show the old picture) are
// left out, a page or picture claiming more samples than its bytes can give
// is refused before anything is allocated for it, and a first page in
// YCbCr of finer chroma is not rewritten as though its samples were pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/codecs/deep_rewrite.h"
#include "platform/imarex/codecs/tiff_memory.h"
#include "png_build.h"

namespace Imarex {
namespace {

using Bytes = std::vector<uint8_t>;
using CodecDetail::MemoryFile;
using CodecDetail::OpenMemory;
using CodecDetail::TiffPtr;

struct TPage {
  uint32_t w = 32, h = 24;
  uint16_t bps = 8, photometric = PHOTOMETRIC_RGB, compression = COMPRESSION_LZW;
  uint32_t subfile = FILETYPE_PAGE;
  uint16_t ycbcr[2] = {1, 1};
  std::vector<std::pair<ttag_t, std::string>> texts;
  std::vector<std::pair<ttag_t, std::vector<float>>> floats;
  // Bytes of coded data in place of the page's samples.
  uint32_t coded = 0;
};

// The samples of a page as its strip holds them, each byte of a pattern.
Bytes StripOf(const TPage& p) {
  const uint64_t sampleBytes = p.bps / 8;
  uint64_t size = uint64_t(p.w) * p.h * 3 * sampleBytes;
  if (p.photometric == PHOTOMETRIC_YCBCR)
    size = uint64_t(p.w / p.ycbcr[0]) * (p.h / p.ycbcr[1]) *
           (uint64_t(p.ycbcr[0]) * p.ycbcr[1] + 2) * sampleBytes;
  Bytes strip(size);
  for (std::size_t i = 0; i < strip.size(); ++i) strip[i] = uint8_t(i * 7 + i / 97);
  return strip;
}

Bytes TiffOf(const std::vector<TPage>& pages) {
  Bytes out;
  MemoryFile file;
  file.out = &out;
  TiffPtr t(OpenMemory(file, "w"));
  EXPECT_NE(t, nullptr);
  for (const TPage& p : pages) {
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, p.w);
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, p.h);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, p.bps);
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, p.h);
    TIFFSetField(t.get(), TIFFTAG_SUBFILETYPE, p.subfile);
    if (p.photometric == PHOTOMETRIC_YCBCR)
      TIFFSetField(t.get(), TIFFTAG_YCBCRSUBSAMPLING, p.ycbcr[0], p.ycbcr[1]);
    for (const auto& [tag, text] : p.texts) TIFFSetField(t.get(), tag, text.c_str());
    for (const auto& [tag, values] : p.floats) TIFFSetField(t.get(), tag, values.data());
    if (p.coded) {
      Bytes raw(p.coded, 0x5A);
      EXPECT_GE(TIFFWriteRawStrip(t.get(), 0, raw.data(), tmsize_t(raw.size())), 0);
    } else {
      Bytes strip = StripOf(p);
      EXPECT_GE(TIFFWriteEncodedStrip(t.get(), 0, strip.data(), tmsize_t(strip.size())), 0);
    }
    EXPECT_EQ(TIFFWriteDirectory(t.get()), 1);
  }
  t.reset();
  return out;
}

// Each page of a file as the reader finds it: size, kind and tags.
struct TReadPage {
  uint32_t w = 0, h = 0, subfile = 0;
  uint16_t ycbcr[2] = {0, 0};
  std::vector<std::pair<ttag_t, std::string>> texts;
  std::vector<std::pair<ttag_t, std::vector<float>>> floats;
};

std::vector<TReadPage> PagesOf(const Bytes& bytes, const TPage& asked) {
  std::vector<TReadPage> pages;
  MemoryFile file;
  file.in = bytes.data();
  file.inSize = bytes.size();
  TiffPtr t(OpenMemory(file, "rm"));
  if (!t) return pages;
  do {
    TReadPage p;
    TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &p.w);
    TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &p.h);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SUBFILETYPE, &p.subfile);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_YCBCRSUBSAMPLING, &p.ycbcr[0], &p.ycbcr[1]);
    for (const auto& [tag, text] : asked.texts) {
      const char* got = nullptr;
      if (TIFFGetField(t.get(), tag, &got) && got) p.texts.emplace_back(tag, got);
    }
    for (const auto& [tag, values] : asked.floats) {
      float* got = nullptr;
      if (TIFFGetField(t.get(), tag, &got) && got)
        p.floats.emplace_back(tag, std::vector<float>(got, got + values.size()));
    }
    pages.push_back(std::move(p));
  } while (TIFFReadDirectory(t.get()));
  return pages;
}

DeepChange QuarterTurn() {
  DeepChange change;
  change.turn = 1;
  return change;
}

TEST(TiffPagesTest, FurtherPagesKeepTheirTagsAndReducedCopiesAreLeftOut) {
  TPage first;
  first.bps = 16;
  TPage second;
  second.texts = {{TIFFTAG_IMAGEDESCRIPTION, "North front, lower storey"},
                  {TIFFTAG_PAGENAME, "North"},
                  {TIFFTAG_ARTIST, "Survey office"}};
  second.floats = {{TIFFTAG_WHITEPOINT, {0.3127f, 0.329f}},
                   {TIFFTAG_PRIMARYCHROMATICITIES, {0.64f, 0.33f, 0.3f, 0.6f, 0.15f, 0.06f}}};
  TPage preview;
  preview.w = 8;
  preview.h = 6;
  preview.subfile = FILETYPE_REDUCEDIMAGE;
  const Bytes old = TiffOf({first, second, preview});
  const TiffCarry carry = TiffCarriable(old);
  EXPECT_TRUE(carry.firstPage);
  EXPECT_TRUE(carry.otherPages);
  EXPECT_EQ(carry.previews, 1u);
  EXPECT_FALSE(carry.pagesBeyond);
  Bytes fresh;
  ASSERT_EQ(RewriteDeep(kImgFormatTiff, old, QuarterTurn(), &fresh), kCodecOk);
  ASSERT_EQ(AppendTiffPages(old, &fresh), kCodecOk);
  const std::vector<TReadPage> pages = PagesOf(fresh, second);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].w, 24u);
  EXPECT_EQ(pages[1].w, 32u);
  EXPECT_EQ(pages[1].texts, second.texts);
  EXPECT_EQ(pages[1].floats, second.floats);
}

// 65,535 x 65,535 RGB samples of 16 bits (25 GB) said to be deflated into
// 8 bytes: refused, nothing allocated for it.
TEST(TiffPagesTest, APageClaimingMoreThanItsBytesCanGiveIsRefused) {
  TPage lying;
  lying.w = 65535;
  lying.h = 65535;
  lying.bps = 16;
  lying.compression = COMPRESSION_ADOBE_DEFLATE;
  lying.coded = 8;
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first page" : "second page");
    const Bytes old = first ? TiffOf({lying}) : TiffOf({TPage{}, lying});
    ASSERT_LT(old.size(), 4096u);
    const TiffCarry carry = TiffCarriable(old);
    if (first) {
      EXPECT_FALSE(carry.firstPage);
      Bytes out;
      EXPECT_NE(RewriteDeep(kImgFormatTiff, old, QuarterTurn(), &out), kCodecOk);
    } else {
      EXPECT_FALSE(carry.otherPages);
      Bytes fresh = TiffOf({TPage{}});
      EXPECT_NE(AppendTiffPages(old, &fresh), kCodecOk);
    }
  }
}

// 16-bit YCbCr: of finer chroma its samples are blocks, not pixels, and it
// is not rewritten; of whole chroma it is, and says so.
TEST(TiffPagesTest, SixteenBitYCbCrIsRewrittenOnlyOfWholeChroma) {
  for (const uint16_t sub : {uint16_t(2), uint16_t(1)}) {
    SCOPED_TRACE(sub);
    TPage p;
    p.bps = 16;
    p.photometric = PHOTOMETRIC_YCBCR;
    p.compression = COMPRESSION_NONE;
    p.ycbcr[0] = p.ycbcr[1] = sub;
    const Bytes old = TiffOf({p});
    EXPECT_EQ(TiffCarriable(old).firstPage, sub == 1);
    Bytes out;
    const int rc = RewriteDeep(kImgFormatTiff, old, QuarterTurn(), &out);
    if (sub != 1) {
      EXPECT_EQ(rc, kCodecUnsupported);
      continue;
    }
    ASSERT_EQ(rc, kCodecOk);
    const std::vector<TReadPage> pages = PagesOf(out, p);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].ycbcr[0], 1);
    EXPECT_EQ(pages[0].ycbcr[1], 1);
  }
}

// A 16-bit PNG claiming 60,000 x 60,000 pixels (21.6 GB of samples) in
// 22 KB: refused before its samples are allocated.
TEST(TiffPagesTest, ASixteenBitPngClaimingMoreThanItsBytesCanGiveIsRefused) {
  const Bytes png = codec_test::MakePng(60000, 60000, 16, 2, 0, Bytes(60000 * 6, 0));
  ASSERT_LT(png.size(), 32768u);
  Bytes out;
  EXPECT_EQ(RewriteDeep(kImgFormatPng, png, QuarterTurn(), &out), kCodecCorrupt);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace Imarex
