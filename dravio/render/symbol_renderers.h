#pragma once
// Turn one line-style or point-symbol definition into drawing operations.
#include <array>
#include <cstdint>

#include "dravio/render/symbol_defs.h"
#include "platform/kartex/types.h"

namespace Dravio {

// Answer of the line-style renderer's GetNextDrawOp when it delivered an
// operation and more may follow. A null op gets the same number: callers
// that pass an op never see that case.
inline constexpr int CAD_DRAWOP_MORE = 10;

// Operation kinds.
inline constexpr uint16_t CAD_DRAWOP_END =
    0;  // line styles: v[0] is where the next repetition starts
inline constexpr uint16_t CAD_DRAWOP_LINE_SEGMENT = 1;  // line styles: x0, y0, x1, y1
inline constexpr uint16_t CAD_DRAWOP_POINT = 1;         // point symbols: x, y
inline constexpr uint16_t CAD_DRAWOP_LINE = 2;          // point symbols: x0, y0, x1, y1
inline constexpr uint16_t CAD_DRAWOP_CIRCLE = 3;        // point symbols: centre x, y, radius

#pragma pack(push, 1)
struct CADLnStyleDrawOp {
  uint16_t kind;
  float v[4];
};
struct CADPtSymbolDrawOp {
  uint16_t kind;
  float v[4];
};
#pragma pack(pop)
static_assert(sizeof(CADLnStyleDrawOp) == 18 && sizeof(CADPtSymbolDrawOp) == 18);

// Walks one repetition of a line style's pattern along a direction.
class CCADLnStyleRenderer {
 public:
  // 10 without a manager, 2 when it has no definition of that id.
  int Init(CCADLnStyleMgr* mgr, unsigned short id);
  int InitEx(const CADLnStyleDef* def);
  int ComputeSymbolLength(double scale, double* length) const;
  // direction: unit vector (cosine, sine). A scale of 0 is taken as 1.
  int Start(double scale, const Kartex::T_POINT2D* direction, double from, double to);
  // CAD_DRAWOP_MORE with a segment; 1 when the repetition is complete (v[0]
  // then tells where the next one starts); 10 for a null op.
  int GetNextDrawOp(CADLnStyleDrawOp* op);

 private:
  CADLnStyleDef def_{};
  bool hasDef_ = false;
  double cos_ = 1.0, sin_ = 0.0;
  double from_ = 0.0, to_ = 0.0;
  double unit_ = 1.0;
  double length_ = 0.0;
  unsigned step_ = 1;
};

// The strokes of one point symbol at a size, in device units relative to
// the symbol's position (y grows downwards).
class CCADPtSymbolRenderer {
 public:
  int Init(CCADPtSymbolMgr* mgr, unsigned short id);
  int InitEx(const CADPtSymbolDef* def);
  int Start(double scale);
  // 0 with the next operation; at the end 1 with kind 0, and the table
  // rewinds.
  int GetNextDrawOp(CADPtSymbolDrawOp* op);

 private:
  static constexpr size_t kMaxOps = 1 + 2 + 2 + 4 + 1 + 3 + CAD_SYMBOL_MAX_STEPS;
  void Add(uint16_t kind, float a, float b, float c = 0.0f, float d = 0.0f);

  CADPtSymbolDef def_{};
  bool hasDef_ = false;
  std::array<CADPtSymbolDrawOp, kMaxOps> ops_{};
  size_t count_ = 0;
  size_t next_ = 0;
};

}  // namespace Dravio
