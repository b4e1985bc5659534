#pragma once
// Owning smart pointer for reference-counted interfaces.
#include <utility>

namespace Fondix {

// Holds one reference. Adopt() takes a reference the caller already owns
// (a new object, or one an operation handed out); Share() adds one.
template <class T>
class StdRef {
 public:
  StdRef() = default;
  static StdRef Adopt(T* p) { return StdRef(p); }
  static StdRef Share(T* p) {
    if (p) p->AddRef();
    return StdRef(p);
  }
  StdRef(const StdRef& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  StdRef(StdRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  StdRef& operator=(StdRef o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~StdRef() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Gives up the reference without releasing it.
  T* detach() { return std::exchange(p_, nullptr); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit StdRef(T* p) : p_(p) {}
  T* p_ = nullptr;
};

}  // namespace Fondix
