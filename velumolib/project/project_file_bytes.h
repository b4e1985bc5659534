#pragma once
// Little-endian byte building and bounded reading for the project work file.
// A reader never looks past its own view, so a hostile size can only make a
// read fail, never run over the buffer.
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace VelumoLib::PrjBytes {

constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
         uint32_t(uint8_t(t[3])) << 24;
}

// The file is little-endian, like every machine this builds for: plain
// copies, which the compiler turns into single loads and stores.
static_assert(std::endian::native == std::endian::little);

inline uint32_t GetU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void PutU32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline double GetF64(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}
inline void PutF64(uint8_t* p, double d) {
  std::memcpy(p, &d, 8);
}

// 8-bit text fields of a fixed width, terminated inside the field: UTF-8,
// and Windows-1252 where the bytes are not UTF-8 (older files).
std::u16string GetAnsi(const uint8_t* field, size_t width);
// The same into text, whose storage is reused when it is large enough.
void GetAnsi(const uint8_t* field, size_t width, std::u16string* text);
// A text that does not fit whole is cut between characters and told to
// the thread's UnfitTextWatch.
void PutAnsi(uint8_t* field, size_t width, std::u16string_view text);

// While one lives, the first text PutAnsi on its thread could not store
// whole is kept here.
class UnfitTextWatch {
 public:
  UnfitTextWatch();
  ~UnfitTextWatch();
  UnfitTextWatch(const UnfitTextWatch&) = delete;
  UnfitTextWatch& operator=(const UnfitTextWatch&) = delete;
  bool Seen() const { return seen_; }
  const std::u16string& Text() const { return text_; }

 private:
  friend void PutAnsi(uint8_t*, size_t, std::u16string_view);
  UnfitTextWatch* outer_;
  bool seen_ = false;
  std::u16string text_;
};
// A wide memory field (terminated or full) as a string view.
std::u16string_view WideField(const char16_t* field, size_t width);
// Copies text into a wide memory field, cut to width - 1 and terminated.
void SetWideField(char16_t* field, size_t width, std::u16string_view text);

// Fills a record of zero bytes in place, at the offsets of its table.
class RecordView {
 public:
  explicit RecordView(uint8_t* bytes) : bytes_(bytes) {}
  uint8_t* at(size_t offset) { return bytes_ + offset; }
  void U32(size_t off, uint32_t v) { PutU32(at(off), v); }
  void F64(size_t off, double v) { PutF64(at(off), v); }
  void Ansi(size_t off, size_t width, std::u16string_view t) { PutAnsi(at(off), width, t); }

 private:
  uint8_t* bytes_;
};

// A record built from zero bytes, filled at the offsets of its table.
class Record {
 public:
  explicit Record(size_t size) : bytes_(size, 0) {}
  uint8_t* at(size_t offset) { return bytes_.data() + offset; }
  void U32(size_t off, uint32_t v) { PutU32(at(off), v); }
  void F64(size_t off, double v) { PutF64(at(off), v); }
  void Ansi(size_t off, size_t width, std::u16string_view t) { PutAnsi(at(off), width, t); }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Builds the bytes of a file. With a sink, Spill hands the bytes built so
// far on between chunks, so that a large file passes through a small
// buffer instead of being held whole.
class Writer {
 public:
  using Sink = std::function<bool(std::span<const uint8_t>)>;
  void SetSink(Sink sink, size_t threshold) {
    sink_ = std::move(sink);
    threshold_ = threshold;
  }
  // Passes the buffer to the sink when it holds at least the threshold and
  // no chunk is open; false once the sink failed.
  bool Spill(bool all = false) {
    if (failed_) return false;
    if (!sink_ || open_ != 0 || out_.empty() || (!all && out_.size() < threshold_)) return true;
    if (!sink_(out_)) failed_ = true;
    out_.clear();
    return !failed_;
  }

  void U32(uint32_t v) {
    uint8_t b[4];
    PutU32(b, v);
    Bytes(b, 4);
  }
  void F64(double v) {
    uint8_t b[8];
    PutF64(b, v);
    Bytes(b, 8);
  }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void Bytes(std::span<const uint8_t> s) { Bytes(s.data(), s.size()); }
  // n zero bytes at the end, to be filled in place; valid until the next
  // write.
  uint8_t* Zeros(size_t n) {
    const size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }
  // Starts a chunk or element header whose size is set by End.
  size_t Begin(uint32_t version, uint32_t tag) {
    ++open_;
    const size_t at = out_.size();
    U32(0);
    U32(version);
    U32(tag);
    return at;
  }
  void End(size_t header) {
    --open_;
    PutU32(out_.data() + header, uint32_t(out_.size() - header - 12));
  }
  void Header(uint32_t size, uint32_t version, uint32_t tag) {
    U32(size);
    U32(version);
    U32(tag);
  }
  size_t size() const { return out_.size(); }
  std::vector<uint8_t>& data() { return out_; }

 private:
  std::vector<uint8_t> out_;
  Sink sink_;
  size_t threshold_ = 0;
  int open_ = 0;
  bool failed_ = false;
};

// A bounded view; every read fails (false) rather than pass the end.
class Reader {
 public:
  Reader() = default;
  explicit Reader(std::span<const uint8_t> data) : data_(data) {}
  uint64_t Remaining() const { return data_.size() - pos_; }
  size_t Position() const { return pos_; }
  bool U32(uint32_t* v) {
    if (Remaining() < 4) return false;
    *v = GetU32(data_.data() + pos_);
    pos_ += 4;
    return true;
  }
  // The next n bytes, consumed; null when fewer are left.
  const uint8_t* Take(uint64_t n) {
    if (Remaining() < n) return nullptr;
    const uint8_t* p = data_.data() + pos_;
    pos_ += size_t(n);
    return p;
  }
  bool Sub(uint64_t n, Reader* sub) {
    const uint8_t* p = Take(n);
    if (!p) return false;
    *sub = Reader({p, size_t(n)});
    return true;
  }
  bool Skip(uint64_t n) { return Take(n) != nullptr || n == 0; }
  void Back(size_t n) { pos_ -= n; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

struct ChunkHeader {
  uint32_t Size = 0;
  uint32_t Version = 0;
  uint32_t Tag = 0;
};

inline bool ReadHeader(Reader& r, ChunkHeader* h) {
  return r.U32(&h->Size) && r.U32(&h->Version) && r.U32(&h->Tag);
}

}  // namespace VelumoLib::PrjBytes
