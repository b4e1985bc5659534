#pragma once
// Line styles (dash patterns along a line) and point symbols (small marks
// at a point): their definition records and the managers that keep them in
// the order added.
#include <cstddef>
#include <cstdint>

#include "platform/fondix/std_interface.h"
#include "platform/fondix/std_ref.h"
#include "platform/tabrex/rec_list.h"

namespace Dravio {

inline constexpr unsigned CAD_SYMBOL_MAX_STEPS = 20;
inline constexpr unsigned CAD_SYMBOL_DESCR_LEN = 40;
inline constexpr unsigned CAD_SYMBOL_MAX_ID = 1023;
inline constexpr unsigned CAD_LNSTYLE_MAX_SIZE = 10000;
inline constexpr uint8_t CAD_STEP_PEN_DOWN = 0x1;
inline constexpr unsigned short CAD_SYMBOL_NO_INDEX = 0xFFFF;

// Base-shape bits of a point symbol.
inline constexpr uint8_t CAD_PTSYM_DOT = 0x01;
inline constexpr uint8_t CAD_PTSYM_PLUS = 0x02;
inline constexpr uint8_t CAD_PTSYM_CROSS = 0x04;
inline constexpr uint8_t CAD_PTSYM_SQUARE = 0x08;
inline constexpr uint8_t CAD_PTSYM_CIRCLE = 0x10;
inline constexpr uint8_t CAD_PTSYM_TRIANGLE = 0x20;

#pragma pack(push, 1)
struct CADSymbolStep {
  int16_t x;
  int16_t y;
  uint8_t flags;  // CAD_STEP_PEN_DOWN
  uint8_t spare;
};

struct CADLnStyleDef {
  uint16_t id;
  char16_t description[CAD_SYMBOL_DESCR_LEN];
  uint16_t size;  // pattern units
  uint16_t stepCount;
  CADSymbolStep steps[CAD_SYMBOL_MAX_STEPS];  // numbered 1 to 20 in the files
};

struct CADPtSymbolDef {
  uint16_t id;
  char16_t description[CAD_SYMBOL_DESCR_LEN];
  uint8_t baseShapes;
  uint16_t stepCount;
  CADSymbolStep steps[CAD_SYMBOL_MAX_STEPS];
};
#pragma pack(pop)
static_assert(sizeof(CADSymbolStep) == 6);
static_assert(sizeof(CADLnStyleDef) == 206 && offsetof(CADLnStyleDef, steps) == 86);
static_assert(sizeof(CADPtSymbolDef) == 205 && offsetof(CADPtSymbolDef, steps) == 85);

// Definitions by value in a record list, in the order added.
template <class Def>
class CCADSymbolDefList : public virtual Fondix::IStdInterfaceImp {
 public:
  CCADSymbolDefList();

  int Clear();
  int AddDef(const Def* def);
  unsigned GetCount() const;
  const Def* GetDefByID(unsigned short id) const;
  const Def* GetDefByIndex(unsigned short index) const;
  unsigned short MapIDToIndex(unsigned short id) const;
  int MapIndexToID(unsigned short index) const;

 private:
  Fondix::StdRef<Tabrex::IRecList> list_;
};

class CCADLnStyleMgr : public CCADSymbolDefList<CADLnStyleDef> {};
class CCADPtSymbolMgr : public CCADSymbolDefList<CADPtSymbolDef> {};

// One manager of each kind and the two definition-file loaders.
class CCADSymbolMgr : public virtual Fondix::IStdInterfaceImp {
 public:
  CCADSymbolMgr();

  int Clear();
  const Fondix::StdRef<CCADLnStyleMgr>& GetLnStyleMgr() const { return lnStyles_; }
  const Fondix::StdRef<CCADPtSymbolMgr>& GetPtSymbolMgr() const { return ptSymbols_; }
  // Reads a "[LnSymHeader]" or "[PtSymHeader]" file and adds its
  // definitions after those already there. 10 for a null name; 2 for a
  // line that does not fit its place (nothing of the file is added, the
  // line's number is kept in LastErrorLine); the stream's error when the
  // file cannot be read; 0 otherwise.
  int LoadLnStyles(const char16_t* fileName);
  int LoadPtSymbols(const char16_t* fileName);
  // Line number (from 1) of the line that stopped the last load; 0 when it
  // did not stop on a line.
  size_t LastErrorLine() const { return errorLine_; }

 private:
  Fondix::StdRef<CCADLnStyleMgr> lnStyles_;
  Fondix::StdRef<CCADPtSymbolMgr> ptSymbols_;
  size_t errorLine_ = 0;
};

}  // namespace Dravio
