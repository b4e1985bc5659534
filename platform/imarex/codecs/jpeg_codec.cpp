// JPEG through libjpeg(-turbo). Library errors unwind with longjmp to the
// call that started the work: the library's default would end the process.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/imarex/codecs/codec_internal.h"

namespace Imarex::CodecDetail {

namespace {

// Smallest input a JPEG of so many pixels can come from: Huffman coding
// spends at least one bit on every 8 x 8 block of every component.
constexpr uint64_t kMaxPixelsPerInputByte = 2048;
// Rows asked of the decoder at a time: more than any row group.
constexpr JDIMENSION kRowsPerRead = 16;
// Warnings after which the data cannot be trusted any more.
constexpr long kMaxWarnings = 1000;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool truncated = false;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  if (level >= 0) return;  // trace messages
  if (err->pub.msg_code == JWRN_JPEG_EOF) err->truncated = true;
  if (++err->pub.num_warnings > kMaxWarnings) ErrorExit(info);
}

void OutputMessage(j_common_ptr) {}

void InstallErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
}

double DpiOf(const jpeg_decompress_struct& info, UINT16 density) {
  if (info.density_unit == 1) return density;
  if (info.density_unit == 2) return density * 2.54;
  return 0.0;
}

// The state that longjmp may cross lives outside the function that calls
// setjmp, so no destructor is skipped and no local is clobbered.
struct DecodeState {
  jpeg_decompress_struct info{};
  ErrorManager err;
  std::vector<uint8_t> cmykRow;
  bool created = false;
  ~DecodeState() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

int RunDecode(DecodeState& s, std::span<const uint8_t> data, DecodedRaster& out,
              const DecodeLimits& limits) {
  if (setjmp(s.err.jump)) return s.err.truncated ? kCodecTruncated : kCodecCorrupt;
  jpeg_create_decompress(&s.info);
  s.created = true;
  jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) return kCodecCorrupt;

  const bool cmyk = s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK;
  const bool grey = s.info.num_components == 1;
  s.info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  const uint64_t width = s.info.image_width, height = s.info.image_height;
  if (width * height > data.size() * kMaxPixelsPerInputByte) return kCodecTooLarge;
  if (int rc = AllocateRaster(out, width, height, grey ? 8 : 24, limits, UINT64_MAX)) return rc;
  if (grey) out.palette = GreyPalette(8);
  out.dpiX = DpiOf(s.info, s.info.X_density);
  out.dpiY = DpiOf(s.info, s.info.Y_density);
  if (limits.headerOnly) return kCodecOk;

  jpeg_start_decompress(&s.info);
  if (cmyk) s.cmykRow.resize(static_cast<size_t>(width) * 4);
  // Whole row groups straight into the raster: the library's own pace,
  // with no call per row.
  while (!cmyk && s.info.output_scanline < s.info.output_height) {
    JSAMPROW rows[kRowsPerRead];
    const JDIMENSION first = s.info.output_scanline;
    const JDIMENSION n = std::min<JDIMENSION>(kRowsPerRead, s.info.output_height - first);
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = out.Row(first + i);
    if (jpeg_read_scanlines(&s.info, rows, n) == 0) return kCodecCorrupt;
  }
  // CMYK through a row of its own.
  while (s.info.output_scanline < s.info.output_height) {
    uint8_t* dst = out.Row(s.info.output_scanline);
    JSAMPROW row = s.cmykRow.data();
    if (jpeg_read_scanlines(&s.info, &row, 1) != 1) return kCodecCorrupt;
    // Adobe writes CMYK inverted: the stored values are 255 - ink.
    const uint8_t* p = s.cmykRow.data();
    for (uint64_t x = 0; x < width; ++x, p += 4, dst += 3) {
      dst[0] = static_cast<uint8_t>(p[0] * p[3] / 255);
      dst[1] = static_cast<uint8_t>(p[1] * p[3] / 255);
      dst[2] = static_cast<uint8_t>(p[2] * p[3] / 255);
    }
  }
  jpeg_finish_decompress(&s.info);
  return s.err.truncated ? kCodecTruncated : kCodecOk;
}

// How a JPEG was coded: its components' sampling and quantisation tables
// and its restart interval, to code a new picture as it was.
struct JpegCoding {
  bool known = false;
  int components = 0;
  int h[MAX_COMPONENTS] = {}, v[MAX_COMPONENTS] = {}, table[MAX_COMPONENTS] = {};
  bool has[NUM_QUANT_TBLS] = {};
  UINT16 steps[NUM_QUANT_TBLS][DCTSIZE2] = {};
  unsigned int restart = 0;
};

struct CodingState {
  jpeg_decompress_struct info{};
  ErrorManager err;
  bool created = false;
  ~CodingState() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

int RunReadCoding(CodingState& s, std::span<const uint8_t> data, JpegCoding* coding) {
  if (setjmp(s.err.jump)) return kCodecCorrupt;
  jpeg_create_decompress(&s.info);
  s.created = true;
  jpeg_mem_src(&s.info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) return kCodecCorrupt;
  coding->components = s.info.num_components;
  for (int c = 0; c < s.info.num_components && c < MAX_COMPONENTS; ++c) {
    coding->h[c] = s.info.comp_info[c].h_samp_factor;
    coding->v[c] = s.info.comp_info[c].v_samp_factor;
    coding->table[c] = s.info.comp_info[c].quant_tbl_no;
  }
  for (int t = 0; t < NUM_QUANT_TBLS; ++t)
    if (const JQUANT_TBL* q = s.info.quant_tbl_ptrs[t]) {
      coding->has[t] = true;
      std::memcpy(coding->steps[t], q->quantval, sizeof coding->steps[t]);
    }
  coding->restart = s.info.restart_interval;
  coding->known = true;
  return kCodecOk;
}

// The coding of `like` put on a new picture of as many components (YCbCr
// or grey, as the old file was).
void TakeCoding(const JpegCoding& like, jpeg_compress_struct& info) {
  if (!like.known || like.components != info.num_components) return;
  for (int c = 0; c < info.num_components; ++c) {
    const int t = like.table[c];
    if (t < 0 || t >= NUM_QUANT_TBLS || !like.has[t]) return;
  }
  for (int t = 0; t < NUM_QUANT_TBLS; ++t) {
    if (!like.has[t]) continue;
    if (!info.quant_tbl_ptrs[t])
      info.quant_tbl_ptrs[t] = jpeg_alloc_quant_table(reinterpret_cast<j_common_ptr>(&info));
    std::memcpy(info.quant_tbl_ptrs[t]->quantval, like.steps[t], sizeof like.steps[t]);
  }
  for (int c = 0; c < info.num_components; ++c) {
    info.comp_info[c].quant_tbl_no = like.table[c];
    if (info.num_components > 1) {
      info.comp_info[c].h_samp_factor = like.h[c];
      info.comp_info[c].v_samp_factor = like.v[c];
    }
  }
  info.restart_interval = like.restart;
  info.optimize_coding = TRUE;
}

struct EncodeState {
  jpeg_compress_struct info{};
  ErrorManager err;
  JpegCoding like;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row;
  std::vector<PaletteEntry> palette;
  bool grey = false;
  bool created = false;
  ~EncodeState() {
    if (created) jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

int RunEncode(EncodeState& s, const RasterView& view, int quality) {
  if (setjmp(s.err.jump)) return kCodecCorrupt;
  jpeg_create_compress(&s.info);
  s.created = true;
  jpeg_mem_dest(&s.info, &s.buffer, &s.size);
  const int bits = view.bitsPerPixel;
  const bool grey = s.grey;
  const std::vector<PaletteEntry>& palette = s.palette;
  s.info.image_width = static_cast<JDIMENSION>(view.width);
  s.info.image_height = static_cast<JDIMENSION>(view.height);
  s.info.input_components = grey ? 1 : 3;
  s.info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&s.info);
  jpeg_set_quality(&s.info, quality, TRUE);
  TakeCoding(s.like, s.info);
  if (view.dpiX > 0 && view.dpiY > 0 && view.dpiX < 65536 && view.dpiY < 65536) {
    s.info.density_unit = 1;
    s.info.X_density = static_cast<UINT16>(view.dpiX + 0.5);
    s.info.Y_density = static_cast<UINT16>(view.dpiY + 0.5);
  }
  jpeg_start_compress(&s.info, TRUE);
  for (uint64_t y = 0; y < view.height; ++y) {
    const uint8_t* src = view.Row(y);
    JSAMPROW row = const_cast<JSAMPROW>(src);
    if (!grey && bits != 24) {
      uint8_t* dst = s.row.data();
      for (uint64_t x = 0; x < view.width; ++x, dst += 3) {
        if (bits == 32) {
          std::memcpy(dst, src + x * 4, 3);
          continue;
        }
        const uint32_t index = IndexAt(src, x, bits);
        dst[0] = palette[index].r;
        dst[1] = palette[index].g;
        dst[2] = palette[index].b;
      }
      row = s.row.data();
    }
    jpeg_write_scanlines(&s.info, &row, 1);
  }
  jpeg_finish_compress(&s.info);
  return kCodecOk;
}

}  // namespace

int DecodeJpeg(std::span<const uint8_t> data, DecodedRaster& out, const DecodeLimits& limits) {
  if (data.size() < 4) return kCodecTruncated;
  auto state = std::make_unique<DecodeState>();
  InstallErrors(state->err);
  state->info.err = &state->err.pub;
  return RunDecode(*state, data, out, limits);
}

int EncodeJpeg(const RasterView& view, std::vector<uint8_t>& out, int quality,
               std::span<const uint8_t> like) {
  if (view.width > JPEG_MAX_DIMENSION || view.height > JPEG_MAX_DIMENSION) return kCodecTooLarge;
  auto state = std::make_unique<EncodeState>();
  InstallErrors(state->err);
  state->info.err = &state->err.pub;
  if (!like.empty()) {
    auto coding = std::make_unique<CodingState>();
    InstallErrors(coding->err);
    coding->info.err = &coding->err.pub;
    // A file whose coding cannot be read is coded the usual way.
    if (RunReadCoding(*coding, like, &state->like) != kCodecOk) state->like = {};
  }
  if (view.bitsPerPixel <= 8) {
    state->palette = FullPalette(view);
    state->grey = view.bitsPerPixel == 8 && IsGreyRamp(state->palette);
  }
  if (!state->grey && view.bitsPerPixel != 24)
    state->row.resize(static_cast<size_t>(view.width) * 3);
  if (int rc = RunEncode(*state, view, quality)) return rc;
  out.insert(out.end(), state->buffer, state->buffer + state->size);
  return kCodecOk;
}

}  // namespace Imarex::CodecDetail
