#pragma once
// Room that keeps its capacity from one call to the next on a thread, so
// that a call made for every figure does not allocate; a call made while
// another holds it (a drawing procedure that draws a figure) gets room of
// its own.
namespace Trattex {

template <class T>
class ThreadScratch {
 public:
  ThreadScratch() : nested_(Busy()) { Busy() = true; }
  ~ThreadScratch() { Busy() = nested_; }
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;
  T& Get() { return nested_ ? own_ : Kept(); }

 private:
  static bool& Busy() {
    thread_local bool busy = false;
    return busy;
  }
  static T& Kept() {
    thread_local T kept;
    return kept;
  }
  bool nested_;
  T own_{};
};

}  // namespace Trattex
