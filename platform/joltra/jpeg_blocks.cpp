#include "platform/joltra/jpeg_blocks.h"

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace Joltra {

namespace {

// Each op as the matrix that takes a point, about the picture's middle,
// rows running down, to where it goes: {a, b, c, d} for (a x + b y, c x + d y).
using TMatrix = std::array<int, 4>;
constexpr TMatrix kMatrices[] = {
    {1, 0, 0, 1},    // none
    {-1, 0, 0, 1},   // across
    {1, 0, 0, -1},   // along
    {0, 1, 1, 0},    // transpose
    {0, -1, -1, 0},  // transverse
    {0, -1, 1, 0},   // clockwise
    {-1, 0, 0, -1},  // half turn
    {0, 1, -1, 0},   // counter-clockwise
};

TMatrix MatrixOf(TBlockOp op) {
  return kMatrices[std::size_t(op)];
}

TBlockOp OpOf(const TMatrix& m) {
  for (std::size_t i = 0; i < std::size(kMatrices); ++i)
    if (kMatrices[i] == m) return TBlockOp(i);
  return TBlockOp::kNone;
}

// The most pixels a file of so many bytes is taken to hold: more are a
// header that lies, whose blocks would be allocated for nothing.
constexpr uint64_t kMaxPixelsPerInputByte = 2048;

struct TErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TErrors*>(info->err)->jump, 1);
}

// Warnings (damaged data the decoder fills in) are not fatal, as in the
// decoder; trace messages are nothing.
void EmitNothing(j_common_ptr, int) {}
void OutputNothing(j_common_ptr) {}

// The state a longjmp may cross: outside the function that calls setjmp.
struct TCoding {
  TErrors err{};
  jpeg_decompress_struct src{};
  jpeg_compress_struct dst{};
  bool srcMade = false, dstMade = false;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  TCoding() {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitNothing;
    err.pub.output_message = OutputNothing;
    src.err = &err.pub;
    dst.err = &err.pub;
  }
  ~TCoding() {
    if (dstMade) jpeg_destroy_compress(&dst);
    if (srcMade) jpeg_destroy_decompress(&src);
    std::free(buffer);
  }
  TCoding(const TCoding&) = delete;
  TCoding& operator=(const TCoding&) = delete;
};

// The header read; false where it is not a JPEG the library reads, or
// claims more pixels than its bytes can hold.
bool ReadHeader(TCoding& c, std::span<const uint8_t> jpeg) {
  jpeg_create_decompress(&c.src);
  c.srcMade = true;
  jpeg_mem_src(&c.src, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  if (jpeg_read_header(&c.src, TRUE) != JPEG_HEADER_OK) return false;
  return c.src.image_width > 0 && c.src.image_height > 0 &&
         uint64_t(c.src.image_width) * c.src.image_height <= jpeg.size() * kMaxPixelsPerInputByte;
}

// A component's sampling: one block a unit in a picture of one component.
int HSamp(const jpeg_decompress_struct& s, int ci) {
  return s.num_components == 1 ? 1 : s.comp_info[ci].h_samp_factor;
}
int VSamp(const jpeg_decompress_struct& s, int ci) {
  return s.num_components == 1 ? 1 : s.comp_info[ci].v_samp_factor;
}

TJpegFrame FrameOf(const jpeg_decompress_struct& s) {
  TJpegFrame f;
  f.width = s.image_width;
  f.height = s.image_height;
  f.blockW = s.num_components == 1 ? DCTSIZE : uint32_t(s.max_h_samp_factor) * DCTSIZE;
  f.blockH = s.num_components == 1 ? DCTSIZE : uint32_t(s.max_v_samp_factor) * DCTSIZE;
  f.components = s.num_components;
  return f;
}

int RunReadFrame(TCoding& c, std::span<const uint8_t> jpeg, TJpegFrame* frame) {
  if (setjmp(c.err.jump)) return kBlocksFailed;
  if (!ReadHeader(c, jpeg)) return kBlocksFailed;
  *frame = FrameOf(c.src);
  return kBlocksOk;
}

uint32_t RoundUp(uint64_t n, uint32_t unit) {
  return uint32_t((n + unit - 1) / unit * unit);
}

// A component's blocks across `pixels` of a picture, in whole units of its
// sampling.
uint32_t BlockCount(uint64_t pixels, int samp, int maxSamp) {
  const uint64_t unit = uint64_t(maxSamp) * DCTSIZE;
  return RoundUp((pixels * uint64_t(samp) + unit - 1) / unit, uint32_t(samp));
}

// Whether the file's Huffman tables are the library's usual ones, which
// the new file then has too; tables of its own are made again for the
// moved blocks.
bool UsualTables(const jpeg_decompress_struct& s, const jpeg_compress_struct& d) {
  const auto same = [](const JHUFF_TBL* a, const JHUFF_TBL* b) {
    if (!a) return true;
    return b && std::memcmp(a->bits, b->bits, sizeof a->bits) == 0 &&
           std::memcmp(a->huffval, b->huffval, sizeof a->huffval) == 0;
  };
  for (int i = 0; i < NUM_HUFF_TBLS; ++i)
    if (!same(s.dc_huff_tbl_ptrs[i], d.dc_huff_tbl_ptrs[i]) ||
        !same(s.ac_huff_tbl_ptrs[i], d.ac_huff_tbl_ptrs[i]))
      return false;
  return true;
}

// Where a block of the new picture comes from in the old one, and how its
// coefficients change: mirrored axes negate odd frequencies along them,
// swapped axes exchange rows and columns.
struct TBlockMap {
  bool swaps = false, flipX = false, flipY = false;
  // Blocks of the old picture along the old axis that the new X (Y)
  // takes, counted where it runs backwards.
  int64_t spanX = 0, spanY = 0;
};

void MoveCoefficients(const TBlockMap& m, const JCOEF* from, JCOEF* to) {
  for (int r = 0; r < DCTSIZE; ++r)
    for (int k = 0; k < DCTSIZE; ++k) {
      const JCOEF v = m.swaps ? from[k * DCTSIZE + r] : from[r * DCTSIZE + k];
      const bool negate = (m.flipX && (k & 1)) != (m.flipY && (r & 1));
      to[r * DCTSIZE + k] = negate ? JCOEF(-v) : v;
    }
}

struct TMove {
  TBlockOp op = TBlockOp::kNone;
  uint32_t width = 0, height = 0;     // the new picture
  uint32_t offsetX = 0, offsetY = 0;  // its left and top in blocks of the new frame
};

int RunTransform(TCoding& c, std::span<const uint8_t> jpeg, TBlockOp op, const TBlockRect* crop,
                 bool trim) {
  if (setjmp(c.err.jump)) return kBlocksFailed;
  if (!ReadHeader(c, jpeg)) return kBlocksFailed;
  jpeg_decompress_struct& src = c.src;
  const TJpegFrame frame = FrameOf(src);
  const TEdge edge = CutEdge(op, frame);
  if (!trim && (edge.columns || edge.rows)) return kBlocksRefused;
  const bool swaps = Swaps(op);
  const uint32_t movedW = frame.width - edge.columns, movedH = frame.height - edge.rows;
  TMove move{op, swaps ? movedH : movedW, swaps ? movedW : movedH};
  const uint32_t blockW = swaps ? frame.blockH : frame.blockW;
  const uint32_t blockH = swaps ? frame.blockW : frame.blockH;
  if (move.width == 0 || move.height == 0) return kBlocksRefused;
  if (crop) {
    // Each corner coordinate on the new frame's blocks along its own axis.
    if (crop->width == 0 || crop->height == 0 || crop->left % blockW || crop->top % blockH ||
        uint64_t(crop->left) + crop->width > move.width ||
        uint64_t(crop->top) + crop->height > move.height)
      return kBlocksRefused;
    move.offsetX = crop->left / blockW;
    move.offsetY = crop->top / blockH;
    move.width = crop->width;
    move.height = crop->height;
  }
  const int components = src.num_components;
  const int single = components == 1;
  const int maxH = single ? 1 : swaps ? src.max_v_samp_factor : src.max_h_samp_factor;
  const int maxV = single ? 1 : swaps ? src.max_h_samp_factor : src.max_v_samp_factor;
  // The new picture's block arrays, asked for before the old ones are read.
  auto* made = static_cast<jvirt_barray_ptr*>((*src.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&src), JPOOL_IMAGE, sizeof(jvirt_barray_ptr) * components));
  for (int ci = 0; ci < components; ++ci) {
    const int h = swaps ? VSamp(src, ci) : HSamp(src, ci);
    const int v = swaps ? HSamp(src, ci) : VSamp(src, ci);
    made[ci] = (*src.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&src), JPOOL_IMAGE,
                                               FALSE, BlockCount(move.width, h, maxH),
                                               BlockCount(move.height, v, maxV), JDIMENSION(v));
  }
  jvirt_barray_ptr* old = jpeg_read_coefficients(&src);
  if (!old) return kBlocksFailed;

  jpeg_compress_struct& dst = c.dst;
  jpeg_create_compress(&dst);
  c.dstMade = true;
  jpeg_copy_critical_parameters(&src, &dst);
  dst.image_width = move.width;
  dst.image_height = move.height;
  for (int ci = 0; ci < components; ++ci) {
    dst.comp_info[ci].h_samp_factor = swaps ? VSamp(src, ci) : HSamp(src, ci);
    dst.comp_info[ci].v_samp_factor = swaps ? HSamp(src, ci) : VSamp(src, ci);
  }
  if (swaps) {
    std::swap(dst.X_density, dst.Y_density);
    // The coefficients change places with their rows and columns; so do
    // the steps they were quantised by.
    for (JQUANT_TBL* table : dst.quant_tbl_ptrs)
      if (table)
        for (int r = 0; r < DCTSIZE; ++r)
          for (int k = r + 1; k < DCTSIZE; ++k)
            std::swap(table->quantval[r * DCTSIZE + k], table->quantval[k * DCTSIZE + r]);
  }
  dst.arith_code = src.arith_code;
  dst.optimize_coding = !src.arith_code && !UsualTables(src, dst);
  dst.restart_interval = src.restart_interval;
  if (src.progressive_mode) jpeg_simple_progression(&dst);

  const TMatrix mx = MatrixOf(op);
  auto common = reinterpret_cast<j_common_ptr>(&src);
  for (int ci = 0; ci < components; ++ci) {
    const jpeg_component_info& from = src.comp_info[ci];
    const uint32_t hs = uint32_t(HSamp(src, ci)), vs = uint32_t(VSamp(src, ci));
    TBlockMap m;
    m.swaps = swaps;
    m.flipX = (swaps ? mx[1] : mx[0]) < 0;
    m.flipY = (swaps ? mx[2] : mx[3]) < 0;
    const int64_t wholeX = int64_t(frame.width / frame.blockW) * hs;
    const int64_t wholeY = int64_t(frame.height / frame.blockH) * vs;
    m.spanX = swaps ? wholeY : wholeX;
    m.spanY = swaps ? wholeX : wholeY;
    const jpeg_component_info& to = dst.comp_info[ci];
    const uint32_t h = uint32_t(to.h_samp_factor), v = uint32_t(to.v_samp_factor);
    const int64_t startX = int64_t(move.offsetX) * h, startY = int64_t(move.offsetY) * v;
    const int64_t oldW = RoundUp(from.width_in_blocks, hs),
                  oldH = RoundUp(from.height_in_blocks, vs);
    const uint32_t madeW = BlockCount(move.width, int(h), maxH);
    const uint32_t madeH = BlockCount(move.height, int(v), maxV);
    for (uint32_t y = 0; y < madeH; ++y) {
      JBLOCKROW row = (*src.mem->access_virt_barray)(common, made[ci], y, 1, TRUE)[0];
      for (uint32_t x = 0; x < madeW; ++x) {
        const int64_t X = startX + x, Y = startY + y;
        const int64_t a = m.flipX ? m.spanX - 1 - X : X, b = m.flipY ? m.spanY - 1 - Y : Y;
        const int64_t ox = swaps ? b : a, oy = swaps ? a : b;
        if (ox < 0 || oy < 0 || ox >= oldW || oy >= oldH) {
          std::memset(row[x], 0, sizeof(JBLOCK));
          continue;
        }
        const JBLOCKROW in =
            (*src.mem->access_virt_barray)(common, old[ci], JDIMENSION(oy), 1, FALSE)[0];
        MoveCoefficients(m, in[ox], row[x]);
      }
    }
  }
  jpeg_mem_dest(&dst, &c.buffer, &c.size);
  jpeg_write_coefficients(&dst, made);
  jpeg_finish_compress(&dst);
  jpeg_finish_decompress(&src);
  return kBlocksOk;
}

}  // namespace

TBlockOp UprightOp(int orientation) {
  switch (orientation) {
    case 2:
      return TBlockOp::kMirrorAcross;
    case 3:
      return TBlockOp::kHalfTurn;
    case 4:
      return TBlockOp::kMirrorAlong;
    case 5:
      return TBlockOp::kTranspose;
    case 6:
      return TBlockOp::kTurnCw;
    case 7:
      return TBlockOp::kTransverse;
    case 8:
      return TBlockOp::kTurnCcw;
    default:
      return TBlockOp::kNone;
  }
}

TBlockOp Then(TBlockOp first, TBlockOp then) {
  const TMatrix a = MatrixOf(first), b = MatrixOf(then);
  return OpOf({b[0] * a[0] + b[1] * a[2], b[0] * a[1] + b[1] * a[3], b[2] * a[0] + b[3] * a[2],
               b[2] * a[1] + b[3] * a[3]});
}

bool Swaps(TBlockOp op) {
  return MatrixOf(op)[0] == 0;
}

bool ReadFrame(std::span<const uint8_t> jpeg, TJpegFrame* frame) {
  if (jpeg.empty()) return false;
  TCoding c;
  return RunReadFrame(c, jpeg, frame) == kBlocksOk;
}

TEdge CutEdge(TBlockOp op, const TJpegFrame& f) {
  const uint32_t right = f.width % f.blockW, bottom = f.height % f.blockH;
  switch (op) {
    case TBlockOp::kMirrorAcross:
    case TBlockOp::kTurnCcw:
      return {right, 0};
    case TBlockOp::kMirrorAlong:
    case TBlockOp::kTurnCw:
      return {0, bottom};
    case TBlockOp::kTransverse:
    case TBlockOp::kHalfTurn:
      return {right, bottom};
    case TBlockOp::kNone:
    case TBlockOp::kTranspose:
      break;
  }
  return {};
}

TBlockRect MapRect(TBlockOp op, uint32_t w, uint32_t h, const TBlockRect& r) {
  const TMatrix m = MatrixOf(op);
  const int64_t w2 = Swaps(op) ? h : w, h2 = Swaps(op) ? w : h;
  // Corners about the middle, twice over so that they stay whole.
  const int64_t xs[] = {2 * int64_t(r.left) - w, 2 * int64_t(r.left + r.width) - w};
  const int64_t ys[] = {2 * int64_t(r.top) - h, 2 * int64_t(r.top + r.height) - h};
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  for (const int64_t x : xs)
    for (const int64_t y : ys) {
      const int64_t nx = m[0] * x + m[1] * y + w2, ny = m[2] * x + m[3] * y + h2;
      x0 = std::min(x0, nx);
      x1 = std::max(x1, nx);
      y0 = std::min(y0, ny);
      y1 = std::max(y1, ny);
    }
  return {uint32_t(x0 / 2), uint32_t(y0 / 2), uint32_t((x1 - x0) / 2), uint32_t((y1 - y0) / 2)};
}

int TransformBlocks(std::span<const uint8_t> jpeg, TBlockOp op, const TBlockRect* crop, bool trim,
                    std::vector<uint8_t>* out) {
  if (jpeg.empty() || !out) return kBlocksFailed;
  TCoding c;
  const int rc = RunTransform(c, jpeg, op, crop, trim);
  if (rc != kBlocksOk) return rc;
  if (!c.buffer || c.size == 0) return kBlocksFailed;
  out->assign(c.buffer, c.buffer + c.size);
  return kBlocksOk;
}

}  // namespace Joltra
