#pragma once
// The file rights of an ordinary user for the calling thread: the root user
// reads and writes past any file mode, so a test of a file or folder it may
// not use first gives up those powers, and takes them back at the end.
// Capabilities belong to each thread: the rest of the process keeps them.
// And a limit to the size of the files the process writes, beyond which a
// write fails as on a full disk (with its own reason, "file too large").
// And a folder seen as a file system mounted read-only by the calling
// thread, which writes there then fail as on such a disk (EROFS), or as a
// small disk of its own that fills up (ENOSPC).
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace velumo::testing {

class TUserFileRights {
 public:
  TUserFileRights() {
    if (!Get(data_)) return;
    __user_cap_data_struct lowered[_LINUX_CAPABILITY_U32S_3];
    std::copy(std::begin(data_), std::end(data_), std::begin(lowered));
    lowered[0].effective &= ~(Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH));
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    lowered_ = syscall(SYS_capset, &header, lowered) == 0;
    EXPECT_TRUE(lowered_) << "the file rights could not be lowered";
  }
  ~TUserFileRights() {
    if (!lowered_) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    EXPECT_EQ(syscall(SYS_capset, &header, data_), 0);
  }
  TUserFileRights(const TUserFileRights&) = delete;
  TUserFileRights& operator=(const TUserFileRights&) = delete;

 private:
  static unsigned Bit(int capability) { return 1u << capability; }
  static bool Get(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
  }

  __user_cap_data_struct data_[_LINUX_CAPABILITY_U32S_3]{};
  bool lowered_ = false;
};

class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
    rlimit small = old_;
    small.rlim_cur = bytes;
    // The signal would end the process; the write answers EFBIG instead.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*previous_)(int) = nullptr;
};

// The folder bound read-only onto itself in a mount namespace of the
// calling thread's own, whose mounts are private: no other thread or
// process sees it. The thread keeps that namespace afterwards, as it was.
class TReadOnlyMount {
 public:
  explicit TReadOnlyMount(std::filesystem::path folder) : folder_(std::move(folder)) {
    const char* where = folder_.c_str();
    mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(where, where, nullptr, MS_BIND, nullptr) == 0;
    EXPECT_TRUE(mounted_) << "the folder could not be bound: " << std::strerror(errno);
    if (mounted_) {
      EXPECT_EQ(::mount(nullptr, where, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
          << std::strerror(errno);
    }
  }
  ~TReadOnlyMount() {
    if (mounted_) {
      EXPECT_EQ(::umount2(folder_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
  }
  TReadOnlyMount(const TReadOnlyMount&) = delete;
  TReadOnlyMount& operator=(const TReadOnlyMount&) = delete;

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

// An empty small disk (a tmpfs of `bytes`) mounted on the folder in a
// mount namespace of the calling thread's own, as TReadOnlyMount.
class TSmallDisk {
 public:
  TSmallDisk(std::filesystem::path folder, std::size_t bytes) : folder_(std::move(folder)) {
    const std::string size = "size=" + std::to_string(bytes);
    mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, size.c_str()) == 0;
    EXPECT_TRUE(mounted_) << "no disk could be mounted: " << std::strerror(errno);
  }
  ~TSmallDisk() {
    if (mounted_) {
      EXPECT_EQ(::umount2(folder_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
};

}  // namespace velumo::testing
