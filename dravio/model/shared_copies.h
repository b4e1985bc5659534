#pragma once
// One shared, never freed copy of each distinct value of a plain record
// type, found by its bytes: records hold a pointer to it instead of the
// value's bytes. The copies live as long as the process, so records copied
// bytewise (undo, clipboard) keep valid pointers.
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Dravio {

template <class T>
class TSharedCopies {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static const T* Find(const T& value) {
    // Runs of records mostly share one value.
    thread_local const T* last = nullptr;
    if (last && Same(*last, value)) return last;
    last = Instance().FindShared(value);
    return last;
  }

 private:
  static TSharedCopies& Instance() {
    static auto* copies = new TSharedCopies;
    return *copies;
  }
  static bool Same(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
  const T* FindShared(const T& value) {
    const std::size_t hash = std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(&value), sizeof(T)));
    const std::lock_guard lock(mutex_);
    std::vector<std::unique_ptr<T>>& bucket = copies_[hash];
    for (const auto& c : bucket)
      if (Same(*c, value)) return c.get();
    bucket.push_back(std::make_unique<T>(value));
    return bucket.back().get();
  }

  std::mutex mutex_;
  std::unordered_map<std::size_t, std::vector<std::unique_ptr<T>>> copies_;
};

}  // namespace Dravio
