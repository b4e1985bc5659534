#pragma once
// A folder on a file system that takes no second names of a file, as FAT
// and exFAT on a USB stick: while a TNoSecondNames lives, link() answers
// EPERM as they do, and without exclusive renames renameat2 with
// RENAME_NOREPLACE answers EINVAL too, as some drivers do. The calls of
// the test executable's own code (the program's static libraries) are
// the ones answered; the others go to the C library.
//
// It defines link and renameat2: include it from one source file of a
// test executable only.
#include <dlfcn.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace velumo::testing {

struct TNoSecondNamesState {
  std::atomic<bool> active{false};
  std::atomic<bool> exclusiveRenames{true};
  // The calls answered as such a file system would.
  std::atomic<int> refused{0};
};

inline TNoSecondNamesState& NoSecondNamesState() {
  static TNoSecondNamesState state;
  return state;
}

class TNoSecondNames {
 public:
  explicit TNoSecondNames(bool exclusiveRenames = true) {
    NoSecondNamesState().exclusiveRenames = exclusiveRenames;
    NoSecondNamesState().refused = 0;
    NoSecondNamesState().active = true;
  }
  ~TNoSecondNames() { NoSecondNamesState().active = false; }
  TNoSecondNames(const TNoSecondNames&) = delete;
  TNoSecondNames& operator=(const TNoSecondNames&) = delete;

  int Refused() const { return NoSecondNamesState().refused; }
};

}  // namespace velumo::testing

extern "C" int link(const char* from, const char* to) noexcept {
  if (velumo::testing::NoSecondNamesState().active) {
    ++velumo::testing::NoSecondNamesState().refused;
    errno = EPERM;
    return -1;
  }
  using TLink = int (*)(const char*, const char*) noexcept;
  static const auto next = reinterpret_cast<TLink>(dlsym(RTLD_NEXT, "link"));
  return next(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to,
                         unsigned int flags) noexcept {
  const velumo::testing::TNoSecondNamesState& state = velumo::testing::NoSecondNamesState();
  if (state.active && !state.exclusiveRenames && (flags & RENAME_NOREPLACE)) {
    ++velumo::testing::NoSecondNamesState().refused;
    errno = EINVAL;
    return -1;
  }
  using TRename = int (*)(int, const char*, int, const char*, unsigned int) noexcept;
  static const auto next = reinterpret_cast<TRename>(dlsym(RTLD_NEXT, "renameat2"));
  return next(fromDir, from, toDir, to, flags);
}
