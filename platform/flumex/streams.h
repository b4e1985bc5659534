#pragma once
// Byte streams over files and memory, with the typed reading and writing of
// the basic streams. Every stream the factory makes is also a basic stream of
// its direction (QueryInterface gives IFlxBasicIStream / IFlxBasicOStream).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/fondix/std_interface.h"

namespace Flumex {

// Answers of the stream operations.
inline constexpr int kFlxOk = 0;
inline constexpr int kFlxEnd = 1;     // fewer bytes left than asked
inline constexpr int kFlxFailed = 2;  // not open, bad data, not possible on this stream
inline constexpr int kFlxBadArgument = 10;
inline constexpr int kFlxNoMemory = 30;
inline constexpr int kFlxIoError = 40;  // the system refused a file operation

// Open modes.
inline constexpr int kFlxModeRead = 0;           // input
inline constexpr int kFlxModeCreate = 0;         // output: create, or truncate an existing file
inline constexpr int kFlxModeWriteExisting = 1;  // output: existing file, kept as it is
// Output: create as kFlxModeCreate, for a file that ends with a durable
// Flush; the system starts writing the data to the disk as it comes, so
// that the flush has little left to wait for.
inline constexpr int kFlxModeCreateDurable = 2;

// Seek origins.
inline constexpr int kFlxSeekBegin = 0;
inline constexpr int kFlxSeekCurrent = 1;
inline constexpr int kFlxSeekEnd = 2;

inline constexpr Fondix::Guid IID_IFlxIStream{"{7B3C52A0-1E4D-4F86-9C21-5D0A8E6B3F10}"};
inline constexpr Fondix::Guid IID_IFlxOStream{"{7B3C52A1-1E4D-4F86-9C21-5D0A8E6B3F10}"};
inline constexpr Fondix::Guid IID_IFlxMemIStream{"{12D6FF61-6F65-433C-A4F9-0E44E52E04CF}"};
inline constexpr Fondix::Guid IID_IFlxMemOStream{"{05E64FCC-8E8A-4BBB-ABF0-1316EE5BD7C1}"};
inline constexpr Fondix::Guid IID_IFlxBasicIStream{"{7B3C52A2-1E4D-4F86-9C21-5D0A8E6B3F10}"};
inline constexpr Fondix::Guid IID_IFlxBasicOStream{"{7B3C52A3-1E4D-4F86-9C21-5D0A8E6B3F10}"};

class IFlxStream : public virtual Fondix::IStdInterface {
 public:
  // File streams only; memory streams answer kFlxFailed.
  virtual int SetFileName(const char16_t* name) = 0;
  virtual int Open(int mode) = 0;
  // Writes out what is buffered and closes; the answer says whether every
  // byte reached the file. Releasing the stream closes it too.
  virtual int Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual int GetSize(uint64_t* size) = 0;
  virtual int GetPosition(uint64_t* position) = 0;
  // A position past the end is allowed; reading there ends at once.
  virtual int SetPosition(uint64_t position) = 0;
  virtual int Seek(int64_t offset, int origin) = 0;
};

class IFlxIStream : public virtual IFlxStream {
 public:
  // kFlxOk with *read = count, or kFlxEnd with the bytes there were.
  virtual int Read(void* buffer, size_t count, size_t* read) = 0;
  // kFlxOk when count more bytes can be read, kFlxEnd when not.
  virtual int CanRead(uint64_t count) = 0;
  // kFlxEnd (position unchanged) when fewer than count bytes are left.
  virtual int Skip(uint64_t count) = 0;
};

class IFlxOStream : public virtual IFlxStream {
 public:
  virtual int Write(const void* buffer, size_t count) = 0;
  // Hands what is buffered to the system; `durable` also waits for the disk.
  virtual int Flush(bool durable) = 0;
  // Cuts the stream (or lengthens it with zeros) to `size` bytes; the
  // position is kept. Undoes a failed append.
  virtual int Truncate(uint64_t size) = 0;
};

// Typed values, little-endian: bool 1 byte, 32-bit integers, f64, a string
// as u32 length and that many UTF-16 units, raw buffers as they are.
class IFlxBasicIStream : public virtual IFlxIStream {
 public:
  virtual int ReadBool(bool* value) = 0;
  virtual int ReadInt(uint32_t* value) = 0;
  virtual int ReadSignedInt(int32_t* value) = 0;
  virtual int ReadDouble(double* value) = 0;
  // Two calls: with a null buffer it reads the length into *length; then with
  // a buffer of *length = capacity >= length + 1 units it reads the text and
  // ends it with 0. A length larger than the bytes left is refused
  // (kFlxFailed) before anything is allocated.
  virtual int ReadString(char16_t* buffer, uint32_t* length) = 0;
  virtual int ReadBuffer(void* buffer, size_t count) = 0;
  // Both calls at once.
  int ReadString(std::u16string& text);
};

class IFlxBasicOStream : public virtual IFlxOStream {
 public:
  virtual int WriteBool(bool value) = 0;
  virtual int WriteInt(uint32_t value) = 0;
  virtual int WriteSignedInt(int32_t value) = 0;
  virtual int WriteDouble(double value) = 0;
  // A null text writes the empty string.
  virtual int WriteString(const char16_t* text) = 0;
  virtual int WriteBuffer(const void* buffer, size_t count) = 0;
  int WriteString(std::u16string_view text);
};

// A growing block of bytes in memory.
class IFlxMemOStream : public virtual IFlxBasicOStream {
 public:
  virtual int Init(size_t capacity) = 0;
  virtual std::span<const uint8_t> GetData() const = 0;
  // Hands the bytes over and leaves the stream empty.
  virtual std::vector<uint8_t> DetachData() = 0;
};

// Reads a block of memory: in place (the caller keeps it alive) or owned.
class IFlxMemIStream : public virtual IFlxBasicIStream {
 public:
  virtual int AttachMemory(const void* data, size_t size) = 0;
  virtual int SetData(std::vector<uint8_t> data) = 0;
  // Forgets the block; position and size become 0.
  virtual void DetachMemory() = 0;
};

// A new stream holding one reference, as the interface asked for (cast the
// answer to it), or null for an unknown interface or without memory.
void* flumexAllocIntf(const Fondix::Guid& iid);

// Typed forms of the factory.
IFlxBasicIStream* CreateFileIStream();
IFlxBasicOStream* CreateFileOStream();
IFlxMemIStream* CreateMemIStream();
IFlxMemOStream* CreateMemOStream();

}  // namespace Flumex
