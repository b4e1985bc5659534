/*
 * Reads and writes files through one 64 KiB buffer per stream, giving pread and pwrite the
 * stream's own position instead of using the descriptor's offset. A caller sets the name, opens,
 * then transfers. Input keeps a window of the file and refills it when the position leaves it.
 * Output gathers one contiguous run and writes it out when the run breaks, when the buffer can't
 * take more, or on Flush, Truncate or Close. The loss of a buffered run is remembered in failed_
 * until the next Open.
 */
#include "platform/flumex/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

namespace Flumex {

std::string NativePath(std::u16string_view name) {
  std::u8string utf8 = std::filesystem::path(name).u8string();
  return std::string(utf8.begin(), utf8.end());
}

// Position 10 with offset -3 from kFlxSeekCurrent gives 7; offset -11 gives false and leaves
// *target alone.
bool SeekTarget(uint64_t position, uint64_t size, int64_t offset, int origin, uint64_t* target) {
  uint64_t base = origin == kFlxSeekBegin ? 0 : origin == kFlxSeekCurrent ? position : size;
  if (origin < kFlxSeekBegin || origin > kFlxSeekEnd) return false;
  if (offset < 0) {
    // Negating as unsigned also covers INT64_MIN, whose positive value doesn't fit in int64_t.
    uint64_t back = uint64_t{0} - static_cast<uint64_t>(offset);
    if (back > base) return false;
    *target = base - back;
  } else {
    *target = base + static_cast<uint64_t>(offset);
  }
  return true;
}

namespace {
int SetName(const char16_t* name, bool open, std::string& path) {
  if (!name || !*name) return kFlxBadArgument;
  if (open) return kFlxFailed;
  // The conversion can throw; any exception becomes an answer, and path keeps its earlier value
  // because the assignment comes last.
  try {
    path = NativePath(name);
  } catch (...) {
    return kFlxBadArgument;
  }
  return kFlxOk;
}

int FileSize(int fd, uint64_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return kFlxIoError;
  *size = static_cast<uint64_t>(st.st_size);
  return kFlxOk;
}

// pread/pwrite in full, across short transfers and interrupts.
ssize_t ReadAt(int fd, uint8_t* p, size_t n, uint64_t at) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pread(fd, p + done, n - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

bool WriteAt(int fd, const uint8_t* p, size_t n, uint64_t at) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = pwrite(fd, p + done, n - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    // Zero progress counts as failure, or the loop could spin forever.
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}
}  // namespace

// ---- input ----

FlxFileIStreamImp::~FlxFileIStreamImp() {
  Close();
}

int FlxFileIStreamImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  return QueryInputStream(this, iid, out);
}

int FlxFileIStreamImp::SetFileName(const char16_t* name) {
  return SetName(name, IsOpen(), path_);
}

int FlxFileIStreamImp::Open(int mode) {
  if (mode != kFlxModeRead) return kFlxBadArgument;
  if (IsOpen() || path_.empty()) return kFlxFailed;
  // The buffer outlives Close and is reused by a later Open. Getting it before the descriptor
  // means no file has to be closed when memory runs out.
  if (!buffer_) {
    buffer_.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (!buffer_) return kFlxNoMemory;
  }
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kFlxIoError;
  struct stat st;
  // Only regular files pass, since the stream relies on st_size and on reads at any offset.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kFlxIoError;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  position_ = bufferStart_ = 0;
  // An empty window keeps a reopened stream from serving bytes of the earlier file.
  bufferLength_ = 0;
  ForgetPendingString();
  return kFlxOk;
}

int FlxFileIStreamImp::Close() {
  if (fd_ < 0) return kFlxOk;
  int rc = ::close(fd_) == 0 ? kFlxOk : kFlxIoError;
  // Cleared even when close fails, so the destructor doesn't close the same number again.
  fd_ = -1;
  bufferLength_ = 0;
  return rc;
}

int FlxFileIStreamImp::GetSize(uint64_t* size) {
  if (!size) return kFlxBadArgument;
  if (!IsOpen()) return kFlxFailed;
  // Measures the file anew and refreshes size_, which Seek, CanRead and Skip otherwise use as it
  // was at Open.
  if (int rc = FileSize(fd_, &size_)) return rc;
  *size = size_;
  return kFlxOk;
}

int FlxFileIStreamImp::GetPosition(uint64_t* position) {
  if (!position) return kFlxBadArgument;
  if (!IsOpen()) return kFlxFailed;
  *position = position_;
  return kFlxOk;
}

// Leaves the buffer alone: the next Read reuses it if the new position still falls inside the
// window.
int FlxFileIStreamImp::SetPosition(uint64_t position) {
  if (!IsOpen()) return kFlxFailed;
  position_ = position;
  ForgetPendingString();
  return kFlxOk;
}

int FlxFileIStreamImp::Seek(int64_t offset, int origin) {
  if (!IsOpen()) return kFlxFailed;
  uint64_t target = 0;
  if (!SeekTarget(position_, size_, offset, origin, &target)) return kFlxBadArgument;
  return SetPosition(target);
}

int FlxFileIStreamImp::Fill() {
  ssize_t got = ReadAt(fd_, buffer_.get(), kBufferSize, position_);
  if (got < 0) return kFlxIoError;
  bufferStart_ = position_;
  bufferLength_ = static_cast<size_t>(got);
  return kFlxOk;
}

int FlxFileIStreamImp::Read(void* buffer, size_t count, size_t* read) {
  if (read) *read = 0;
  if (!buffer && count) return kFlxBadArgument;
  if (!IsOpen()) return kFlxFailed;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    // With bufferStart_ 1000, bufferLength_ 500 and position_ 1200, at is 200 and up to 300 bytes
    // are copied.
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_) {
      size_t at = static_cast<size_t>(position_ - bufferStart_);
      size_t n = std::min(count - done, bufferLength_ - at);
      std::memcpy(out + done, buffer_.get() + at, n);
      done += n;
      position_ += n;
      continue;
    }
    if (count - done >= kBufferSize) {
      // Large reads bypass the buffer.
      ssize_t got = ReadAt(fd_, out + done, count - done, position_);
      if (got < 0) return kFlxIoError;
      done += static_cast<size_t>(got);
      position_ += static_cast<uint64_t>(got);
      // ReadAt comes back short only at the end of the file, so another round isn't needed.
      break;
    }
    if (int rc = Fill()) return rc;
    if (bufferLength_ == 0) break;
  }
  if (read) *read = done;
  return done == count ? kFlxOk : kFlxEnd;
}

int FlxFileIStreamImp::CanRead(uint64_t count) {
  if (!IsOpen()) return kFlxFailed;
  // Comparing first keeps the subtraction from wrapping when the position is past the end.
  return position_ <= size_ && size_ - position_ >= count ? kFlxOk : kFlxEnd;
}

int FlxFileIStreamImp::Skip(uint64_t count) {
  if (int rc = CanRead(count)) return rc;
  return SetPosition(position_ + count);
}

// ---- output ----

FlxFileOStreamImp::~FlxFileOStreamImp() {
  // Close's answer is lost here, so a caller who needs to know whether the data was written calls
  // Close first.
  Close();
}

int FlxFileOStreamImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  return QueryOutputStream(this, iid, out);
}

int FlxFileOStreamImp::SetFileName(const char16_t* name) {
  return SetName(name, IsOpen(), path_);
}

int FlxFileOStreamImp::Open(int mode) {
  if (mode != kFlxModeCreate && mode != kFlxModeWriteExisting && mode != kFlxModeCreateDurable)
    return kFlxBadArgument;
  if (IsOpen() || path_.empty()) return kFlxFailed;
  if (!buffer_) {
    buffer_.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (!buffer_) return kFlxNoMemory;
  }
  int flags = O_WRONLY | O_CLOEXEC;
  if (mode != kFlxModeWriteExisting) flags |= O_CREAT | O_TRUNC;
  int fd = ::open(path_.c_str(), flags, 0666);
  if (fd < 0) return kFlxIoError;
  uint64_t size = 0;
  if (FileSize(fd, &size) != kFlxOk) {
    ::close(fd);
    return kFlxIoError;
  }
  fd_ = fd;
  writeAhead_ = mode == kFlxModeCreateDurable;
  // A file opened with kFlxModeWriteExisting keeps its length, but the position starts at 0, so
  // appending needs a Seek to the end first.
  fileSize_ = size;
  position_ = bufferStart_ = 0;
  bufferLength_ = 0;
  failed_ = false;
  return kFlxOk;
}

bool FlxFileOStreamImp::Put(const uint8_t* p, size_t n, uint64_t at) {
  if (!WriteAt(fd_, p, n, at)) return false;
#ifdef __linux__
  // Only a hint: the durable Flush still waits for every byte and reports.
  if (writeAhead_)
    sync_file_range(fd_, static_cast<off_t>(at), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
#endif
  return true;
}

int FlxFileOStreamImp::WriteOut() {
  if (bufferLength_ == 0) return kFlxOk;
  bool ok = Put(buffer_.get(), bufferLength_, bufferStart_);
  // Rewriting the middle must not shrink the size: with fileSize_ 1000, a run of 100 bytes at 200
  // leaves 1000, and one at 950 gives 1050.
  if (ok) fileSize_ = std::max(fileSize_, bufferStart_ + bufferLength_);
  // The run is dropped even when the write failed, so it isn't tried again; failed_ carries the
  // loss to Flush and Close.
  bufferLength_ = 0;
  if (!ok) failed_ = true;
  return ok ? kFlxOk : kFlxIoError;
}

int FlxFileOStreamImp::Close() {
  if (fd_ < 0) return kFlxOk;
  int rc = WriteOut();
  if (failed_) rc = kFlxIoError;
  if (::close(fd_) != 0 && rc == kFlxOk) rc = kFlxIoError;
  fd_ = -1;
  return rc;
}

int FlxFileOStreamImp::Flush(bool durable) {
  if (!IsOpen()) return kFlxFailed;
  if (int rc = WriteOut()) return rc;
  if (failed_) return kFlxIoError;
  if (durable && fsync(fd_) != 0) return kFlxIoError;
  return kFlxOk;
}

int FlxFileOStreamImp::Truncate(uint64_t size) {
  if (!IsOpen()) return kFlxFailed;
  // Written out first, or buffered bytes beyond the new size would later lengthen the file again.
  if (int rc = WriteOut()) return rc;
  if (size > static_cast<uint64_t>(INT64_MAX)) return kFlxBadArgument;
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) return kFlxIoError;
  fileSize_ = size;
  return kFlxOk;
}

int FlxFileOStreamImp::GetSize(uint64_t* size) {
  if (!size) return kFlxBadArgument;
  if (!IsOpen()) return kFlxFailed;
  *size = bufferLength_ ? std::max(fileSize_, bufferStart_ + bufferLength_) : fileSize_;
  return kFlxOk;
}

int FlxFileOStreamImp::GetPosition(uint64_t* position) {
  if (!position) return kFlxBadArgument;
  if (!IsOpen()) return kFlxFailed;
  *position = position_;
  return kFlxOk;
}

// Nothing is written here; Write notices when the position no longer meets the end of the run.
int FlxFileOStreamImp::SetPosition(uint64_t position) {
  if (!IsOpen()) return kFlxFailed;
  position_ = position;
  return kFlxOk;
}

int FlxFileOStreamImp::Seek(int64_t offset, int origin) {
  uint64_t size = 0;
  if (int rc = GetSize(&size)) return rc;
  uint64_t target = 0;
  if (!SeekTarget(position_, size, offset, origin, &target)) return kFlxBadArgument;
  return SetPosition(target);
}

int FlxFileOStreamImp::Write(const void* buffer, size_t count) {
  if (!buffer && count) return kFlxBadArgument;
  if (!IsOpen()) return kFlxFailed;
  if (count == 0) return kFlxOk;
  const auto* in = static_cast<const uint8_t*>(buffer);
  // The buffer holds one contiguous run ending at the position.
  if (bufferLength_ && position_ != bufferStart_ + bufferLength_)
    if (int rc = WriteOut()) return rc;
  if (bufferLength_ == 0) bufferStart_ = position_;
  // With 65000 bytes buffered and 1000 more to come, 66000 exceeds 65536: the run is written out
  // and the 1000 bytes start a new one. If the count alone is 65536 or more, it then goes straight
  // to the file.
  if (bufferLength_ + count > kBufferSize) {
    if (int rc = WriteOut()) return rc;
    bufferStart_ = position_;
    if (count >= kBufferSize) {
      if (!Put(in, count, position_)) return kFlxIoError;
      position_ += count;
      fileSize_ = std::max(fileSize_, position_);
      return kFlxOk;
    }
  }
  std::memcpy(buffer_.get() + bufferLength_, in, count);
  bufferLength_ += count;
  position_ += count;
  return kFlxOk;
}

}  // namespace Flumex
