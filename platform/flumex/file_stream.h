#pragma once
// Buffered file streams over POSIX descriptors.
#include <memory>
#include <string>

#include "platform/flumex/basic_stream_imp.h"

namespace Flumex {

class FlxFileIStreamImp final : public FlxBasicIStreamImp {
 public:
  FlxFileIStreamImp() = default;
  ~FlxFileIStreamImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  IStdInterface* CastToTopInterface() override { return static_cast<IFlxBasicIStream*>(this); }

  int SetFileName(const char16_t* name) override;
  int Open(int mode) override;
  int Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  int GetSize(uint64_t* size) override;
  int GetPosition(uint64_t* position) override;
  int SetPosition(uint64_t position) override;
  int Seek(int64_t offset, int origin) override;
  int Read(void* buffer, size_t count, size_t* read) override;
  int CanRead(uint64_t count) override;
  int Skip(uint64_t count) override;

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  int Fill();

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  size_t bufferLength_ = 0;
};

class FlxFileOStreamImp final : public FlxBasicOStreamImp {
 public:
  FlxFileOStreamImp() = default;
  ~FlxFileOStreamImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  IStdInterface* CastToTopInterface() override { return static_cast<IFlxBasicOStream*>(this); }

  int SetFileName(const char16_t* name) override;
  int Open(int mode) override;
  int Close() override;
  bool IsOpen() const override { return fd_ >= 0; }
  int GetSize(uint64_t* size) override;
  int GetPosition(uint64_t* position) override;
  int SetPosition(uint64_t position) override;
  int Seek(int64_t offset, int origin) override;
  int Write(const void* buffer, size_t count) override;
  int Flush(bool durable) override;
  int Truncate(uint64_t size) override;

 private:
  static constexpr size_t kBufferSize = 64 * 1024;
  int WriteOut();
  // Writes n bytes at `at`, then, for a durable file, starts their way
  // to the disk.
  bool Put(const uint8_t* p, size_t n, uint64_t at);

  std::string path_;
  int fd_ = -1;
  bool writeAhead_ = false;
  uint64_t fileSize_ = 0;  // size on disk, without the buffer
  uint64_t position_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t bufferStart_ = 0;
  size_t bufferLength_ = 0;
  bool failed_ = false;  // a buffered write was lost: Close reports it
};

// The UTF-8 file system name of a UTF-16 path.
std::string NativePath(std::u16string_view name);

// New position for Seek, or false when it would fall before the start.
bool SeekTarget(uint64_t position, uint64_t size, int64_t offset, int origin, uint64_t* target);

}  // namespace Flumex
