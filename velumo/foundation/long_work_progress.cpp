#include "velumo/foundation/long_work_progress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QThread>
#include <QWindow>
#include <algorithm>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/user_input.h"

namespace velumo {

namespace {

constexpr std::uint64_t kStepsBetweenLooks = 256;
constexpr int kBarRange = 1000;
// How long a bar shown before a silent part waits for the window system.
constexpr qint64 kShowWaitMs = 200;

}  // namespace

// While Cancel is offered: the bar takes the user's input, every other
// window none; closing the bar or Escape on it acts as Cancel. The window
// system's input reaches the bar's window first, then its widgets and its
// shortcut.
class TLongWorkProgress::TInputGate : public QObject {
 public:
  explicit TInputGate(TLongWorkProgress& progress) : progress_(progress) {
    qApp->installEventFilter(this);
  }
  ~TInputGate() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* object, QEvent* event) override {
    QProgressDialog* bar = progress_.bar_.get();
    if (event->type() == QEvent::Close && object == bar) {
      // Refused: the window system keeps the bar's window.
      event->ignore();
      Cancel();
      return true;
    }
    if (!IsUserInput(event->type())) return false;
    if (!OnBar(object)) return true;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      Cancel();
      return true;
    }
    return false;
  }

  // The bar's window, the bar and what it holds: its widgets and its
  // Escape shortcut.
  bool OnBar(QObject* object) const {
    QProgressDialog* bar = progress_.bar_.get();
    if (!bar) return false;
    if (auto* window = qobject_cast<QWindow*>(object)) return window == bar->windowHandle();
    for (QObject* o = object; o; o = o->parent())
      if (o == bar) return true;
    return false;
  }

  void Cancel() {
    if (progress_.offered_) progress_.cancelled_ = true;
  }

 private:
  TLongWorkProgress& progress_;
};

TLongWorkProgress::TLongWorkProgress(QWidget* owner, QString text, std::uint64_t total,
                                     TLongWorkCancel cancel)
    : owner_(owner),
      text_(std::move(text)),
      total_(total),
      startMs_(TClock::NowMs()),
      offered_(cancel == TLongWorkCancel::kOffered) {
  // What waits to be painted (where a dialog just closed, the command's
  // own changes) is painted before the work holds the thread.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
}

TLongWorkProgress::~TLongWorkProgress() {
  gate_.reset();
}

void TLongWorkProgress::Step() {
  if (++done_ % kStepsBetweenLooks == 0) Update();
}

void TLongWorkProgress::Advance(std::uint64_t units) {
  done_ += units;
  Update();
}

void TLongWorkProgress::EndCancel() {
  offered_ = false;
  gate_.reset();
  if (bar_) bar_->setCancelButton(nullptr);
}

void TLongWorkProgress::BeforeSilentPart(bool longPart) {
  const bool shown = bar_ != nullptr;
  Update(longPart ? 0 : kShowAfterMs / 2);
  if (shown || !bar_) return;
  // A bar just shown is on the screen before the part starts: the window
  // system is given a moment to show it.
  QElapsedTimer waited;
  waited.start();
  while (!(bar_->windowHandle() && bar_->windowHandle()->isExposed()) &&
         waited.elapsed() < kShowWaitMs) {
    QThread::msleep(5);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
  }
}

void TLongWorkProgress::Update(std::int64_t showAfterMs) {
  if (!bar_) {
    if (total_ == 0 || TClock::NowMs() - startMs_ < showAfterMs) return;
    bar_ = std::make_unique<QProgressDialog>(text_, offered_ ? GetMsg(msg::m501) : QString(), 0,
                                             kBarRange, owner_);
    bar_->setObjectName(QStringLiteral("LongWorkProgress"));
    bar_->setMinimumDuration(0);
    bar_->setAutoClose(false);
    bar_->setAutoReset(false);
    // Cancel is the work's to answer: the bar stays until the work ends.
    QObject::disconnect(bar_.get(), SIGNAL(canceled()), bar_.get(), SLOT(cancel()));
    QObject::connect(bar_.get(), &QProgressDialog::canceled, bar_.get(), [this] {
      if (offered_) cancelled_ = true;
    });
    if (offered_) gate_ = std::make_unique<TInputGate>(*this);
    bar_->show();
  }
  const auto part = std::min(done_, total_) * kBarRange / total_;
  bar_->setValue(static_cast<int>(part));
  // The window system shows and paints the bar; no timer or socket of the
  // program's runs in the middle of the work, nor input but the bar's.
  QEventLoop::ProcessEventsFlags flags =
      QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
  if (!gate_) flags |= QEventLoop::ExcludeUserInputEvents;
  QCoreApplication::processEvents(flags);
}

}  // namespace velumo
