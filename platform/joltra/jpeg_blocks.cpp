#include "platform/joltra/jpeg_blocks.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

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

constexpr int kTjOps[] = {TJXOP_NONE,       TJXOP_HFLIP, TJXOP_VFLIP,  TJXOP_TRANSPOSE,
                          TJXOP_TRANSVERSE, TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270};

struct THandleCloser {
  void operator()(void* h) const { tjDestroy(h); }
};
using THandle = std::unique_ptr<void, THandleCloser>;

struct TBufferFree {
  void operator()(unsigned char* b) const { tjFree(b); }
};

// Whether the file's first frame is progressive.
bool Progressive(std::span<const uint8_t> jpeg) {
  for (std::size_t i = 2; i + 4 <= jpeg.size();) {
    if (jpeg[i] != 0xFF) return false;
    const uint8_t marker = jpeg[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE) return true;
    if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
        marker == 0xDA)
      return false;
    i += 2 + ((std::size_t(jpeg[i + 2]) << 8) | jpeg[i + 3]);
  }
  return false;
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
  THandle h(tjInitDecompress());
  int w = 0, ht = 0, subsamp = -1, colourspace = 0;
  if (!h || jpeg.empty() ||
      tjDecompressHeader3(h.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), &w, &ht,
                          &subsamp, &colourspace) != 0 ||
      w <= 0 || ht <= 0 || subsamp < 0 || subsamp >= TJ_NUMSAMP)
    return false;
  frame->width = uint32_t(w);
  frame->height = uint32_t(ht);
  frame->blockW = uint32_t(tjMCUWidth[subsamp]);
  frame->blockH = uint32_t(tjMCUHeight[subsamp]);
  return true;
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
  TJpegFrame frame;
  if (!ReadFrame(jpeg, &frame)) return kBlocksFailed;
  const TEdge edge = CutEdge(op, frame);
  if (!trim && (edge.columns || edge.rows)) return kBlocksRefused;
  tjtransform t{};
  t.op = kTjOps[std::size_t(op)];
  t.options = TJXOPT_COPYNONE | (trim ? TJXOPT_TRIM : TJXOPT_PERFECT);
  if (Progressive(jpeg)) t.options |= TJXOPT_PROGRESSIVE;
  if (crop) {
    // Block bounds either way round: the blocks as the op leaves them.
    const uint32_t block = std::max(frame.blockW, frame.blockH);
    if (crop->left % block || crop->top % block || crop->width == 0 || crop->height == 0)
      return kBlocksRefused;
    t.options |= TJXOPT_CROP;
    t.r = {int(crop->left), int(crop->top), int(crop->width), int(crop->height)};
  }
  THandle h(tjInitTransform());
  if (!h) return kBlocksFailed;
  unsigned char* raw = nullptr;
  unsigned long size = 0;
  const int rc = tjTransform(h.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &raw,
                             &size, &t, 0);
  std::unique_ptr<unsigned char, TBufferFree> buffer(raw);
  if (rc != 0 || !raw || size == 0) return kBlocksFailed;
  out->assign(raw, raw + size);
  return kBlocksOk;
}

}  // namespace Joltra
