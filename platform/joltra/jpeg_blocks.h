#pragma once
// Lossless turns, mirrors and crops of JPEG files through libjpeg's
// coefficients: the coded blocks are moved, never decoded and coded again,
// whatever the sampling of the colour components (4:1:1 and 4:1:0 too).
// Where a side is not a whole number of blocks, the blocks cut by that edge
// cannot move with the others: such a transform either leaves them out
// (trim) or is refused.
#include <cstdint>
#include <span>
#include <vector>

namespace Joltra {

// The eight ways a picture can be turned or mirrored, as rows run down.
enum class TBlockOp : uint8_t {
  kNone,
  kMirrorAcross,  // left and right exchanged
  kMirrorAlong,   // top and bottom exchanged
  kTranspose,     // rows become columns, about the top-left to bottom-right diagonal
  kTransverse,    // about the other diagonal
  kTurnCw,        // a quarter turn clockwise on the screen
  kHalfTurn,
  kTurnCcw,
};

// The op that shows stored rows upright by an EXIF orientation (1-8;
// others read as 1).
TBlockOp UprightOp(int orientation);
// `first`, then `then`, as one op.
TBlockOp Then(TBlockOp first, TBlockOp then);
// Whether the op makes rows columns.
bool Swaps(TBlockOp op);

// A JPEG file's frame: its size and the size of its blocks (the MCU).
struct TJpegFrame {
  uint32_t width = 0, height = 0;
  uint32_t blockW = 8, blockH = 8;
  int components = 0;  // 4: CMYK inks
};
bool ReadFrame(std::span<const uint8_t> jpeg, TJpegFrame* frame);

// The columns at the right and the rows at the bottom of the stored picture
// that the op cannot move whole (0, 0 where it moves every pixel).
struct TEdge {
  uint32_t columns = 0, rows = 0;
};
TEdge CutEdge(TBlockOp op, const TJpegFrame& frame);

// A rectangle of the transformed picture; left and top on block bounds
// (of the blocks as the op leaves them).
struct TBlockRect {
  uint32_t left = 0, top = 0, width = 0, height = 0;
};

// Where the op takes a rectangle of a w x h picture.
TBlockRect MapRect(TBlockOp op, uint32_t w, uint32_t h, const TBlockRect& r);

inline constexpr int kBlocksOk = 0;
inline constexpr int kBlocksRefused = 1;  // an edge cut, a rectangle off the blocks
inline constexpr int kBlocksFailed = 2;   // not a JPEG the transform reads

// The transformed file, without the source's APP and comment segments
// (its JFIF or Adobe header only, the density across and along exchanged
// by an op that swaps them); its coding (arithmetic, progressive), restart
// interval and quantisation kept, Huffman tables of its own made again for
// the moved blocks. `trim` leaves out the edge blocks the op cannot move;
// without it such an op is refused. A crop's left and top lie on the
// blocks as the op leaves them, each along its own side.
int TransformBlocks(std::span<const uint8_t> jpeg, TBlockOp op, const TBlockRect* crop, bool trim,
                    std::vector<uint8_t>* out);

}  // namespace Joltra
