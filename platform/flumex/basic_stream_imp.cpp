/*
 * Reads and writes plain values as raw little-endian bytes on top of Read and Write, and answers
 * interface queries for both stream directions. A string is stored as a 32-bit count of UTF-16
 * units followed by the units, with no terminator. Reading one takes two calls, first for the
 * length and then for the text, and the stream remembers the length in between. The std::u16string
 * overload wraps both calls.
 */
#include "platform/flumex/basic_stream_imp.h"

#include <bit>
#include <cstring>

namespace Flumex {

// Values are copied straight from and to memory, so the byte order of the machine is that of the
// stream.
static_assert(std::endian::native == std::endian::little, "the stream layout is little-endian");

int IFlxBasicIStream::ReadString(std::u16string& text) {
  uint32_t length = 0;
  if (int rc = ReadString(nullptr, &length)) return rc;
  // One unit more than the length, because the second call also writes a terminator; resize then
  // drops it. The caller's text is replaced only after both calls succeed.
  std::u16string result(size_t{length} + 1, u'\0');
  uint32_t capacity = length + 1;
  if (int rc = ReadString(result.data(), &capacity)) return rc;
  result.resize(length);
  text = std::move(result);
  return kFlxOk;
}

// The count is in units, not bytes: a text of two units takes 4 + 2 * 2 = 8 bytes.
int IFlxBasicOStream::WriteString(std::u16string_view text) {
  if (text.size() > UINT32_MAX) return kFlxBadArgument;
  if (int rc = WriteInt(static_cast<uint32_t>(text.size()))) return rc;
  return WriteBuffer(text.data(), text.size() * sizeof(char16_t));
}

// A short read is a failure even when Read reports success or the end of the stream, since a value
// cut in half is no use. Other error codes pass through unchanged.
int FlxBasicIStreamImp::ReadExact(void* buffer, size_t count) {
  size_t read = 0;
  int rc = Read(buffer, count, &read);
  if (rc == kFlxOk && read == count) return kFlxOk;
  return rc == kFlxOk || rc == kFlxEnd ? kFlxFailed : rc;
}

int FlxBasicIStreamImp::Remaining(uint64_t* left) {
  uint64_t size = 0, position = 0;
  if (int rc = GetSize(&size)) return rc;
  if (int rc = GetPosition(&position)) return rc;
  *left = position < size ? size - position : 0;
  return kFlxOk;
}

int FlxBasicIStreamImp::ReadBool(bool* value) {
  if (!value) return kFlxBadArgument;
  uint8_t byte = 0;
  if (int rc = ReadExact(&byte, 1)) return rc;
  *value = byte != 0;
  return kFlxOk;
}

int FlxBasicIStreamImp::ReadInt(uint32_t* value) {
  if (!value) return kFlxBadArgument;
  return ReadExact(value, sizeof *value);
}

int FlxBasicIStreamImp::ReadSignedInt(int32_t* value) {
  if (!value) return kFlxBadArgument;
  return ReadExact(value, sizeof *value);
}

int FlxBasicIStreamImp::ReadDouble(double* value) {
  if (!value) return kFlxBadArgument;
  return ReadExact(value, sizeof *value);
}

// A null buffer asks for the length, which is read once and kept, so asking again gives the same
// answer without moving the stream. The second call needs room for the terminator: a length of 3
// takes a capacity of at least 4. Too small a buffer leaves the length pending, so the caller can
// retry with a larger one. No other read may come between the two calls, as it would consume the
// text.
int FlxBasicIStreamImp::ReadString(char16_t* buffer, uint32_t* length) {
  if (!length) return kFlxBadArgument;
  if (!buffer) {
    if (!hasPendingLength_) {
      uint32_t n = 0;
      if (int rc = ReadExact(&n, sizeof n)) return rc;
      uint64_t left = 0;
      if (int rc = Remaining(&left)) return rc;
      // Checked before the caller allocates for it, so a damaged count cannot ask for more than
      // the stream holds. The product is 64-bit because 0x80000000 * 2 would wrap to 0 in 32 bits.
      if (uint64_t{n} * sizeof(char16_t) > left) return kFlxFailed;
      pendingLength_ = n;
      hasPendingLength_ = true;
    }
    *length = pendingLength_;
    return kFlxOk;
  }
  if (!hasPendingLength_) return kFlxFailed;
  if (*length < uint64_t{pendingLength_} + 1) return kFlxBadArgument;
  if (int rc = ReadExact(buffer, size_t{pendingLength_} * sizeof(char16_t))) return rc;
  buffer[pendingLength_] = u'\0';
  *length = pendingLength_;
  hasPendingLength_ = false;
  return kFlxOk;
}

int FlxBasicIStreamImp::ReadBuffer(void* buffer, size_t count) {
  if (!buffer && count) return kFlxBadArgument;
  return ReadExact(buffer, count);
}

int FlxBasicOStreamImp::WriteBool(bool value) {
  uint8_t byte = value ? 1 : 0;
  return Write(&byte, 1);
}

int FlxBasicOStreamImp::WriteInt(uint32_t value) {
  return Write(&value, sizeof value);
}
int FlxBasicOStreamImp::WriteSignedInt(int32_t value) {
  return Write(&value, sizeof value);
}
int FlxBasicOStreamImp::WriteDouble(double value) {
  return Write(&value, sizeof value);
}

// Null is written like an empty string, as a count of 0 with no units after it.
int FlxBasicOStreamImp::WriteString(const char16_t* text) {
  return IFlxBasicOStream::WriteString(text ? std::u16string_view(text) : std::u16string_view());
}

int FlxBasicOStreamImp::WriteBuffer(const void* buffer, size_t count) {
  if (!buffer && count) return kFlxBadArgument;
  return Write(buffer, count);
}

// p is already converted to the interface asked for, while self serves to add the reference that
// the caller receives with the pointer.
int HandInterface(void* p, Fondix::IStdInterface* self, void** out) {
  self->AddRef();
  *out = p;
  return Fondix::kQIOk;
}

// The casts matter: out is a void pointer, so it must hold the address of exactly the base that
// was asked for. An unknown id sets out to null and adds no reference.
int QueryInputStream(IFlxBasicIStream* self, const Fondix::Guid& iid, void** out) {
  if (!out) return Fondix::kQINoInterface;
  if (iid == IID_IFlxBasicIStream) return HandInterface(self, self, out);
  if (iid == IID_IFlxIStream) return HandInterface(static_cast<IFlxIStream*>(self), self, out);
  if (iid == Fondix::IID_IStdInterface)
    return HandInterface(static_cast<Fondix::IStdInterface*>(self), self, out);
  *out = nullptr;
  return Fondix::kQINoInterface;
}

// Follows the same rules as QueryInputStream, for the output interfaces.
int QueryOutputStream(IFlxBasicOStream* self, const Fondix::Guid& iid, void** out) {
  if (!out) return Fondix::kQINoInterface;
  if (iid == IID_IFlxBasicOStream) return HandInterface(self, self, out);
  if (iid == IID_IFlxOStream) return HandInterface(static_cast<IFlxOStream*>(self), self, out);
  if (iid == Fondix::IID_IStdInterface)
    return HandInterface(static_cast<Fondix::IStdInterface*>(self), self, out);
  *out = nullptr;
  return Fondix::kQINoInterface;
}

}  // namespace Flumex
