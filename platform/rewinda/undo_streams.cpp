/*
 * Undo records live here as bytes in memory. An output stream gathers one record in a scratch
 * buffer, the fold functions squeeze the runs of zeros out of it and later restore them, and an
 * input stream reads values back, checking them against the record's end. Writing works only
 * between Begin and Drop, which set and clear target_, and what was written must be folded before
 * Drop empties it. Both streams keep one position that transfers and seeks share. Numbers go out
 * lowest byte first and are put together again by shifts, so the stored form does not depend on
 * the machine.
 */
#include "platform/rewinda/undo_streams.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Rewinda {

namespace {

constexpr std::size_t kFirstRoom = 1024;
// A scratch buffer grown past this by a large record gives its room back.
constexpr std::size_t kHandOver = 64 * 1024;

// Compares iid with each listed interface and casts self to the matching type before it becomes a
// void*. With several bases the address differs from base to base, so a plain void* of self could
// lead to the wrong method table. Other ids go to the base class.
template <class Self, class... Ifaces>
int QueryStream(Self* self, const Fondix::Guid& iid, void** out) {
  if (!out) return Fondix::kQINoInterface;
  void* found = nullptr;
  ((iid == Ifaces::kIID ? (found = static_cast<typename Ifaces::Type*>(self)) : nullptr), ...);
  if (!found) return self->Fondix::IStdInterfaceImp::QueryInterface(iid, out);
  // The caller receives a reference of its own, so it is counted before the pointer is handed out.
  self->AddRef();
  *out = found;
  return Fondix::kQIOk;
}

template <class T, const Fondix::Guid& G>
struct Iface {
  using Type = T;
  static constexpr const Fondix::Guid& kIID = G;
};

// New position for a seek, or -1.
std::int64_t SeekTarget(std::int64_t offset, int origin, std::size_t pos, std::size_t size) {
  std::int64_t base = origin == Flumex::kFlxSeekBegin     ? 0
                      : origin == Flumex::kFlxSeekCurrent ? std::int64_t(pos)
                      : origin == Flumex::kFlxSeekEnd     ? std::int64_t(size)
                                                          : -1;
  // An unknown origin gives base -1 and is refused here. A known one must land within 0 to size:
  // with size 10, kFlxSeekEnd and offset -4 give 6, while offset 1 gives -1.
  if (base < 0) return -1;
  std::int64_t to = base + offset;
  return to < 0 || to > std::int64_t(size) ? -1 : to;
}

}  // namespace

int TUndoOStream::QueryInterface(const Fondix::Guid& iid, void** out) {
  return QueryStream<TUndoOStream, Iface<Flumex::IFlxBasicOStream, Flumex::IID_IFlxBasicOStream>,
                     Iface<Flumex::IFlxOStream, Flumex::IID_IFlxOStream>>(this, iid, out);
}

// Moves the position past count bytes and returns where they start; the caller must fill them.
// Bytes already written are overwritten in place and only the part past the end grows the buffer,
// which is how a value is patched after SetPosition. The pointer holds until the next growth.
std::uint8_t* TUndoOStream::Room(std::size_t count) {
  if (pos_ + count > target_->size()) {
    if (pos_ + count > target_->capacity())
      target_->reserve(std::max({pos_ + count, 2 * target_->capacity(), kFirstRoom}));
    target_->resize(pos_ + count);
  }
  std::uint8_t* at = target_->data() + pos_;
  pos_ += count;
  return at;
}

// A zero count succeeds even with null data. The data must not lie in the record's own buffer,
// since Room may move that buffer before the copy.
int TUndoOStream::WriteBytes(const void* data, std::size_t count) {
  if (!target_) return Flumex::kFlxFailed;
  if (count == 0) return 0;
  if (!data) return Flumex::kFlxBadArgument;
  std::memcpy(Room(count), data, count);
  return 0;
}

namespace {

enum : std::uint8_t { kRaw = 0, kFolded = 1 };
constexpr std::size_t kLongestRun = std::size_t{1} << 30;
// A run's zero byte and the longest count.
constexpr std::size_t kRunToken = 1 + (sizeof(std::size_t) * 8 + 6) / 7;

// Seven bits a byte, lowest first, the top bit meaning that more follow: 300 becomes 0xAC 0x02.
std::uint8_t* PutCount(std::uint8_t* out, std::size_t n) {
  for (; n >= 0x80; n >>= 7) *out++ = std::uint8_t(n | 0x80);
  *out++ = std::uint8_t(n);
  return out;
}

// Moves at past the count it reads. False when the bytes end inside a count or when a tenth byte
// still asks for more, so damaged input cannot shift beyond 64 bits.
bool GetCount(std::span<const std::uint8_t> in, std::size_t& at, std::size_t& n) {
  n = 0;
  for (int shift = 0; at < in.size() && shift < 64; shift += 7) {
    const std::uint8_t b = in[at++];
    n |= std::size_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Taking 1 from each byte sets the top bit of a zero byte, and ~word rules out bytes that had it
// set before. A borrow can mark the byte above a zero as well, so the answer tells that there is a
// zero, not where.
bool HasZeroByte(std::uint64_t word) {
  constexpr std::uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  return ((word - kLow) & ~word & kHigh) != 0;
}

// Copies the bytes from p up to the first zero (or end) to o, eight at a
// time while a word holds no zero: stretches are short, no call is made
// for them. o has room for as many bytes as are left from p.
void CopyToZero(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t*& o) {
  // The word is tested before it is stored, so nothing from the zero onwards reaches o.
  // UnfoldRecord relies on this to stay inside its buffer.
  for (std::uint64_t word = 0; end - p >= 8; p += 8, o += 8) {
    std::memcpy(&word, p, 8);
    if (HasZeroByte(word)) break;
    std::memcpy(o, &word, 8);
  }
  while (p < end && *p) *o++ = *p++;
}

// The end of the run of zeros that starts at p.
const std::uint8_t* ZerosEnd(const std::uint8_t* p, const std::uint8_t* end) {
  for (std::uint64_t word = 0; end - p >= 8; p += 8) {
    std::memcpy(&word, p, 8);
    if (word) break;
  }
  while (p < end && *p == 0) ++p;
  return p;
}

// The size the folded bytes after the marker unfold to; false for bytes
// Fold did not make.
bool FoldedSize(std::span<const std::uint8_t> kept, std::size_t& size) {
  // Adds up stretches and runs without writing anything: 1, 5, 0, 3, 7 is a marker, one byte,
  // three zeros and one byte, so size is 5.
  size = 0;
  for (std::size_t at = 1; at < kept.size();) {
    const auto* zero =
        static_cast<const std::uint8_t*>(std::memchr(kept.data() + at, 0, kept.size() - at));
    const std::size_t stop = zero ? std::size_t(zero - kept.data()) : kept.size();
    size += stop - at;
    at = stop;
    if (at == kept.size()) break;
    std::size_t run = 0;
    ++at;
    if (!GetCount(kept, at, run) || run == 0 || run > kLongestRun) return false;
    size += run;
  }
  return true;
}

}  // namespace

// Folded: a zero byte and a count stand for that many zeros; other bytes
// stand for themselves. Kept raw when folding does not make it shorter.
std::size_t FoldRecordAppend(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& out) {
  // No marker is written for an empty record, so it is kept as no bytes at all and UnfoldRecord
  // takes it back as such.
  if (raw.empty()) return 0;
  const std::size_t base = out.size(), n = raw.size();
  // A stretch of other bytes may start at the limit, and a run's token
  // may follow it. Records up to kScratchLimit fold in a scratch that
  // keeps its size, so that their room is not cleared for each one.
  constexpr std::size_t kScratchLimit = std::size_t{1} << 20;
  thread_local std::vector<std::uint8_t> scratch;
  // With a 64-bit size_t this holds for records up to 524282 bytes. The scratch belongs to the
  // thread, so threads may fold at once into vectors of their own.
  const bool inScratch = FoldRoom(n) <= kScratchLimit;
  if (inScratch && scratch.size() < FoldRoom(n)) scratch.resize(FoldRoom(n));
  // Growing out may move its bytes, so raw must not be a view into it.
  if (!inScratch) out.resize(base + FoldRoom(n));
  std::uint8_t* const first = inScratch ? scratch.data() : out.data() + base;
  // Raw form takes n + 1 bytes with its marker, so folding pays up to n. The record 5, 0, 0, 0, 7
  // folds to 1, 5, 0, 3, 7, five bytes against six. A lone zero would fold to three bytes against
  // two and is kept raw.
  std::uint8_t* const limit = first + n;  // the folded form is at most this long
  std::uint8_t* o = first;
  *o++ = kFolded;
  const std::uint8_t* p = raw.data();
  const std::uint8_t* const end = p + n;
  bool folded = true;
  while (p < end) {
    CopyToZero(p, end, o);
    if (o > limit) {
      folded = false;
      break;
    }
    if (p == end) break;
    // CopyToZero stopped on a zero, so the run is at least 1 long; a count of 0 is refused on
    // reading.
    const std::uint8_t* run = ZerosEnd(p + 1, end);
    *o++ = 0;
    o = PutCount(o, std::size_t(run - p));
    p = run;
    if (o > limit) {
      folded = false;
      break;
    }
  }
  if (!folded) {
    *first = kRaw;
    // Overwrites the abandoned attempt from its start; FoldRoom covers these n + 1 bytes too.
    std::memcpy(first + 1, raw.data(), n);
    o = first + 1 + n;
  }
  if (inScratch)
    out.insert(out.end(), first, o);
  else
    out.resize(base + std::size_t(o - first));
  return std::size_t(o - first);
}

std::size_t FoldRoom(std::size_t rawSize) {
  // The marker, n bytes up to the limit, n more for a stretch begun there, and one run token: 22
  // bytes for a record of 5 with a 64-bit size_t.
  return rawSize ? 1 + 2 * rawSize + kRunToken : 0;
}

void FoldRecord(std::span<const std::uint8_t> raw, std::vector<std::uint8_t>& kept) {
  kept.clear();
  FoldRecordAppend(raw, kept);
}

// Measures folded bytes first, then lets the sized overload fill a buffer of that size. That
// overload calls back only for records without the folded marker, so the two cannot loop. An
// unknown marker gives false and an empty raw.
bool UnfoldRecord(std::span<const std::uint8_t> kept, std::vector<std::uint8_t>& raw) {
  raw.clear();
  if (kept.empty()) return true;
  if (kept[0] == kRaw) {
    raw.assign(kept.begin() + 1, kept.end());
    return true;
  }
  std::size_t size = 0;
  return kept[0] == kFolded && FoldedSize(kept, size) && UnfoldRecord(kept, size, raw);
}

// raw is cleared before kept is read, so kept must not be a view into it.
bool UnfoldRecord(std::span<const std::uint8_t> kept, std::size_t rawSize,
                  std::vector<std::uint8_t>& raw) {
  raw.clear();
  if (kept.empty() || kept[0] != kFolded) return UnfoldRecord(kept, raw) && raw.size() == rawSize;
  // Zeros first, the other bytes copied over them.
  raw.resize(rawSize);
  std::uint8_t* o = raw.data();
  std::uint8_t* const oend = o + rawSize;
  const std::uint8_t* k = kept.data() + 1;
  const std::uint8_t* const kend = kept.data() + kept.size();
  bool ok = true;
  while (k < kend) {
    // A stretch fits what is left of the record unless more is left to
    // read than to write: then its end is found first.
    if (kend - k > oend - o) {
      const auto* zero = static_cast<const std::uint8_t*>(std::memchr(k, 0, std::size_t(kend - k)));
      if ((zero ? zero : kend) - k > oend - o) {
        ok = false;
        break;
      }
    }
    CopyToZero(k, kend, o);
    if (k == kend) break;
    std::size_t at = std::size_t(k - kept.data()) + 1, run = 0;
    // The run is checked against the room left before o moves. Its zeros are already in place from
    // the resize, so o only steps over them.
    if (!GetCount(kept, at, run) || run == 0 || run > std::size_t(oend - o)) {
      ok = false;
      break;
    }
    o += run;
    k = kept.data() + at;
  }
  // Falling short is refused like running over: 1, 5, 0, 3 fills only four bytes of a record of 5.
  if (ok && o == oend) return true;
  raw.clear();
  return false;
}

// A record still open is discarded, so each one starts empty at position 0.
void TUndoOStream::Begin() {
  Drop();
  target_ = &scratch_;
}

// Ends every span taken from Written. Clearing comes before shrink_to_fit, which could otherwise
// give back only the unused room.
void TUndoOStream::Drop() {
  scratch_.clear();
  if (scratch_.capacity() > kHandOver) scratch_.shrink_to_fit();
  target_ = nullptr;
  pos_ = 0;
}

// Lowest byte first: 0x01020304 in 4 bytes is stored as 04 03 02 01.
int TUndoOStream::WriteLE(std::uint64_t value, int bytes) {
  if (!target_) return Flumex::kFlxFailed;
  std::uint8_t* at = Room(std::size_t(bytes));
  for (int i = 0; i < bytes; ++i) at[i] = std::uint8_t(value >> (8 * i));
  return 0;
}

int TUndoOStream::WriteDouble(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return WriteLE(bits, 8);
}

int TUndoOStream::WriteWideString(std::u16string_view text) {
  if (!target_) return Flumex::kFlxFailed;
  if (text.size() > 0xFFFFFFFFu) return Flumex::kFlxBadArgument;
  // The result can be ignored: WriteLE fails only without a target, which was tested above. The
  // text "ab" takes 8 bytes, 4 for the count and 2 for each unit.
  WriteLE(text.size(), 4);
  if (text.empty()) return 0;
  std::uint8_t* at = Room(2 * text.size());
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, text.data(), 2 * text.size());
  } else {
    for (char16_t c : text) {
      *at++ = std::uint8_t(c);
      *at++ = std::uint8_t(c >> 8);
    }
  }
  return 0;
}

int TUndoOStream::GetPosition(std::uint64_t* position) {
  if (!target_ || !position) return Flumex::kFlxFailed;
  *position = pos_;
  return 0;
}

int TUndoOStream::SetPosition(std::uint64_t position) {
  // A position equal to the size is allowed, so that writing can go on at the end after a patch.
  if (!target_ || position > target_->size()) return Flumex::kFlxFailed;
  pos_ = std::size_t(position);
  return 0;
}

int TUndoOStream::GetSize(std::uint64_t* size) {
  if (!target_ || !size) return Flumex::kFlxFailed;
  *size = target_->size();
  return 0;
}

int TUndoOStream::Seek(std::int64_t offset, int origin) {
  if (!target_) return Flumex::kFlxFailed;
  std::int64_t to = SeekTarget(offset, origin, pos_, target_->size());
  return to < 0 ? Flumex::kFlxFailed : SetPosition(std::uint64_t(to));
}

int TUndoOStream::Truncate(std::uint64_t size) {
  if (!target_) return Flumex::kFlxFailed;
  // Lengthening is for small gaps; a wild size must not claim the memory.
  if (size > target_->size() + (64u << 20)) return Flumex::kFlxBadArgument;
  // The position stays where it was. If it now lies past the end, the next write fills the gap
  // with zeros through Room.
  target_->resize(std::size_t(size));
  return 0;
}

Flumex::IFlxOStream* TUndoOStream::GetRawStream() {
  // The caller must release this reference, although the pointer is to the same object.
  AddRef();
  return this;
}

int TUndoIStream::QueryInterface(const Fondix::Guid& iid, void** out) {
  return QueryStream<TUndoIStream, Iface<Flumex::IFlxBasicIStream, Flumex::IID_IFlxBasicIStream>,
                     Iface<Flumex::IFlxIStream, Flumex::IID_IFlxIStream>>(this, iid, out);
}

// All or nothing: when too few bytes are left, neither the position nor data changes. Read, in
// contrast, hands over what there is.
int TUndoIStream::ReadBytes(void* data, std::size_t count) {
  if (!open_) return Flumex::kFlxFailed;
  if (count > Remaining()) return Flumex::kFlxEnd;
  if (count) std::memcpy(data, data_.data() + pos_, count);
  pos_ += count;
  return 0;
}

int TUndoIStream::Read(void* data, std::size_t count, std::size_t* read) {
  if (!open_) return Flumex::kFlxFailed;
  // With 3 bytes left and 5 asked for, 3 are copied, read gets 3 and the answer is kFlxEnd. Asking
  // for exactly the bytes left still answers kFlxOk.
  std::size_t n = count < Remaining() ? count : std::size_t(Remaining());
  if (n) std::memcpy(data, data_.data() + pos_, n);
  pos_ += n;
  if (read) *read = n;
  return n == count ? Flumex::kFlxOk : Flumex::kFlxEnd;
}

int TUndoIStream::ReadBool(bool* value) {
  // Goes through a byte because a bool may not hold values other than 0 and 1; whatever is not
  // zero reads as true.
  std::uint8_t b = 0;
  if (!value) return Flumex::kFlxBadArgument;
  int rc = ReadBytes(&b, 1);
  if (rc == 0) *value = b != 0;
  return rc;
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

int TUndoIStream::ReadDouble(double* value) {
  std::uint8_t b[8];
  if (!value) return Flumex::kFlxBadArgument;
  if (int rc = ReadBytes(b, 8)) return rc;
  std::uint64_t bits = 0;
  // The last byte is the highest, so it is shifted in first.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
  std::memcpy(value, &bits, 8);
  return 0;
}

// Leaves the position on the count, so a caller can ask for the length and then read. The size
// check is done in 64 bits, as a count of 0x80000000 doubled would wrap to 0 in 32.
int TUndoIStream::PeekCount(std::uint32_t& count) const {
  if (!open_) return Flumex::kFlxFailed;
  if (Remaining() < 4) return Flumex::kFlxEnd;
  const std::uint8_t* p = data_.data() + pos_;
  count = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
          std::uint32_t(p[3]) << 24;
  // A count that the record cannot hold is refused before anything is sized.
  return std::uint64_t(count) * 2 <= Remaining() - 4 ? 0 : Flumex::kFlxFailed;
}

int TUndoIStream::ReadWideString(char16_t* buffer, std::size_t capacity, std::uint32_t& length) {
  std::uint32_t count;
  if (int rc = PeekCount(count)) return rc;
  // Set before the capacity is tested, so a caller whose buffer is too small still learns the
  // length. The position moves only once the checks have passed, and the call can be repeated.
  length = count;
  if (!buffer) return 0;
  if (capacity < std::size_t(count) + 1) return Flumex::kFlxBadArgument;
  pos_ += 4;
  for (std::uint32_t i = 0; i < count; ++i, pos_ += 2)
    buffer[i] = char16_t(data_[pos_] | data_[pos_ + 1] << 8);
  buffer[count] = 0;
  return 0;
}

int TUndoIStream::ReadWideString(std::u16string& text) {
  std::uint32_t count;
  if (int rc = PeekCount(count)) return rc;
  // One unit more than the text, for the closing zero. The assign below goes by length, so zeros
  // inside the text survive.
  std::vector<char16_t> buffer(std::size_t(count) + 1);
  std::uint32_t length;
  if (int rc = ReadWideString(buffer.data(), buffer.size(), length)) return rc;
  text.assign(buffer.data(), length);
  return 0;
}

int TUndoIStream::ReadString(char16_t* buffer, std::uint32_t* length) {
  if (!length) return Flumex::kFlxBadArgument;
  // Copied first, because length is both the capacity going in and the count coming out, and the
  // call overwrites it. For "ab" the capacity must be at least 3, while 2 comes back.
  std::uint32_t capacity = *length;
  return ReadWideString(buffer, capacity, *length);
}

int TUndoIStream::GetPosition(std::uint64_t* position) {
  if (!open_ || !position) return Flumex::kFlxFailed;
  *position = pos_;
  return 0;
}

int TUndoIStream::GetSize(std::uint64_t* size) {
  if (!open_ || !size) return Flumex::kFlxFailed;
  *size = data_.size();
  return 0;
}

// The clamp keeps pos_ within data_, without which Remaining would wrap to a huge number. Seek is
// stricter and refuses a target past the end.
int TUndoIStream::SetPosition(std::uint64_t position) {
  if (!open_) return Flumex::kFlxFailed;
  // Past the end is allowed: reading there ends at once.
  pos_ = position < data_.size() ? std::size_t(position) : data_.size();
  return 0;
}

int TUndoIStream::Seek(std::int64_t offset, int origin) {
  if (!open_) return Flumex::kFlxFailed;
  std::int64_t to = SeekTarget(offset, origin, pos_, data_.size());
  return to < 0 ? Flumex::kFlxFailed : SetPosition(std::uint64_t(to));
}

int TUndoIStream::Skip(std::uint64_t count) {
  if (!open_) return Flumex::kFlxFailed;
  if (count > Remaining()) return Flumex::kFlxEnd;
  pos_ += std::size_t(count);
  return 0;
}

int TUndoIStream::SkipRecordRest() {
  if (!open_) return Flumex::kFlxFailed;
  pos_ = data_.size();
  return 0;
}

Flumex::IFlxIStream* TUndoIStream::GetRawStream() {
  AddRef();
  return this;
}

}  // namespace Rewinda
