#pragma once
// The streams through which undo records are written and read back. They
// are Flumex basic streams, so a model object saves itself into a record as
// it saves into a file. Values are little-endian and fixed width; a wide
// string is a u32 count of UTF-16 units followed by the units. Reads never
// pass the end of the record being replayed.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/flumex/streams.h"

namespace Rewinda {

class UndoStackImp;

// A record as kept: its runs of zero bytes folded (records hold wide
// texts and fixed-size structures, mostly zeros). An empty record stays
// empty. Unfold answers false for bytes Fold did not make.
void FoldRecord(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& kept);
bool UnfoldRecord(std::span<const std::uint8_t> kept, std::vector<std::uint8_t>& raw);
// The same when the size it unfolds to is known: false also for another
// size.
bool UnfoldRecord(std::span<const std::uint8_t> kept, std::size_t rawSize,
                  std::vector<std::uint8_t>& raw);
// FoldRecord's bytes added at the end of `out`; answers how many. `out`
// needs FoldRoom(raw.size()) bytes of room past its end, or it grows.
std::size_t FoldRecordAppend(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out);
std::size_t FoldRoom(std::size_t rawSize);

// Answers: 0 done; 2 no record open.
class TUndoOStream final : public Flumex::IFlxBasicOStream, public Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  int WriteBytes(const void* data, std::size_t count);
  int WriteBool(bool value) override { return WriteBytes(&value, 1); }
  int WriteInt32(std::int32_t value) { return WriteLE(std::uint32_t(value), 4); }
  int WriteUInt32(std::uint32_t value) { return WriteLE(value, 4); }
  int WriteDouble(double value) override;
  int WriteWideString(std::u16string_view text);
  // Position inside the payload of the record being stored.
  int GetPosition(std::uint64_t* position) override;
  // Within what was written, to patch a value and come back.
  int SetPosition(std::uint64_t position) override;
  // The byte stream beneath, with a reference: this same stream.
  Flumex::IFlxOStream* GetRawStream();

  // Flumex names of the same operations.
  int WriteInt(std::uint32_t value) override { return WriteUInt32(value); }
  int WriteSignedInt(std::int32_t value) override { return WriteInt32(value); }
  int WriteString(const char16_t* text) override {
    return WriteWideString(text ? std::u16string_view(text) : std::u16string_view());
  }
  using Flumex::IFlxBasicOStream::WriteString;
  int WriteBuffer(const void* data, std::size_t count) override { return WriteBytes(data, count); }
  int Write(const void* data, std::size_t count) override { return WriteBytes(data, count); }
  int Flush(bool) override { return target_ ? Flumex::kFlxOk : Flumex::kFlxFailed; }
  int Truncate(std::uint64_t size) override;
  int SetFileName(const char16_t*) override { return Flumex::kFlxFailed; }
  int Open(int) override { return Flumex::kFlxFailed; }
  int Close() override { return Flumex::kFlxOk; }
  bool IsOpen() const override { return target_ != nullptr; }
  int GetSize(std::uint64_t* size) override;
  int Seek(std::int64_t offset, int origin) override;

  // Writes go to a scratch buffer that keeps its room from record to record;
  // when the record closes the stack folds what was written into its store,
  // then drops it. A stream of one's own writes records apart from the
  // stack (on another thread) the same way, for AddFoldedSubUndo.
  void Begin();
  std::span<const std::uint8_t> Written() const {
    return target_ ? std::span<const std::uint8_t>(scratch_) : std::span<const std::uint8_t>();
  }
  void Drop();

 private:
  friend class UndoStackImp;
  int WriteLE(std::uint64_t value, int bytes);
  // Makes room for count more bytes at the position; false when none.
  std::uint8_t* Room(std::size_t count);
  std::vector<std::uint8_t> scratch_;
  std::vector<std::uint8_t>* target_ = nullptr;
  std::size_t pos_ = 0;
};

// Answers: 0 done; 1 fewer bytes left than asked; 2 no record being
// replayed, or a count the record cannot hold; 10 a buffer too small.
class TUndoIStream final : public Flumex::IFlxBasicIStream, public Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;

  int ReadBytes(void* data, std::size_t count);
  int ReadBool(std::uint8_t& value) { return ReadBytes(&value, 1); }
  int ReadBool(bool* value) override;
  int ReadInt32(std::int32_t& value);
  int ReadUInt32(std::uint32_t& value);
  int ReadDouble(double* value) override;
  int ReadDouble(double& value) { return ReadDouble(&value); }
  // Two calls: with a null buffer, length gets the count of units; then with
  // a buffer of at least length + 1 units the text and a zero are read.
  int ReadWideString(char16_t* buffer, std::size_t capacity, std::uint32_t& length);
  int ReadWideString(std::u16string& text);
  int GetPosition(std::uint64_t* position) override;
  int Skip(std::uint64_t count) override;
  int SkipRecordRest();
  std::uint64_t Remaining() const { return data_.size() - pos_; }
  Flumex::IFlxIStream* GetRawStream();

  // Flumex names of the same operations.
  int ReadInt(std::uint32_t* value) override { return value ? ReadUInt32(*value) : 10; }
  int ReadSignedInt(std::int32_t* value) override { return value ? ReadInt32(*value) : 10; }
  int ReadString(char16_t* buffer, std::uint32_t* length) override;
  using Flumex::IFlxBasicIStream::ReadString;
  int ReadBuffer(void* data, std::size_t count) override { return ReadBytes(data, count); }
  int Read(void* data, std::size_t count, std::size_t* read) override;
  int CanRead(std::uint64_t count) override {
    return count <= Remaining() ? Flumex::kFlxOk : Flumex::kFlxEnd;
  }
  int SetFileName(const char16_t*) override { return Flumex::kFlxFailed; }
  int Open(int) override { return Flumex::kFlxFailed; }
  int Close() override { return Flumex::kFlxOk; }
  bool IsOpen() const override { return open_; }
  int GetSize(std::uint64_t* size) override;
  int SetPosition(std::uint64_t position) override;
  int Seek(std::int64_t offset, int origin) override;

 private:
  friend class UndoStackImp;
  int PeekCount(std::uint32_t& count) const;
  void Reset() {
    data_.clear();
    pos_ = 0;
    open_ = false;
  }
  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool open_ = false;
};

}  // namespace Rewinda
