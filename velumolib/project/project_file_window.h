#pragma once
// The payload of one work-file chunk, taken piece by piece: either a block
// already in memory, or read from the stream a window at a time into one
// buffer that is reused, so that a chunk of hundreds of megabytes never
// sits in memory whole. Like the reader, it never hands out bytes past the
// chunk's end.
#include <cstdint>
#include <span>
#include <vector>

namespace Flumex {
class IFlxIStream;
}

namespace VelumoLib::PrjBytes {

class ChunkWindow {
 public:
  explicit ChunkWindow(std::span<const uint8_t> payload);
  // The next `size` bytes of the stream are the payload.
  ChunkWindow(Flumex::IFlxIStream* in, uint64_t size);

  // Bytes of the payload not yet taken.
  uint64_t Remaining() const { return (end_ - pos_) + unread_; }
  // The next n bytes, contiguous, valid until the next call; null when
  // fewer are left or the stream failed.
  const uint8_t* Take(uint64_t n);
  // Reads past what was not taken; 0, or the stream's failure.
  unsigned Finish();
  // 0, or the answer of the read that failed.
  unsigned Failure() const { return failure_; }

 private:
  Flumex::IFlxIStream* in_ = nullptr;
  std::vector<uint8_t> buffer_;
  const uint8_t* data_ = nullptr;
  size_t pos_ = 0;
  size_t end_ = 0;
  uint64_t unread_ = 0;  // payload bytes still in the stream
  unsigned failure_ = 0;
};

}  // namespace VelumoLib::PrjBytes
