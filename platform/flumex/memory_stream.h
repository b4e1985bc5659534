/*
 * Declares an output stream that grows a byte vector and an input stream over a block of memory.
 * Both count as open from the start, so SetFileName and Open are refused, while Close and Flush
 * have nothing to do. Typed reads and writes come from the basic stream bases and build on the
 * byte operations declared here.
 */
#pragma once
// Streams over a block of memory.
#include "platform/flumex/basic_stream_imp.h"

namespace Flumex {

class FlxMemOStreamImp final : public IFlxMemOStream, public FlxBasicOStreamImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  IStdInterface* CastToTopInterface() override { return static_cast<IFlxMemOStream*>(this); }

  int SetFileName(const char16_t*) override { return kFlxFailed; }
  int Open(int) override { return kFlxFailed; }
  int Close() override { return kFlxOk; }
  bool IsOpen() const override { return true; }
  int GetSize(uint64_t* size) override;
  int GetPosition(uint64_t* position) override;
  int SetPosition(uint64_t position) override;
  int Seek(int64_t offset, int origin) override;
  int Write(const void* buffer, size_t count) override;
  int Flush(bool) override { return kFlxOk; }
  int Truncate(uint64_t size) override;

  int Init(size_t capacity) override;
  // The span views data_ itself, so a later Write, Truncate, Init or DetachData can leave it
  // dangling.
  std::span<const uint8_t> GetData() const override { return data_; }
  std::vector<uint8_t> DetachData() override;

 private:
  std::vector<uint8_t> data_;
  uint64_t position_ = 0;
};

class FlxMemIStreamImp final : public IFlxMemIStream, public FlxBasicIStreamImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  IStdInterface* CastToTopInterface() override { return static_cast<IFlxMemIStream*>(this); }

  int SetFileName(const char16_t*) override { return kFlxFailed; }
  int Open(int) override { return kFlxFailed; }
  int Close() override { return kFlxOk; }
  bool IsOpen() const override { return true; }
  int GetSize(uint64_t* size) override;
  int GetPosition(uint64_t* position) override;
  int SetPosition(uint64_t position) override;
  int Seek(int64_t offset, int origin) override;
  int Read(void* buffer, size_t count, size_t* read) override;
  int CanRead(uint64_t count) override;
  int Skip(uint64_t count) override;

  int AttachMemory(const void* data, size_t size) override;
  int SetData(std::vector<uint8_t> data) override;
  void DetachMemory() override;

 private:
  // Holds the bytes given to SetData; it's empty when the block belongs to the caller.
  std::vector<uint8_t> owned_;
  // Points into owned_ or at the caller's block, and is null after DetachMemory.
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace Flumex
