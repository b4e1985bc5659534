#include "velumolib/project/project_file_window.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/flumex/streams.h"
#include "velumolib/project/image_records.h"

namespace VelumoLib::PrjBytes {

namespace {

// Large enough that the system calls cost nothing beside the parsing,
// small enough to stay in the cache.
constexpr size_t kWindow = size_t{1} << 20;

}  // namespace

ChunkWindow::ChunkWindow(std::span<const uint8_t> payload)
    : data_(payload.data()), end_(payload.size()) {}

ChunkWindow::ChunkWindow(Flumex::IFlxIStream* in, uint64_t size) : in_(in), unread_(size) {}

const uint8_t* ChunkWindow::Take(uint64_t n) {
  if (failure_ != 0 || n > Remaining()) return nullptr;
  if (end_ - pos_ < n) {
    // Keep the bytes not taken, then read what the request still needs,
    // and a window more while the chunk has it.
    const size_t kept = end_ - pos_;
    const uint64_t wanted = std::min<uint64_t>(unread_, std::max<uint64_t>(n - kept, kWindow));
    try {
      if (buffer_.size() < kept + wanted) buffer_.resize(size_t(kept + wanted));
    } catch (const std::bad_alloc&) {
      failure_ = ProjectResult::kNoMemory;
      return nullptr;
    }
    // A stream's window always lies in the buffer, which the resize may
    // have moved: the bytes kept are taken from where it is now.
    if (kept != 0) std::memmove(buffer_.data(), buffer_.data() + pos_, kept);
    size_t got = 0;
    const int rc = in_->Read(buffer_.data() + kept, size_t(wanted), &got);
    if (got != wanted) {
      failure_ = rc != 0 && rc != Flumex::kFlxEnd ? unsigned(rc) : ProjectResult::kNoData;
      return nullptr;
    }
    data_ = buffer_.data();
    pos_ = 0;
    end_ = kept + size_t(wanted);
    unread_ -= wanted;
  }
  const uint8_t* p = data_ + pos_;
  pos_ += size_t(n);
  return p;
}

unsigned ChunkWindow::Finish() {
  if (failure_ != 0) return failure_;
  pos_ = end_;
  if (unread_ != 0) {
    const int rc = in_->Skip(unread_);
    if (rc != 0) return failure_ = rc == Flumex::kFlxEnd ? ProjectResult::kNoData : unsigned(rc);
    unread_ = 0;
  }
  return 0;
}

}  // namespace VelumoLib::PrjBytes
