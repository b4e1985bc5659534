/*
 * Keeps line style and point symbol definitions in lists of fixed-size records. Definitions are
 * appended by copy and found by position or by id; the id lookups scan the list through
 * GetDefByIndex, and CCADSymbolMgr holds one manager of each kind.
 */
#include "dravio/render/symbol_defs.h"

#include "platform/tabrex/tabrex.h"

namespace Dravio {

template <class Def>
CCADSymbolDefList<Def>::CCADSymbolDefList()
    : list_(Fondix::StdRef<Tabrex::IRecList>::Adopt(Tabrex::NewRecList(sizeof(Def)))) {}

template <class Def>
int CCADSymbolDefList<Def>::Clear() {
  if (list_) list_->RemoveAll();
  return 0;
}

template <class Def>
int CCADSymbolDefList<Def>::AddDef(const Def* def) {
  // Returns 10 for a null definition and 30 when the list could not be created.
  if (!def) return 10;
  if (!list_) return 30;
  return static_cast<int>(list_->AppendCopy(def));
}

template <class Def>
unsigned CCADSymbolDefList<Def>::GetCount() const {
  return list_ ? list_->Count() : 0;
}

template <class Def>
const Def* CCADSymbolDefList<Def>::GetDefByIndex(unsigned short index) const {
  void* rec = nullptr;
  if (!list_ || list_->GetAt(index, &rec) != 0) return nullptr;
  return static_cast<const Def*>(rec);
}

template <class Def>
unsigned short CCADSymbolDefList<Def>::MapIDToIndex(unsigned short id) const {
  const unsigned n = GetCount();
  // Stopping short of CAD_SYMBOL_NO_INDEX keeps that value free to mean not found. The first of
  // duplicate ids wins.
  for (unsigned i = 0; i < n && i < CAD_SYMBOL_NO_INDEX; ++i) {
    const Def* def = GetDefByIndex(static_cast<unsigned short>(i));
    if (def && def->id == id) return static_cast<unsigned short>(i);
  }
  return CAD_SYMBOL_NO_INDEX;
}

template <class Def>
const Def* CCADSymbolDefList<Def>::GetDefByID(unsigned short id) const {
  unsigned short index = MapIDToIndex(id);
  return index == CAD_SYMBOL_NO_INDEX ? nullptr : GetDefByIndex(index);
}

template <class Def>
int CCADSymbolDefList<Def>::MapIndexToID(unsigned short index) const {
  const Def* def = GetDefByIndex(index);
  return def ? def->id : -1;
}

// The member bodies are visible only here, so another Def type needs its own instantiation line to
// link.
template class CCADSymbolDefList<CADLnStyleDef>;
template class CCADSymbolDefList<CADPtSymbolDef>;

CCADSymbolMgr::CCADSymbolMgr()
    : lnStyles_(Fondix::StdRef<CCADLnStyleMgr>::Adopt(new CCADLnStyleMgr())),
      ptSymbols_(Fondix::StdRef<CCADPtSymbolMgr>::Adopt(new CCADPtSymbolMgr())) {}

int CCADSymbolMgr::Clear() {
  lnStyles_->Clear();
  ptSymbols_->Clear();
  return 0;
}

}  // namespace Dravio
