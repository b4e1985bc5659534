#pragma once
// A zoom of a large drawing answers at once: the view shows the picture it
// holds, scaled to the new view, and the display list is recorded again at
// the new scale at the event loop's next pass, or before any input reaches
// the program, whichever comes first (nothing then looks at a list
// recorded at the old scale). Not while long work runs: it waits for its
// end.
#include <QBasicTimer>
#include <QObject>
#include <cstddef>
#include <functional>

namespace velumo {

class THeldZoom : public QObject {
 public:
  explicit THeldZoom(std::function<void()> refine);
  ~THeldZoom() override;
  THeldZoom(const THeldZoom&) = delete;
  THeldZoom& operator=(const THeldZoom&) = delete;

  // Lists of at least this many groups are recorded after their zoom is
  // shown; answers the setting before (tests take smaller drawings).
  static std::size_t MinGroups();
  static std::size_t SetMinGroups(std::size_t groups);

  // The list waits to be recorded at the view's new scale.
  void Hold();
  bool Held() const { return held_; }
  // Records it now, when it waits.
  void Refine();

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  std::function<void()> refine_;
  QBasicTimer timer_;
  bool held_ = false;
};

}  // namespace velumo
