#include "velumo/imagewin/image_file_write.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include "platform/exifra/picture_metadata.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_image.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumo/foundation/img_io_lib.h"
#include "velumo/foundation/write_failure_text.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

constexpr int kNoFile = 2;

// The format the file has now; by its name when its bytes say nothing.
int FileFormat(const std::filesystem::path& file) {
  QFile in(QString::fromStdU16String(file.u16string()));
  if (in.open(QIODevice::ReadOnly)) {
    const QByteArray head = in.read(16);
    const int format = Rasfil::RecogniseFormat(
        {reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())});
    if (format != 0) return format;
  }
  std::u16string ext = file.extension().u16string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char16_t c) { return c < 128 ? char16_t(std::tolower(int(c))) : c; });
  if (ext == u".jpg" || ext == u".jpeg") return Imarex::kImgFormatJpeg;
  if (ext == u".bmp") return Imarex::kImgFormatBmp;
  if (ext == u".tif" || ext == u".tiff") return Imarex::kImgFormatTiff;
  return Imarex::kImgFormatPng;
}

// The raster encoded in memory, the old file's metadata put in, then
// written as the writer writes. A rewrite that would lose the metadata is
// not written.
int WriteWithMetadata(int format, const std::filesystem::path& file, Imarex::IRasterImage* raster,
                      const Exifra::TPictureMetadata& metadata, std::error_code* why) {
  std::vector<std::uint8_t> bytes;
  try {
    if (const int rc = Imarex::Encode(format, raster->View(), bytes); rc != 0) return rc;
  } catch (const std::exception&) {
    return Imarex::kCodecWriteFailed;
  }
  std::uint32_t w = 0, h = 0;
  raster->GetSize(&w, &h);
  if (Exifra::PutPictureMetadata(metadata, {w, h}, &bytes) == Exifra::kMetadataFailed) {
    if (why) *why = MetadataNotCarried();
    return Imarex::kCodecWriteFailed;
  }
  errno = 0;
  const int rc = Rasfil::WriteFileReplacing(file, [&bytes](Flumex::IFlxOStream* stream) {
    return stream->Write(bytes.data(), bytes.size()) == Flumex::kFlxOk ? Imarex::kCodecOk
                                                                       : Imarex::kCodecWriteFailed;
  });
  if (rc != 0 && why && errno != 0) *why = {errno, std::generic_category()};
  return rc;
}

}  // namespace

std::filesystem::path ImageFilePath(VelumoLib::IVelumoImage* image) {
  std::u16string name(VelumoLib::kFileNameChars + 1, u'\0');
  std::uint32_t length = 0;
  if (!image || image->GetFileName(name.data(), &length) != 0) return {};
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return name;
}

int WriteRasterOverImageFile(const std::filesystem::path& file, Imarex::IRasterImage* raster,
                             std::error_code* why) {
  return WriteRasterInFormatOf(file, file, raster, why);
}

int WriteRasterInFormatOf(const std::filesystem::path& formatOf, const std::filesystem::path& file,
                          Imarex::IRasterImage* raster, std::error_code* why) {
  if (why) why->clear();
  if (file.empty() || !raster) return kNoFile;
  // Read before the write: the file may be the one replaced.
  if (const auto metadata = Exifra::ReadPictureMetadata(formatOf))
    return WriteWithMetadata(FileFormat(formatOf), file, raster, *metadata, why);
  Imarex::IImgIOExpert* expert = ImgIOExpert;
  Fondix::StdRef<Imarex::IImgIOExpert> own;
  if (!expert) {
    own = Fondix::StdRef<Imarex::IImgIOExpert>::Adopt(Rasfil::CreateImgIOExpert());
    expert = own.get();
  }
  Imarex::IImageFileWriter* raw = nullptr;
  if (!expert) return kNoFile;
  if (const int rc = expert->CreateImageWriter(&raw); rc != 0 || !raw) return rc ? rc : kNoFile;
  auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(raw);
  const int rc = writer->Write(FileFormat(formatOf), file.u16string().c_str(), raster);
  if (rc != 0 && why && errno != 0) *why = {errno, std::generic_category()};
  return rc;
}

}  // namespace velumo
