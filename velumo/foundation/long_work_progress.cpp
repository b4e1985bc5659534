#include "velumo/foundation/long_work_progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/user_input.h"

namespace velumo {

namespace {

constexpr std::uint64_t kStepsBetweenLooks = 256;
constexpr int kBarRange = 1000;
// How long a bar shown before a silent part waits for the window system.
constexpr qint64 kShowWaitMs = 200;

// The works under way, the innermost last.
std::vector<TLongWorkProgress*>& Works() {
  static std::vector<TLongWorkProgress*> works;
  return works;
}

QWidget* WidgetOf(QWindow* window) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == window) return w;
  return nullptr;
}

}  // namespace

// While work runs, whatever it is, the bar alone takes the user's input:
// every other window's input (keys, the mouse on the window and its frame,
// drags and drops, the input method) is thrown away, and a close the
// window system asks of another window waits for the end. Escape anywhere
// and the bar's close act as Cancel; once cancelled, the bar takes nothing
// either. Installed with the first work, gone with the last.
class TLongWorkProgress::TInputGate : public QObject {
 public:
  TInputGate() { qApp->installEventFilter(this); }
  ~TInputGate() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* object, QEvent* event) override {
    // A question the work asks (a message box) is answered as usual.
    if (OnModal(object)) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::Close) {
      if (TLongWorkProgress* work = WorkOfBar(object, false)) {
        // Refused: the window system keeps the bar's window.
        event->ignore();
        work->Cancel();
        return true;
      }
      auto* window = qobject_cast<QWindow*>(object);
      if (!window || WorkOfBar(object, true)) return false;
      QWidget* widget = WidgetOf(window);
      return widget && TLongWork::HoldClose(widget, static_cast<QCloseEvent*>(event));
    }
    if (!IsUserInput(type)) return false;
    if ((type == QEvent::DragEnter || type == QEvent::Drop) && !WorkOfBar(object, true))
      TLongWork::SayNotOpened();
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      for (auto w = Works().rbegin(); w != Works().rend(); ++w)
        if ((*w)->offered_) {
          (*w)->Cancel();
          break;
        }
      return true;
    }
    const TLongWorkProgress* work = WorkOfBar(object, true);
    return !work || work->cancelled_;
  }

  static bool OnModal(QObject* object) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    if (auto* window = qobject_cast<QWindow*>(object)) return window == modal->windowHandle();
    for (QObject* o = object; o; o = o->parent())
      if (o == modal) return true;
    return false;
  }

  // The work whose bar the object is: its window, the bar itself, or
  // (`within`) what it holds, its widgets and its Escape shortcut.
  static TLongWorkProgress* WorkOfBar(QObject* object, bool within) {
    for (TLongWorkProgress* work : Works()) {
      QProgressDialog* bar = work->bar_.get();
      if (!bar) continue;
      if (auto* window = qobject_cast<QWindow*>(object)) {
        if (within && window == bar->windowHandle()) return work;
        continue;
      }
      if (object == bar) return work;
      if (within)
        for (QObject* o = object; o; o = o->parent())
          if (o == bar) return work;
    }
    return nullptr;
  }
};

TLongWorkProgress::TLongWorkProgress(QWidget* owner, QString text, std::uint64_t total,
                                     TLongWorkCancel cancel)
    : owner_(owner),
      text_(std::move(text)),
      total_(total),
      offered_(cancel == TLongWorkCancel::kOffered) {
  // Input is the bar's from the work's first moment.
  if (Works().empty()) Gate() = std::make_unique<TInputGate>();
  Works().push_back(this);
  startMs_ = TClock::NowMs();
  // What waits to be painted (where a dialog just closed, the command's
  // own changes) is painted before the work holds the thread.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers |
                                  QEventLoop::X11ExcludeTimers);
}

TLongWorkProgress::~TLongWorkProgress() {
  // Presses still waiting, the bar's included, are thrown away with it:
  // none lands where the bar was.
  if (TakesInput())
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
  bar_.reset();
  std::erase(Works(), this);
  if (Works().empty()) Gate().reset();
}

std::unique_ptr<TLongWorkProgress::TInputGate>& TLongWorkProgress::Gate() {
  static std::unique_ptr<TInputGate> gate;
  return gate;
}

void TLongWorkProgress::Step() {
  if (++done_ % kStepsBetweenLooks == 0) Update();
}

void TLongWorkProgress::Advance(std::uint64_t units) {
  done_ += units;
  Update();
}

void TLongWorkProgress::EndCancel() {
  if (cancelled_) return;
  offered_ = false;
  if (bar_) bar_->setCancelButton(nullptr);
}

void TLongWorkProgress::PutBack(std::uint64_t units) {
  total_ = units;
  done_ = 0;
  Update();
}

void TLongWorkProgress::Cancel() {
  if (!offered_ || cancelled_) return;
  cancelled_ = true;
  // Seen at once: the bar says that the work is being undone and offers
  // nothing more.
  text_ = GetMsg(msg::m23701);
  if (!bar_) return;
  bar_->setLabelText(text_);
  // The button may be the one pressed: hidden now, taken away once its
  // press has been handled.
  if (auto* button = bar_->findChild<QPushButton*>()) {
    button->hide();
    QMetaObject::invokeMethod(
        bar_.get(), [bar = bar_.get()] { bar->setCancelButton(nullptr); }, Qt::QueuedConnection);
  }
  bar_->repaint();
}

bool TLongWorkProgress::TakesInput() const {
  return bar_ && (offered_ || cancelled_);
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
    const bool cancel = offered_ && !cancelled_;
    bar_ = std::make_unique<QProgressDialog>(text_, cancel ? GetMsg(msg::m501) : QString(), 0,
                                             kBarRange, owner_);
    bar_->setObjectName(QStringLiteral("LongWorkProgress"));
    bar_->setMinimumDuration(0);
    bar_->setAutoClose(false);
    bar_->setAutoReset(false);
    // Cancel is the work's to answer: the bar stays until the work ends.
    QObject::disconnect(bar_.get(), SIGNAL(canceled()), bar_.get(), SLOT(cancel()));
    QObject::connect(bar_.get(), &QProgressDialog::canceled, bar_.get(), [this] { Cancel(); });
    bar_->show();
  }
  const auto part = total_ == 0 ? 0 : std::min(done_, total_) * kBarRange / total_;
  bar_->setValue(static_cast<int>(part));
  // The window system shows and paints the bar; no timer or socket of the
  // program's runs in the middle of the work. While the bar takes input,
  // the gate throws away all but the bar's; otherwise input waits.
  QEventLoop::ProcessEventsFlags flags =
      QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
  if (!TakesInput()) flags |= QEventLoop::ExcludeUserInputEvents;
  QCoreApplication::processEvents(flags);
}

}  // namespace velumo
