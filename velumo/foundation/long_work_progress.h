#pragma once
// Progress of long work done on the user interface's thread (a delete, an
// undo, a redo): nothing is shown for work that ends within a second; after
// that a bar shows how far it has come, without Cancel, until the
// object goes. Steps are cheap: the clock is read every so many of them.
// A window asked to close while the bar lets events through closes after
// the work (TLongWork).
#include <QString>
#include <cstdint>
#include <memory>

#include "velumo/foundation/long_work.h"

class QProgressDialog;
class QWidget;

namespace velumo {

class TLongWorkProgress {
 public:
  static constexpr std::int64_t kShowAfterMs = 1000;

  TLongWorkProgress(QWidget* owner, QString text, std::uint64_t total);
  ~TLongWorkProgress();
  TLongWorkProgress(const TLongWorkProgress&) = delete;
  TLongWorkProgress& operator=(const TLongWorkProgress&) = delete;

  // One more unit done.
  void Step();

 private:
  void Update();

  TLongWork running_;  // first in, last out
  QWidget* owner_;
  QString text_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::int64_t startMs_;
  std::unique_ptr<QProgressDialog> bar_;
};

}  // namespace velumo
