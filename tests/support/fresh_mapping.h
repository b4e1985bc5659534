#pragma once
// Fresh private memory straight from the system, and which of its pages
// the system holds: for code that maps pages ahead.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velumo::testing {

class TFreshMapping {
 public:
  explicit TFreshMapping(std::size_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
    // Small pages, so that each page counts on its own.
    if (data_) madvise(data_, bytes_, MADV_NOHUGEPAGE);
  }
  ~TFreshMapping() {
    if (data_) munmap(data_, bytes_);
  }
  TFreshMapping(const TFreshMapping&) = delete;
  TFreshMapping& operator=(const TFreshMapping&) = delete;

  std::uint8_t* Data() const { return data_; }
  static std::size_t Page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
  // Whether each page is in memory; all false when the system cannot say.
  std::vector<bool> Resident() const {
    const std::size_t page = Page();
    std::vector<unsigned char> in((bytes_ + page - 1) / page);
    std::vector<bool> out(in.size());
    if (mincore(data_, bytes_, in.data()) != 0) return out;
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = in[i] & 1;
    return out;
  }
  // Whether every page lying wholly within [begin, begin + bytes) is in
  // memory, and no page outside it but `except`.
  bool OnlyPagesWithinResident(const std::uint8_t* begin, std::size_t bytes,
                               std::size_t except = ~std::size_t{0}) const {
    const std::size_t page = Page();
    const std::vector<bool> resident = Resident();
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    for (std::size_t i = 0; i < resident.size(); ++i) {
      const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(data_) + i * page;
      const bool within = from >= start && from + page <= start + bytes;
      if (within != resident[i] && i != except) return false;
    }
    return true;
  }

 private:
  std::size_t bytes_;
  std::uint8_t* data_;
};

}  // namespace velumo::testing
