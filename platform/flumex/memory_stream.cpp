/*
 * Keeps streams in memory: output grows a vector, while input reads either the caller's block in
 * place or a vector it owns. Both hold a position that may lie past the end; writing bytes there
 * fills the gap with zeros, and a read finds nothing. Input calls that set the position or replace
 * the block also forget a pending string length, since it belongs to the old position. Seek shares
 * SeekTarget with the file streams.
 */
#include "platform/flumex/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/flumex/file_stream.h"

namespace Flumex {

// ---- output ----

int FlxMemOStreamImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IFlxMemOStream)
    return HandInterface(static_cast<IFlxMemOStream*>(this), this, out);
  return QueryOutputStream(this, iid, out);
}

int FlxMemOStreamImp::Init(size_t capacity) {
  try {
    data_.clear();
    data_.reserve(capacity);
  } catch (...) {
    return kFlxNoMemory;
  }
  position_ = 0;
  return kFlxOk;
}

std::vector<uint8_t> FlxMemOStreamImp::DetachData() {
  // Without this reset the next Write would pad the fresh vector with zeros up to the old
  // position.
  position_ = 0;
  return std::exchange(data_, {});
}

int FlxMemOStreamImp::Truncate(uint64_t size) {
  if (size > SIZE_MAX) return kFlxNoMemory;
  try {
    data_.resize(static_cast<size_t>(size));
  } catch (...) {
    return kFlxNoMemory;
  }
  return kFlxOk;
}

int FlxMemOStreamImp::GetSize(uint64_t* size) {
  if (!size) return kFlxBadArgument;
  *size = data_.size();
  return kFlxOk;
}

int FlxMemOStreamImp::GetPosition(uint64_t* position) {
  if (!position) return kFlxBadArgument;
  *position = position_;
  return kFlxOk;
}

int FlxMemOStreamImp::SetPosition(uint64_t position) {
  position_ = position;
  return kFlxOk;
}

int FlxMemOStreamImp::Seek(int64_t offset, int origin) {
  uint64_t target = 0;
  if (!SeekTarget(position_, data_.size(), offset, origin, &target)) return kFlxBadArgument;
  return SetPosition(target);
}

int FlxMemOStreamImp::Write(const void* buffer, size_t count) {
  if (!buffer && count) return kFlxBadArgument;
  // Tested by subtraction, so that end can't overflow.
  if (position_ > SIZE_MAX - count) return kFlxNoMemory;
  size_t end = static_cast<size_t>(position_) + count;
  try {
    // With 10 bytes held and position_ 15, writing 5 gives end 20; resize sets bytes 10 to 14 to
    // zero before the copy.
    if (end > data_.size()) data_.resize(end);
  } catch (...) {
    return kFlxNoMemory;
  }
  // A zero count may come with a null buffer, which memcpy must not be given.
  if (count) std::memcpy(data_.data() + position_, buffer, count);
  position_ = end;
  return kFlxOk;
}

// ---- input ----

int FlxMemIStreamImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IFlxMemIStream)
    return HandInterface(static_cast<IFlxMemIStream*>(this), this, out);
  return QueryInputStream(this, iid, out);
}

int FlxMemIStreamImp::AttachMemory(const void* data, size_t size) {
  if (!data && size) return kFlxBadArgument;
  owned_.clear();
  data_ = static_cast<const uint8_t*>(data);
  size_ = size;
  position_ = 0;
  ForgetPendingString();
  return kFlxOk;
}

int FlxMemIStreamImp::SetData(std::vector<uint8_t> data) {
  owned_ = std::move(data);
  // Taken after the move, so that data_ points into the vector this stream now holds.
  data_ = owned_.data();
  size_ = owned_.size();
  position_ = 0;
  ForgetPendingString();
  return kFlxOk;
}

void FlxMemIStreamImp::DetachMemory() {
  owned_.clear();
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
  ForgetPendingString();
}

int FlxMemIStreamImp::GetSize(uint64_t* size) {
  if (!size) return kFlxBadArgument;
  *size = size_;
  return kFlxOk;
}

int FlxMemIStreamImp::GetPosition(uint64_t* position) {
  if (!position) return kFlxBadArgument;
  *position = position_;
  return kFlxOk;
}

int FlxMemIStreamImp::SetPosition(uint64_t position) {
  position_ = position;
  ForgetPendingString();
  return kFlxOk;
}

int FlxMemIStreamImp::Seek(int64_t offset, int origin) {
  uint64_t target = 0;
  if (!SeekTarget(position_, size_, offset, origin, &target)) return kFlxBadArgument;
  return SetPosition(target);
}

int FlxMemIStreamImp::Read(void* buffer, size_t count, size_t* read) {
  if (read) *read = 0;
  if (!buffer && count) return kFlxBadArgument;
  // Size 10 and position_ 7 leave 3 bytes: a request for 5 copies 3 and answers kFlxEnd.
  size_t left = position_ < size_ ? size_ - static_cast<size_t>(position_) : 0;
  size_t n = std::min(count, left);
  if (n) std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  if (read) *read = n;
  return n == count ? kFlxOk : kFlxEnd;
}

int FlxMemIStreamImp::CanRead(uint64_t count) {
  return position_ <= size_ && size_ - position_ >= count ? kFlxOk : kFlxEnd;
}

int FlxMemIStreamImp::Skip(uint64_t count) {
  if (int rc = CanRead(count)) return rc;
  // CanRead has shown that the sum stays within size_, so it can't overflow.
  return SetPosition(position_ + count);
}

}  // namespace Flumex
