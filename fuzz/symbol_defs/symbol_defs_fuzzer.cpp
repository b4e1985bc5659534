// Reads arbitrary bytes as a line-style file and as a point-symbol file,
// through the file loaders, then draws every definition read.
#include <cstdint>

#include "dravio/render/symbol_defs.h"
#include "dravio/render/symbol_renderers.h"
#include "fuzz/fuzz_temp_file.h"

namespace {

// Runs each renderer until it reports no more operations. The step counters turn a definition that
// would draw endlessly into a trap instead of a hang.
void DrawAll(Dravio::CCADSymbolMgr& mgr) {
  const auto& styles = mgr.GetLnStyleMgr();
  for (unsigned i = 0; i < styles->GetCount(); ++i) {
    Dravio::CCADLnStyleRenderer r;
    // A line style that the loader accepted must also be accepted by the renderer.
    if (r.InitEx(styles->GetDefByIndex(static_cast<unsigned short>(i))) != 0) __builtin_trap();
    const Kartex::T_POINT2D dir{1, 0};
    r.Start(1.0, &dir, 0.0, 5000.0);
    Dravio::CADLnStyleDrawOp op{};
    unsigned n = 0;
    while (r.GetNextDrawOp(&op) == Dravio::CAD_DRAWOP_MORE)
      if (++n > Dravio::CAD_SYMBOL_MAX_STEPS) __builtin_trap();
  }
  const auto& symbols = mgr.GetPtSymbolMgr();
  for (unsigned i = 0; i < symbols->GetCount(); ++i) {
    Dravio::CCADPtSymbolRenderer r;
    r.InitEx(symbols->GetDefByIndex(static_cast<unsigned short>(i)));
    r.Start(0.02);
    Dravio::CADPtSymbolDrawOp op{};
    unsigned n = 0;
    // Forty operations are allowed for one symbol; the forty-first traps.
    while (r.GetNextDrawOp(&op) == 0)
      if (++n > 40) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::filesystem::path file = FuzzInputFile(data, size, "symbols.txt");
  Dravio::CCADSymbolMgr mgr;
  // Both loaders get the same bytes and one manager, so an input may fill either table, both or
  // neither.
  const int ln = mgr.LoadLnStyles(file.u16string().c_str());
  const int pt = mgr.LoadPtSymbols(file.u16string().c_str());
  // A refused file adds nothing.
  if (ln != 0 && mgr.GetLnStyleMgr()->GetCount() != 0) __builtin_trap();
  // The manager starts empty, so a count other than zero after a refusal could only come from the
  // refused file.
  if (pt != 0 && mgr.GetPtSymbolMgr()->GetCount() != 0) __builtin_trap();
  DrawAll(mgr);
  return 0;
}
