/*
 * Stores a raster image as an encoded picture XORed with a keystream behind a masked header, and
 * reads such files back. Writing encodes into memory, scrambles the payload, masks the header and
 * moves the finished file into place; reading unmasks and checks the header, then unscrambles and
 * decodes in memory. XOR undoes itself, so one header routine and one chunk routine serve both
 * directions. Each chunk's key follows from the one before, so both sides must start at the
 * payload's first byte with the header's key and use the same chunk size.
 */
#include "velumo/project/scrambled_image.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/flumex/file_stream.h"
#include "platform/fondix/new_file.h"
#include "platform/fondix/real_file.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_image_imp.h"

namespace velumo {
namespace fs = std::filesystem;
namespace {

// Values of the format: changing any of them makes older containers
// unreadable.
constexpr uint32_t kCheckValues[8] = {0x5C71A2E9, 0x0B3D94F6, 0xE28C5017, 0x7F46B3D8,
                                      0x9A1E6C25, 0x34D7F08B, 0xC6502A9E, 0x1873E4B1};
constexpr uint32_t kMasks[11] = {0xA5F01C3E, 0x3C9E7B12, 0xD2468ACF, 0x6E1B5D93,
                                 0x91C7E024, 0x4F2A86B7, 0xB83D1F60, 0x27E95C4A,
                                 0xE4617AD9, 0x5A0CB3F8, 0x8D37264E};
constexpr uint32_t kSeedBits = 0x00010001;
constexpr uint32_t kKeyUpdateOdd = 0x9E3779B9;
constexpr uint32_t kKeyUpdateEven = 0x7F4A7C15;
constexpr uint32_t kKeyTickBits = 0x2C1B3A5D;
constexpr uint32_t kMaskTickBits = 0x61C88647;

// The classic linear congruential generator, with its state kept here:
// the keystream must not depend on the C library or on other users of it.
class TKeystream {
 public:
  explicit TKeystream(uint32_t seed) : state_(seed) {}
  // The state wraps modulo 2^32 and the cast keeps its bits 16 to 23. Key 0 gives seed 0x00010001,
  // then state 0x90337EA6, so the first byte is 0x33.
  uint8_t Next() {
    state_ = state_ * 1103515245u + 12345u;
    return uint8_t((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

// Transforms one chunk and answers the next chunk's key.
uint32_t TransformChunk(std::span<uint8_t> chunk, uint32_t key) {
  TKeystream stream(key | kSeedBits);
  for (uint8_t& b : chunk) b ^= stream.Next();
  // Both constants are odd, so the key's lowest bit flips with every chunk and the two take turns:
  // key 1 leads to 0x9E3779B8, then to 0xE17D05AD.
  return key ^ ((key & 1) ? kKeyUpdateOdd : kKeyUpdateEven);
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days. That does no harm here: the
// values only vary the key and the mask, and the header carries both.
uint32_t Ticks() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// 0 means an unknown kind; the writer and the reader both answer 2 for it.
int CodecOfKind(uint32_t kind) {
  switch (kind) {
    case kScrambledPng:
      return Imarex::kImgFormatPng;
    case kScrambledJpeg:
      return Imarex::kImgFormatJpeg;
    case kScrambledBmp:
      return Imarex::kImgFormatBmp;
    default:
      return 0;
  }
}

template <class T>
using Ref = Fondix::StdRef<T>;

}  // namespace

// Masks a plain header and unmasks a masked one. The twelfth word stays as it is, and MaskWord has
// to be that word, since the reader needs its true value to undo the others.
void MaskScrambledHeader(ScrambledImageHeader* header) {
  uint32_t words[12];
  std::memcpy(words, header, sizeof words);
  for (int i = 0; i < 11; ++i) words[i] ^= header->MaskWord ^ kMasks[i];
  std::memcpy(header, words, sizeof words);
}

bool IsScrambledHeader(const ScrambledImageHeader& header) {
  for (int i = 0; i < 8; ++i)
    if (header.CheckWords[i] == kCheckValues[i]) return true;
  return false;
}

void FillScrambledCheckWords(ScrambledImageHeader* header) {
  std::memcpy(header->CheckWords, kCheckValues, sizeof kCheckValues);
}

// Chunks are counted from the start of the span, so a piece taken from the middle of a payload
// would get the wrong keys.
uint32_t ScrambleInPlace(std::span<uint8_t> bytes, uint32_t key) {
  while (!bytes.empty()) {
    const size_t n = std::min<size_t>(bytes.size(), kScrambledChunkSize);
    key = TransformChunk(bytes.first(n), key);
    bytes = bytes.subspan(n);
  }
  return 0;
}

uint32_t ScrambleCopy(Flumex::IFlxIStream* source, Flumex::IFlxOStream* destination, uint32_t key,
                      uint32_t count, uint32_t start) {
  if (!source || !destination) return 10;
  // One object can be reached through different interface pointers, so the top interfaces are
  // compared to refuse copying a stream onto itself.
  if (static_cast<Fondix::IStdInterface*>(source)->CastToTopInterface() ==
      static_cast<Fondix::IStdInterface*>(destination)->CastToTopInterface())
    return 10;
  if (int rc = source->SetPosition(start)) return uint32_t(rc);
  std::array<uint8_t, kScrambledChunkSize> chunk;
  while (count > 0) {
    const uint32_t n = std::min(count, kScrambledChunkSize);
    count -= n;
    size_t read = 0;
    if (int rc = source->Read(chunk.data(), n, &read)) return uint32_t(rc);
    // A short read is an error even when the stream reports success. Chunks written before it stay
    // in the destination, so the caller must discard that on any nonzero answer.
    if (read != n) return uint32_t(Flumex::kFlxEnd);
    key = TransformChunk(std::span(chunk.data(), n), key);
    if (int rc = destination->Write(chunk.data(), n)) return uint32_t(rc);
  }
  return 0;
}

// Its own codes are 10 for missing arguments, 2 for an unknown kind or a payload size that does
// not fit, 30 when a stream cannot be made and 40 when the temporary file or the rename fails;
// others come from the streams and the codec.
uint32_t WriteScrambledImageFile(const char16_t* fileName, Imarex::IImgIOExpert*,
                                 Imarex::IRasterImage* image, uint32_t payloadKind) {
  if (!fileName || !*fileName || !image) return 10;
  const int codec = CodecOfKind(payloadKind);
  if (!codec) return 2;
  ScrambledImageHeader header{};
  FillScrambledCheckWords(&header);
  header.PayloadKey = (Ticks() * 2654435761u) ^ kKeyTickBits;
  header.PayloadKind = payloadKind;
  header.MaskWord = (Ticks() * 40503u + 0x3E5u) ^ kMaskTickBits;
  // The payload is made in memory: the file only ever receives finished bytes.
  auto memory = Ref<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  if (!memory) return 30;
  // Holds the header's place only: the payload length is not known yet, and the finished header is
  // copied over these bytes at the end.
  if (int rc = memory->Write(&header, sizeof header)) return uint32_t(rc);
  uint64_t written = 0;
  if (int rc = image->SaveToStream(codec, memory.get(), &written)) return uint32_t(rc);
  std::vector<uint8_t> bytes = memory->DetachData();
  // The header's length field has 32 bits, and the buffer must hold exactly the header and the
  // bytes the codec reported.
  if (written > 0xFFFFFFFFu || bytes.size() != sizeof header + written) return 2;
  header.PayloadLength = uint32_t(written);
  // Must come before the header is masked, as masking also changes the PayloadKey used here.
  ScrambleInPlace(std::span(bytes).subspan(sizeof header), header.PayloadKey);
  MaskScrambledHeader(&header);
  std::memcpy(bytes.data(), &header, sizeof header);

  // Through a link the file it names is replaced; a replaced file keeps its
  // access, a new one has the mode the umask gives.
  const fs::path target = Fondix::LinkTarget(std::u16string(fileName));
  fs::path temp;
  // Only the name is needed from here on: the descriptor is closed and the stream opens the file
  // by its path.
  const int made = Fondix::CreateReplacementFile(target, "w~", 6, ".tqi", false, &temp);
  if (made < 0) return 40;
  ::close(made);
  auto out = Ref<Flumex::IFlxBasicOStream>::Adopt(Flumex::CreateFileOStream());
  uint32_t rc = out ? 0 : 30;
  if (!rc) rc = uint32_t(out->SetFileName(temp.u16string().c_str()));
  if (!rc) rc = uint32_t(out->Open(Flumex::kFlxModeCreate));
  if (!rc) rc = uint32_t(out->Write(bytes.data(), bytes.size()));
  if (!rc) rc = uint32_t(out->Flush(true));
  if (out) {
    // Closing can bring up a late write error, so its code counts too, but it does not replace an
    // earlier one.
    const int closed = out->Close();
    if (!rc) rc = uint32_t(closed);
  }
  std::error_code ec;
  if (!rc) {
    // The rename is reached only after every write step succeeded, and it swaps the target in one
    // step, so a failure leaves the former picture in place.
    fs::rename(temp, target, ec);
    if (ec) rc = 40;
  }
  if (rc) fs::remove(temp, ec);
  return rc;
}

uint32_t ReadScrambledImageFile(const char16_t* fileName, Imarex::IImgIOExpert* expert,
                                Imarex::IRasterImage** image) {
  if (!fileName || !image) return 10;
  *image = nullptr;
  auto in = Ref<Flumex::IFlxBasicIStream>::Adopt(Flumex::CreateFileIStream());
  if (!in) return 30;
  if (int rc = in->SetFileName(fileName)) return uint32_t(rc);
  if (int rc = in->Open(Flumex::kFlxModeRead)) return uint32_t(rc);
  ScrambledImageHeader header;
  std::memset(&header, 0xFF, sizeof header);
  size_t read = 0;
  // An end of file is let through, so a file shorter than the header gets the same answer 2 as one
  // of another format.
  if (int rc = in->Read(&header, sizeof header, &read); rc != 0 && rc != Flumex::kFlxEnd)
    return uint32_t(rc);
  if (read < sizeof header) return 2;
  MaskScrambledHeader(&header);
  if (!IsScrambledHeader(header)) return 2;
  const int codec = CodecOfKind(header.PayloadKind);
  if (!codec) return 2;
  // A length the file cannot hold is refused before any memory is taken.
  uint64_t size = 0;
  if (int rc = in->GetSize(&size)) return uint32_t(rc);
  // The whole header was read, so the subtraction does not go below zero. A header that claims
  // 1000 bytes with 900 behind it is refused; extra bytes after the payload are accepted.
  if (header.PayloadLength > size - sizeof header) return uint32_t(Imarex::kCodecTruncated);
  auto plain = Ref<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  if (!plain || plain->Init(header.PayloadLength) != 0) return 30;
  if (uint32_t rc = ScrambleCopy(in.get(), plain.get(), header.PayloadKey, header.PayloadLength,
                                 sizeof header))
    return rc;
  // Decoded from memory: no temporary file holds the plain picture.
  auto decoded = Ref<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  if (!decoded || decoded->SetData(plain->DetachData()) != 0) return 30;
  Imarex::IImageFileReader* readerRaw = nullptr;
  Ref<Imarex::IImageFileReader> reader;
  // The caller's expert is used when given and its error code passed on; otherwise one is made
  // here, and any failure of that answers 30.
  if (expert) {
    if (int rc = expert->CreateImageReader(&readerRaw); rc != 0 || !readerRaw)
      return rc ? uint32_t(rc) : 30;
    reader = Ref<Imarex::IImageFileReader>::Adopt(readerRaw);
  } else {
    auto own = Ref<Imarex::IImgIOExpert>::Adopt(Rasfil::CreateImgIOExpert());
    if (!own || own->CreateImageReader(&readerRaw) != 0 || !readerRaw) return 30;
    reader = Ref<Imarex::IImageFileReader>::Adopt(readerRaw);
  }
  auto raster = Ref<Imarex::IRasterImage>::Adopt(new Imarex::IRfRasterImageImp(expert));
  // The result is handed over only after a complete decode; on any error past the argument check
  // the caller finds null.
  if (int rc = reader->ReadFromStream(codec, header.PayloadLength, decoded.get(), raster.get()))
    return uint32_t(rc);
  *image = raster.detach();
  return 0;
}

}  // namespace velumo
