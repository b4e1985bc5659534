#pragma once
// The typed streams through which undo records are written and read back.
// Values are little-endian and fixed width; a wide string is a u32 count of
// UTF-16 units followed by the units. Reads never pass the end of the record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Rewinda {

class UndoStackImp;

// Answers: 0 done, 2 no record open (output) or not enough bytes left (input).
class TUndoOStream {
 public:
  int WriteBytes(const void* data, std::size_t count);
  int WriteBool(std::uint8_t value) { return WriteBytes(&value, 1); }
  int WriteInt32(std::int32_t value) { return WriteLE(std::uint32_t(value), 4); }
  int WriteUInt32(std::uint32_t value) { return WriteLE(value, 4); }
  int WriteDouble(double value);
  int WriteWideString(std::u16string_view text);
  // Position inside the payload of the record being stored.
  int GetPosition(std::uint64_t& position) const;
  // Within what was written, to patch a value and come back.
  int SetPosition(std::uint64_t position);

 private:
  friend class UndoStackImp;
  int WriteLE(std::uint64_t value, int bytes);
  std::vector<std::uint8_t>* target_ = nullptr;
  std::size_t pos_ = 0;
};

class TUndoIStream {
 public:
  int ReadBytes(void* data, std::size_t count);
  int ReadBool(std::uint8_t& value) { return ReadBytes(&value, 1); }
  int ReadInt32(std::int32_t& value);
  int ReadUInt32(std::uint32_t& value);
  int ReadDouble(double& value);
  // Two calls: with a null buffer, length gets the count of units; then with
  // a buffer of at least length + 1 units the text and a zero are read.
  int ReadWideString(char16_t* buffer, std::size_t capacity, std::uint32_t& length);
  int ReadWideString(std::u16string& text);
  int GetPosition(std::uint64_t& position) const;
  int Skip(std::uint64_t count);
  int SkipRecordRest();
  std::uint64_t Remaining() const { return data_.size() - pos_; }

 private:
  friend class UndoStackImp;
  int PeekCount(std::uint32_t& count) const;
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool open_ = false;
};

}  // namespace Rewinda
