/*
 * Tracks image windows in one flat list keyed by kind and ids, so that opening an image twice
 * raises the first window. Entries hold QPointers: a destroyed window reads as null, and lookups
 * skip null and closed entries. Such entries stay listed until Add or CloseWhere prunes them.
 */
#include "velumo/project/image_window_registry.h"

#include <algorithm>

namespace velumo {

void TImageWindowRegistry::Prune() {
  std::erase_if(entries_, [](const TEntry& e) { return !e.window || e.window->IsClosed(); });
}

TFenzoMDIChildForm* TImageWindowRegistry::Find(TImageWindowKind kind, uint32_t srcId,
                                               uint32_t cmpId) const {
  for (const TEntry& e : entries_) {
    if (!e.window || e.window->IsClosed() || e.kind != kind || e.srcId != srcId) continue;
    // A source window matches on srcId alone; a rectified one needs both ids, so (5, 1) and (5, 2)
    // are separate windows.
    if (kind == TImageWindowKind::kSource || e.cmpId == cmpId) return e.window;
  }
  return nullptr;
}

TFenzoMDIChildForm* TImageWindowRegistry::Open(TImageWindowKind kind, uint32_t srcId,
                                               uint32_t cmpId) {
  if (TFenzoMDIChildForm* open = Find(kind, srcId, cmpId)) {
    open->show();
    open->raise();
    return open;
  }
  if (!factory_) return nullptr;
  TFenzoMDIChildForm* made = factory_(kind, srcId, cmpId);
  // Source windows are listed with cmpId 0, whatever the caller passed, since Find does not
  // compare it for them.
  if (made) Add(made, kind, srcId, kind == TImageWindowKind::kSource ? 0 : cmpId);
  return made;
}

void TImageWindowRegistry::Add(TFenzoMDIChildForm* window, TImageWindowKind kind, uint32_t srcId,
                               uint32_t cmpId) {
  if (!window) return;
  // Pruning here keeps the list from growing with windows that were closed without CloseThisForm.
  Prune();
  entries_.push_back({window, kind, srcId, cmpId});
}

void TImageWindowRegistry::Remove(const TFenzoMDIChildForm* window) {
  std::erase_if(entries_, [window](const TEntry& e) { return e.window == window; });
}

bool TImageWindowRegistry::CloseThisForm(TFenzoMDIChildForm* window, bool ask) {
  if (!window) return false;
  if (!window->CloseNow(ask)) return false;
  Remove(window);
  return true;
}

bool TImageWindowRegistry::CloseWhere(const std::function<bool(const TEntry&)>& match, bool ask) {
  Prune();
  // A snapshot: closing may change the list.
  const std::vector<TEntry> snapshot = entries_;
  // Closing one window may destroy another; its QPointer in the copy then turns null and the entry
  // is skipped.
  for (const TEntry& e : snapshot) {
    if (!e.window || !match(e)) continue;
    if (!CloseThisForm(e.window, ask)) return false;
  }
  return true;
}

bool TImageWindowRegistry::CloseAll(bool ask) {
  return CloseWhere([](const TEntry&) { return true; }, ask);
}

bool TImageWindowRegistry::CloseAllCmp(uint32_t srcId) {
  return CloseWhere([srcId](const TEntry& e) {
    return e.kind == TImageWindowKind::kRectified && e.srcId == srcId;
  });
}

size_t TImageWindowRegistry::Count() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const TEntry& e) {
    return e.window && !e.window->IsClosed();
  }));
}

std::vector<TFenzoMDIChildForm*> TImageWindowRegistry::Windows(TImageWindowKind kind) const {
  std::vector<TFenzoMDIChildForm*> open;
  for (const TEntry& e : entries_)
    if (e.window && !e.window->IsClosed() && e.kind == kind) open.push_back(e.window);
  return open;
}

}  // namespace velumo
