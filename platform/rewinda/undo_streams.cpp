#include "platform/rewinda/undo_streams.h"

#include <cstring>

namespace Rewinda {

int TUndoOStream::WriteBytes(const void* data, std::size_t count) {
  if (!target_) return 2;
  if (count == 0) return 0;
  if (pos_ + count > target_->size()) target_->resize(pos_ + count);
  std::memcpy(target_->data() + pos_, data, count);
  pos_ += count;
  return 0;
}

int TUndoOStream::WriteLE(std::uint64_t value, int bytes) {
  std::uint8_t b[8];
  for (int i = 0; i < bytes; ++i) b[i] = std::uint8_t(value >> (8 * i));
  return WriteBytes(b, std::size_t(bytes));
}

int TUndoOStream::WriteDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return WriteLE(bits, 8);
}

int TUndoOStream::WriteWideString(std::u16string_view text) {
  if (!target_) return 2;
  if (text.size() > 0xFFFFFFFFu) return 10;
  WriteLE(text.size(), 4);
  for (char16_t c : text) WriteLE(c, 2);
  return 0;
}

int TUndoOStream::GetPosition(std::uint64_t& position) const {
  if (!target_) return 2;
  position = pos_;
  return 0;
}

int TUndoOStream::SetPosition(std::uint64_t position) {
  if (!target_ || position > target_->size()) return 2;
  pos_ = std::size_t(position);
  return 0;
}

int TUndoIStream::ReadBytes(void* data, std::size_t count) {
  if (!open_ || count > Remaining()) return 2;
  if (count) std::memcpy(data, data_.data() + pos_, count);
  pos_ += count;
  return 0;
}

int TUndoIStream::ReadInt32(std::int32_t& value) {
  std::uint32_t u;
  int rc = ReadUInt32(u);
  if (rc == 0) value = std::int32_t(u);
  return rc;
}

int TUndoIStream::ReadUInt32(std::uint32_t& value) {
  std::uint8_t b[4];
  if (int rc = ReadBytes(b, 4)) return rc;
  value = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
          std::uint32_t(b[3]) << 24;
  return 0;
}

int TUndoIStream::ReadDouble(double& value) {
  std::uint8_t b[8];
  if (int rc = ReadBytes(b, 8)) return rc;
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
  std::memcpy(&value, &bits, 8);
  return 0;
}

int TUndoIStream::PeekCount(std::uint32_t& count) const {
  if (!open_ || Remaining() < 4) return 2;
  const std::uint8_t* p = data_.data() + pos_;
  count = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
          std::uint32_t(p[3]) << 24;
  // A count that the record cannot hold is refused before anything is sized.
  return std::uint64_t(count) * 2 <= Remaining() - 4 ? 0 : 2;
}

int TUndoIStream::ReadWideString(char16_t* buffer, std::size_t capacity, std::uint32_t& length) {
  std::uint32_t count;
  if (int rc = PeekCount(count)) return rc;
  length = count;
  if (!buffer) return 0;
  if (capacity < std::size_t(count) + 1) return 10;
  pos_ += 4;
  for (std::uint32_t i = 0; i < count; ++i, pos_ += 2)
    buffer[i] = char16_t(data_[pos_] | data_[pos_ + 1] << 8);
  buffer[count] = 0;
  return 0;
}

int TUndoIStream::ReadWideString(std::u16string& text) {
  std::uint32_t count;
  if (int rc = PeekCount(count)) return rc;
  text.resize(count);
  std::uint32_t length;
  std::vector<char16_t> buffer(std::size_t(count) + 1);
  if (int rc = ReadWideString(buffer.data(), buffer.size(), length)) return rc;
  text.assign(buffer.data(), length);
  return 0;
}

int TUndoIStream::GetPosition(std::uint64_t& position) const {
  if (!open_) return 2;
  position = pos_;
  return 0;
}

int TUndoIStream::Skip(std::uint64_t count) {
  if (!open_ || count > Remaining()) return 2;
  pos_ += std::size_t(count);
  return 0;
}

int TUndoIStream::SkipRecordRest() {
  if (!open_) return 2;
  pos_ = data_.size();
  return 0;
}

}  // namespace Rewinda
