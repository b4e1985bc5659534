// Reads arbitrary bytes as a picture file: thumbnail, format and EXIF tree;
// its metadata put into a rewritten picture, its segments and text chunks
// carried into new files, its blocks turned.
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_temp_file.h"
#include "platform/exifra/exif_set.h"
#include "platform/exifra/picture_metadata.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/joltra/jpeg_blocks.h"
#include "platform/rasfil/format_info.h"
#include "platform/rasfil/image_file_probe.h"

namespace {

// Visits every entry of every set, reading the values the entries point at.
void Walk(Exifra::IExifSet* set, int depth) {
  uint32_t n = 0;
  set->GetEntryCount(&n);
  for (uint32_t i = 0; i < n; ++i) {
    Exifra::ExifEntry e{};
    e.Size = sizeof e;
    if (set->GetEntry(i, &e) != 0) continue;
    if (e.Kind == Exifra::kExifText && e.Value) {
      const auto* t = reinterpret_cast<const char16_t*>(e.Value);
      while (*t) ++t;
    }
  }
  set->GetSubSetCount(&n);
  for (uint32_t i = 0; i < n && depth < 8; ++i) {
    Exifra::IExifSet* sub = nullptr;
    if (set->GetSubSet(i, &sub) == 0)
      Walk(Fondix::StdRef<Exifra::IExifSet>::Adopt(sub).get(), depth + 1);
  }
}

// A small JPEG, as a turn of the picture would write it.
std::vector<uint8_t> Rewritten() {
  static const std::vector<uint8_t> pixels(8 * 6 * 3, 128);
  Imarex::RasterView view;
  view.width = 8;
  view.height = 6;
  view.bitsPerPixel = 24;
  view.stride = 8 * 3;
  view.pixels = pixels.data();
  std::vector<uint8_t> out;
  Imarex::Encode(Imarex::kImgFormatJpeg, view, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string path = FuzzInputFile(data, size, "probe.jpg").u16string();
  Imarex::IRasterImage* thumb = nullptr;
  if (Rasfil::LoadThumbnail(path.c_str(), 160, 128, 24, &thumb) == 0) thumb->Release();
  ImageFormatInfo info{};
  info.Size = sizeof info;
  Rasfil::GetFileFormatInfo(0, path.c_str(), &info);
  Exifra::IExifSet* set = nullptr;
  if (Exifra::GetExifSet(path.c_str(), &set) == 0)
    Walk(Fondix::StdRef<Exifra::IExifSet>::Adopt(set).get(), 0);
  const auto metadata = Exifra::ReadPictureMetadata(path);
  if (metadata) {
    std::vector<uint8_t> bytes = Rewritten();
    std::vector<std::string> lost;
    Exifra::PutPictureMetadata(*metadata, {8, 6}, &bytes, &lost);
  }
  // The input's own segments and blocks carried into a new file.
  const std::span<const uint8_t> input(data, size);
  std::vector<uint8_t> carried = Rewritten();
  std::vector<std::string> lost;
  Exifra::CarryJpegSegments(metadata.get(), input, {8, 6}, false, &carried, &lost);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0,    0,
                              0,    0,   'I', 'E', 'N',  'D',  0xAE, 0x42, 0x60, 0x82};
  Exifra::CarryPngText(input, &png);
  Joltra::TJpegFrame frame;
  if (Joltra::ReadFrame(input, &frame) && uint64_t(frame.width) * frame.height < (1u << 22)) {
    std::vector<uint8_t> turned;
    Joltra::TransformBlocks(input, Joltra::TBlockOp::kTurnCw, nullptr, true, &turned);
  }
  return 0;
}
