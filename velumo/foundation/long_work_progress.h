#pragma once
// Progress of long work done on the user interface's thread (a delete, an
// undo, a redo, a copy, a paste): nothing is shown for work that ends
// within half a second; after that a bar shows how far it has come until
// the object goes, so that it is on the screen within a second. Steps are cheap: the clock is read
// every so many of them. What waits to be painted when the work starts is painted first. A window
// asked to close while the bar lets events through closes after the work (TLongWork).
//
// While work runs, the bar alone takes the user's input (and a message box
// the work shows): other windows get no key, press, drop or input method's
// text, and a close waits.
// Work that can stop cleanly offers a Cancel beside the bar: the work asks
// Cancelled() between its parts and leaves everything as it was when it
// answers true. Escape pressed anywhere once the work began counts as
// Cancel. Cancelled, the bar says at once that the work is being undone and
// takes no further press; the put-back reports its progress (PutBack), and
// presses still waiting when the bar closes are thrown away. Once the work
// can no longer stop cleanly, EndCancel takes the button away and the bar
// runs on to the end. While Cancel is offered, input to other windows is
// thrown away; otherwise it waits for the end.
#include <QString>
#include <cstdint>
#include <memory>

#include "velumo/foundation/long_work.h"

class QObject;
class QProgressDialog;
class QWidget;

namespace velumo {

enum class TLongWorkCancel : std::uint8_t { kNone, kOffered };

class TLongWorkProgress {
 public:
  static constexpr std::int64_t kShowAfterMs = 500;

  TLongWorkProgress(QWidget* owner, QString text, std::uint64_t total,
                    TLongWorkCancel cancel = TLongWorkCancel::kNone);
  ~TLongWorkProgress();
  TLongWorkProgress(const TLongWorkProgress&) = delete;
  TLongWorkProgress& operator=(const TLongWorkProgress&) = delete;

  // One more unit done.
  void Step();
  // `units` more done at once (work done in batches); the bar is looked
  // at every time.
  void Advance(std::uint64_t units);
  // The work turned out to be of that many units.
  void SetTotal(std::uint64_t total) { total_ = total; }
  // The bar is shown: from now on every look lets the window system paint
  // what waits, the program's windows too.
  bool Shown() const { return bar_ != nullptr; }
  // The user pressed Cancel while it was offered.
  bool Cancelled() const { return cancelled_; }
  // From here on the work runs to its end: Cancel is no longer offered.
  void EndCancel();
  // The cancelled work puts back `units`: the bar runs again from its start.
  void PutBack(std::uint64_t units);
  // The next part gives no sign until it ends (a paint): the bar shows now
  // when the work has lasted half the usual delay already, or at once when
  // the part is known to be long (the library's save of a large project).
  void BeforeSilentPart(bool longPart = false);

 private:
  class TInputGate;
  static std::unique_ptr<TInputGate>& Gate();
  void Update(std::int64_t showAfterMs = kShowAfterMs);
  void Cancel();
  // The bar is shown and takes input: Cancel is offered or was pressed.
  bool TakesInput() const;

  TLongWork running_;  // first in, last out
  QWidget* owner_;
  QString text_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::int64_t startMs_ = 0;
  bool offered_;
  bool cancelled_ = false;
  std::unique_ptr<QProgressDialog> bar_;
};

}  // namespace velumo
