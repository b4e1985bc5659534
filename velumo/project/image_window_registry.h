#pragma once
// The project's open image windows: found by the image they show, opened
// through a factory, closed synchronously with a result.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "velumo/foundation/fenzo_mdi_child_form.h"

namespace velumo {

enum class TImageWindowKind { kSource, kRectified };

class TImageWindowRegistry {
 public:
  // Makes the window of an image (loading its file); null when it cannot.
  using TFactory =
      std::function<TFenzoMDIChildForm*(TImageWindowKind kind, uint32_t srcId, uint32_t cmpId)>;

  void SetFactory(TFactory factory) { factory_ = std::move(factory); }

  // The open window of the image; cmpId is ignored for source windows.
  TFenzoMDIChildForm* Find(TImageWindowKind kind, uint32_t srcId, uint32_t cmpId = 0) const;
  // The open window brought to the front, or a new one from the factory
  // added to the list; null when the factory makes none.
  TFenzoMDIChildForm* Open(TImageWindowKind kind, uint32_t srcId, uint32_t cmpId = 0);
  // Windows made elsewhere (the rectification result) join the list here.
  void Add(TFenzoMDIChildForm* window, TImageWindowKind kind, uint32_t srcId, uint32_t cmpId);
  void Remove(const TFenzoMDIChildForm* window);

  // Runs the window's close query (none without `ask`); true once it is
  // closed and unlisted.
  bool CloseThisForm(TFenzoMDIChildForm* window, bool ask = true);
  // Closes the windows in list order and stops at the first that refuses,
  // so its unsaved work is kept; true when all closed. Without `ask` none
  // is asked.
  bool CloseAll(bool ask = true);
  // The same for the rectified windows of one source image.
  bool CloseAllCmp(uint32_t srcId);

  size_t Count() const;
  // The open windows of one kind, in list order.
  std::vector<TFenzoMDIChildForm*> Windows(TImageWindowKind kind) const;

 private:
  struct TEntry {
    QPointer<TFenzoMDIChildForm> window;
    TImageWindowKind kind;
    uint32_t srcId;
    uint32_t cmpId;
  };
  bool CloseWhere(const std::function<bool(const TEntry&)>& match, bool ask = true);
  void Prune();

  std::vector<TEntry> entries_;
  TFactory factory_;
};

}  // namespace velumo
