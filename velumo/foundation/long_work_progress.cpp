#include "velumo/foundation/long_work_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <algorithm>

#include "velumo/foundation/seams.h"

namespace velumo {

namespace {

constexpr std::uint64_t kStepsBetweenLooks = 256;
constexpr int kBarRange = 1000;

}  // namespace

TLongWorkProgress::TLongWorkProgress(QWidget* owner, QString text, std::uint64_t total)
    : owner_(owner), text_(std::move(text)), total_(total), startMs_(TClock::NowMs()) {}

TLongWorkProgress::~TLongWorkProgress() = default;

void TLongWorkProgress::Step() {
  if (++done_ % kStepsBetweenLooks == 0) Update();
}

void TLongWorkProgress::Update() {
  if (!bar_) {
    if (total_ == 0 || TClock::NowMs() - startMs_ < kShowAfterMs) return;
    bar_ = std::make_unique<QProgressDialog>(text_, QString(), 0, kBarRange, owner_);
    bar_->setObjectName(QStringLiteral("LongWorkProgress"));
    bar_->setMinimumDuration(0);
    bar_->setAutoClose(false);
    bar_->setAutoReset(false);
    bar_->show();
  }
  const auto part = std::min(done_, total_) * kBarRange / total_;
  bar_->setValue(static_cast<int>(part));
  // The window system shows and paints the bar; no input, timer or socket
  // of the program's runs in the middle of the work.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
}

}  // namespace velumo
