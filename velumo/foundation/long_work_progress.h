#pragma once
// Progress of long work done on the user interface's thread (a delete, an
// undo, a redo): nothing is shown for work that ends within a second; after
// that a bar shows how far it has come, without Cancel, until the
// object goes. Steps are cheap: the clock is read every so many of them.
#include <QString>
#include <cstdint>
#include <memory>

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

  QWidget* owner_;
  QString text_;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::int64_t startMs_;
  std::unique_ptr<QProgressDialog> bar_;
};

}  // namespace velumo
