// Reads arbitrary bytes as a scrambled image container. The first byte
// picks the road: even, the bytes are the file as they are; odd, they are
// wrapped behind a well-formed header (kind and length field from the next
// five bytes, which may lie about the payload), so the decoders behind the
// keystream are reached too. Neither may crash or allocate past the file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_temp_file.h"
#include "platform/fondix/std_ref.h"
#include "velumo/project/scrambled_image.h"

namespace {

std::vector<uint8_t> Wrap(const uint8_t* data, size_t size) {
  static constexpr uint32_t kKinds[] = {velumo::kScrambledPng, velumo::kScrambledJpeg,
                                        velumo::kScrambledBmp, 0x12345678};
  velumo::ScrambledImageHeader header{};
  velumo::FillScrambledCheckWords(&header);
  header.PayloadKind = kKinds[size > 0 ? data[0] % 4 : 0];
  uint32_t length = 0;
  if (size >= 5) std::memcpy(&length, data + 1, 4);
  const size_t skip = size >= 5 ? 5 : size;
  std::vector<uint8_t> payload(data + skip, data + size);
  // Mostly the true length, sometimes the hostile one from the input.
  header.PayloadLength = (length & 1) ? length : uint32_t(payload.size());
  header.PayloadKey = 0x1234567u ^ length;
  header.MaskWord = 0xCAFEF00Du;
  velumo::ScrambleInPlace(payload, header.PayloadKey);
  velumo::MaskScrambledHeader(&header);
  std::vector<uint8_t> file(sizeof header + payload.size());
  std::memcpy(file.data(), &header, sizeof header);
  std::copy(payload.begin(), payload.end(), file.begin() + sizeof header);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> file =
      (data[0] & 1) ? Wrap(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
  const auto path = FuzzInputFile(file.data(), file.size(), "input.tqi");
  Imarex::IRasterImage* raw = nullptr;
  if (velumo::ReadScrambledImageFile(path.u16string().c_str(), nullptr, &raw) == 0 && raw) {
    auto image = Fondix::StdRef<Imarex::IRasterImage>::Adopt(raw);
    uint32_t w = 0, h = 0;
    image->GetSize(&w, &h);
  }
  return 0;
}
