/*
 * Decodes image files and streams into raster images, reads their headers alone, and encodes
 * images into files. Reading loads the bytes into memory, picks the codec by signature unless the
 * caller names the format, and gives the pixels to the image only after decoding has succeeded.
 * Writing goes through a locked temporary that is renamed over the target, and each write first
 * clears what killed writes left in that folder. The reader, writer and expert classes declare no
 * fields, so their calls need no particular order. Failures come back as codes, and the replacing
 * write also sets errno.
 */
#include "platform/rasfil/img_io_expert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fondix/made_files.h"
#include "platform/fondix/new_file.h"
#include "platform/fondix/real_file.h"
#include "platform/fondix/std_ref.h"

namespace Rasfil {

using Fondix::StdRef;
using namespace Imarex;

namespace {

// Shared tail of the QueryInterface methods. `p` must already be cast to the requested interface,
// since the conversion to void* loses the type and a base may lie at another address than the
// object. The reference added here belongs to whoever receives `out`.
int Hand(void* p, Fondix::IStdInterface* self, void** out) {
  self->AddRef();
  *out = p;
  return Fondix::kQIOk;
}

// Reads `length` bytes at the stream's position into `bytes`, refusing a
// length the stream does not hold before allocating for it.
int ReadBytes(Flumex::IFlxIStream* stream, uint64_t length, std::vector<uint8_t>& bytes) {
  if (stream->CanRead(length) != Flumex::kFlxOk) return kCodecTruncated;
  // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the length
  // short.
  if (length > SIZE_MAX) return kCodecTooLarge;
  try {
    bytes.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return kCodecOutOfMemory;
  }
  size_t read = 0;
  // A short read counts as a failure, so the decoders never get a buffer whose tail is only the
  // zeros of resize.
  if (stream->Read(bytes.data(), bytes.size(), &read) != Flumex::kFlxOk || read != bytes.size())
    return kImgIOReadFailed;
  return kCodecOk;
}

// The first `limit` bytes of a file (all of it by default); `fileBytes`
// receives the file's size.
int ReadFileStart(const char16_t* fileName, std::vector<uint8_t>& bytes,
                  uint64_t limit = UINT64_MAX, uint64_t* fileBytes = nullptr) {
  if (!fileName || !*fileName) return kCodecBadArgument;
  auto stream = StdRef<Flumex::IFlxBasicIStream>::Adopt(Flumex::CreateFileIStream());
  if (!stream) return kCodecOutOfMemory;
  if (stream->SetFileName(fileName) != Flumex::kFlxOk ||
      stream->Open(Flumex::kFlxModeRead) != Flumex::kFlxOk)
    return kImgIOReadFailed;
  uint64_t size = 0;
  if (stream->GetSize(&size) != Flumex::kFlxOk) return kImgIOReadFailed;
  // Set before the read and not cut to `limit`, so the caller can tell a prefix from the whole
  // file.
  if (fileBytes) *fileBytes = size;
  return ReadBytes(stream.get(), std::min(size, limit), bytes);
}

constexpr uint64_t kInfoPrefixBytes = 1 << 20;

int ToImage(DecodedRaster&& raster, IRasterImage* image) {
  return image->AdoptPixels(std::move(raster)) == kRasterOk ? kCodecOk : kCodecTooLarge;
}

// Zero, negative, NaN and huge values all give 0, the record's "none". The upper bound also keeps
// the cast within 32 bits: 71.98 gives 72, 2e9 gives 0.
uint32_t RoundDpi(double dpi) {
  return dpi > 0 && dpi < 1e9 ? static_cast<uint32_t>(std::lround(dpi)) : 0;
}

// The size, depth, resolution and orientation of a file, its pixels left
// out. The headers of most files lie in their first bytes; TIFF
// directories and unusual files need the whole.
int DecodeHeader(const char16_t* fileName, bool upright, DecodedRaster& raster, int* format) {
  std::vector<uint8_t> bytes;
  uint64_t fileBytes = 0;
  if (int rc = ReadFileStart(fileName, bytes, kInfoPrefixBytes, &fileBytes)) return rc;
  // A 300 KB file is read whole; a 5 MB file gives 1,048,576 bytes here and leaves this false.
  const bool whole = fileBytes <= bytes.size();
  DecodeLimits limits;
  limits.headerOnly = true;
  // The buffer may be only a prefix, so the decoder is told the real size of the file.
  limits.wholeBytes = fileBytes;
  limits.upright = upright;
  *format = RecogniseFormat(bytes);
  int rc = Decode(*format, bytes, raster, limits);
  // A second, full read is worth it only when the prefix was cut and its format known: the
  // signature lies in the first 8 bytes, so more bytes would not make an unknown format known.
  if (rc != kCodecOk && !whole && *format != 0) {
    if ((rc = ReadFileStart(fileName, bytes))) return rc;
    rc = Decode(*format, bytes, raster, limits);
  }
  return rc;
}

class CImageFileReaderImp final : public IImageFileReader, public Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out && iid == IID_IImageFileReader)
      return Hand(static_cast<IImageFileReader*>(this), this, out);
    return IStdInterfaceImp::QueryInterface(iid, out);
  }

  int ReadFromStream(int format, uint64_t length, Flumex::IFlxIStream* stream,
                     IRasterImage* image) override {
    if (!stream || !image) return kCodecBadArgument;
    std::vector<uint8_t> bytes;
    if (int rc = ReadBytes(stream, length, bytes)) return rc;
    DecodedRaster raster;
    if (int rc = Decode(format, bytes, raster)) return rc;
    // The image is touched only here, after reading and decoding have both succeeded.
    return ToImage(std::move(raster), image);
  }

  int ReadFromFile(const char16_t* fileName, IRasterImage* image, bool upright) override {
    if (!image) return kCodecBadArgument;
    std::vector<uint8_t> bytes;
    if (int rc = ReadFileStart(fileName, bytes)) return rc;
    DecodedRaster raster;
    DecodeLimits limits;
    limits.upright = upright;
    if (int rc = Decode(RecogniseFormat(bytes), bytes, raster, limits)) return rc;
    return ToImage(std::move(raster), image);
  }

  int ReadInfo(const char16_t* fileName, RXL_IMGINFO* info, bool upright) override {
    // A larger Size is accepted and kept, but only the fields of this record are filled.
    if (!info || info->Size < sizeof(RXL_IMGINFO) || !fileName) return kCodecBadArgument;
    std::u16string_view name(fileName);
    // Leaves room for the terminator: 255 units fit, 256 are refused. The memset below supplies
    // the 0.
    if (name.size() >= std::size(info->FileName)) return kCodecBadArgument;
    DecodedRaster raster;
    int format = 0;
    if (int rc = DecodeHeader(fileName, upright, raster, &format)) return rc;
    // The record is changed only from here on, so a failed decode leaves the caller's contents as
    // they were. Size is saved because the memset clears it.
    const uint32_t size = info->Size;
    std::memset(info, 0, sizeof(RXL_IMGINFO));
    info->Size = size;
    std::memcpy(info->FileName, name.data(), name.size() * sizeof(char16_t));
    info->Width = static_cast<uint32_t>(raster.width);
    info->Height = static_cast<uint32_t>(raster.height);
    info->BitsPerPixel = static_cast<uint32_t>(raster.bitsPerPixel);
    info->ResolutionX = RoundDpi(raster.dpiX);
    info->ResolutionY = RoundDpi(raster.dpiY);
    info->FileFormat = static_cast<uint32_t>(format);
    return kCodecOk;
  }
};

// The writer's temporaries: ".velumo-image-XXXXXXXX.tmp", short enough for
// any folder a file can be written to.
constexpr std::string_view kTempHead = ".velumo-image-";
constexpr std::string_view kTempTail = ".tmp";
constexpr size_t kTempRandomChars = 8;

bool IsWriterTemp(std::string_view name) {
  // The length, 14 + 8 + 4 = 26, is compared first, which keeps every substr below within the
  // name.
  return name.size() == kTempHead.size() + kTempRandomChars + kTempTail.size() &&
         name.substr(0, kTempHead.size()) == kTempHead &&
         Fondix::IsRandomNamePart(name.substr(kTempHead.size(), kTempRandomChars),
                                  kTempRandomChars) &&
         name.substr(kTempHead.size() + kTempRandomChars) == kTempTail;
}

}  // namespace

// Writes the file through `fill` (a codec's answer) into a temporary file
// beside the target, held locked while written, and renames it over the
// target once every byte is on disk. Through a link the file it names is
// replaced, so the link stays; a file the user may not write is refused
// (EACCES, or EROFS) before anything is written. On a failure errno holds
// the reason of the first call the system refused (0 when none did).
int WriteFileReplacing(const std::filesystem::path& name,
                       const std::function<int(Flumex::IFlxOStream*)>& fill) {
  const std::filesystem::path target = Fondix::LinkTarget(name);
  // Cleared so that a value left by earlier calls is not reported as this write's reason.
  errno = 0;
  if (const int refusal = Fondix::WriteRefusal(target)) {
    errno = refusal;
    return kCodecWriteFailed;
  }
  // A bare name such as "a.png" has no parent path, so its folder is the current one.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  RemoveInterruptedImageWrites(folder);
  std::filesystem::path temp;
  const Fondix::TMadeNote note{Fondix::TMadeKind::kImageTemp, {}};
  const int held = Fondix::CreateReplacementFile(target, kTempHead, kTempRandomChars, kTempTail,
                                                 true, &temp, &note);
  // Returns with errno as the creation left it; there is no temporary to remove yet.
  if (held < 0) return kCodecWriteFailed;
  // The bytes go through a second opening of the temporary by name, while `held` stays open to the
  // end to keep the lock that cleaners test.
  auto stream = StdRef<Flumex::IFlxBasicOStream>::Adopt(Flumex::CreateFileOStream());
  int rc = stream ? kCodecOk : kCodecOutOfMemory;
  if (rc == kCodecOk && (stream->SetFileName(temp.u16string().c_str()) != Flumex::kFlxOk ||
                         stream->Open(Flumex::kFlxModeCreateDurable) != Flumex::kFlxOk))
    rc = kCodecWriteFailed;
  // errno is copied at each failure because the later close and unlink calls may overwrite it.
  int cause = errno;
  if (rc == kCodecOk) {
    rc = fill(stream.get());
    cause = rc == kCodecOk ? 0 : errno;
    if (rc == kCodecOk && stream->Flush(true) != Flumex::kFlxOk) {
      rc = kCodecWriteFailed;
      cause = errno;
    }
    // Closed even after a failed fill or flush, but its own failure counts only when nothing
    // failed before, so the first cause is the one reported.
    if (stream->Close() != Flumex::kFlxOk && rc == kCodecOk) {
      rc = kCodecWriteFailed;
      cause = errno;
    }
  }
  // Reached only after the flush and close succeeded. The temporary lies in the target's folder,
  // so the rename swaps the name in one step and readers see the old file or the complete new one.
  if (rc == kCodecOk && ::rename(temp.c_str(), target.c_str()) != 0) {
    rc = kCodecWriteFailed;
    cause = errno;
  }
  // Removed while `held` is still open, so the name is gone before the lock is. After a successful
  // rename the temporary's name no longer exists.
  if (rc != kCodecOk) ::unlink(temp.c_str());
  ::close(held);
  if (rc != kCodecOk) errno = cause;
  return rc;
}

namespace {

class CImageFileWriterImp final : public IImageFileWriter, public Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out && iid == IID_IImageFileWriter)
      return Hand(static_cast<IImageFileWriter*>(this), this, out);
    return IStdInterfaceImp::QueryInterface(iid, out);
  }

  int Write(int format, const char16_t* fileName, IRasterImage* image) override {
    if (!fileName || !*fileName || !image) return kCodecBadArgument;
    const RasterView view = image->View();
    // Building the path and the file system calls can throw; callers of this interface get a code
    // instead.
    try {
      return WriteFileReplacing(
          std::filesystem::path(std::u16string(fileName)),
          [&](Flumex::IFlxOStream* stream) { return Encode(format, view, stream, nullptr); });
    } catch (const std::exception&) {
      return kCodecWriteFailed;
    }
  }
};

class CImgIOExpertImp final : public IImgIOExpert, public Fondix::IStdInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out && iid == IID_IImgIOExpert) return Hand(static_cast<IImgIOExpert*>(this), this, out);
    return IStdInterfaceImp::QueryInterface(iid, out);
  }

  int CreateImageReader(IImageFileReader** reader) override {
    if (!reader) return kCodecBadArgument;
    *reader = new (std::nothrow) CImageFileReaderImp;
    return *reader ? kCodecOk : kCodecOutOfMemory;
  }

  int CreateImageWriter(IImageFileWriter** writer) override {
    if (!writer) return kCodecBadArgument;
    *writer = new (std::nothrow) CImageFileWriterImp;
    return *writer ? kCodecOk : kCodecOutOfMemory;
  }
};

}  // namespace

IImgIOExpert* CreateImgIOExpert() {
  return new (std::nothrow) CImgIOExpertImp;
}

int ReadStoredOrientation(const char16_t* fileName, int* orientation) {
  if (!orientation) return kCodecBadArgument;
  *orientation = 1;
  DecodedRaster raster;
  int format = 0;
  // Asks for the rows as stored, since the orientation wanted is that of the unturned picture. On
  // failure the caller's value stays 1.
  if (int rc = DecodeHeader(fileName, false, raster, &format)) return rc;
  *orientation = raster.orientation;
  return kCodecOk;
}

std::size_t RemoveInterruptedImageWrites(const std::filesystem::path& folder) {
  // What a write puts there first: nothing yet, or an image file's start.
  const Fondix::TContentCheck ours = [](int fd) {
    // 16 bytes cover the longest signature, 8 bytes. An empty file passes, a failed read does not,
    // and a file cut inside its signature, say after the single byte 'B', is kept.
    uint8_t head[16] = {};
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    return n == 0 || (n > 0 && RecogniseFormat({head, size_t(n)}) != 0);
  };
  std::size_t removed = 0;
  std::error_code ec;
  // The error_code forms do not throw on a folder that is missing or unreadable: the loop ends and
  // the count so far is returned.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (IsWriterTemp(it->path().filename().string()))
      removed += Fondix::RemoveMadeIfUnlocked(it->path(), ours);
  return removed;
}

int RecogniseFormat(std::span<const uint8_t> head) {
  auto starts = [&](std::initializer_list<uint8_t> magic) {
    // The length is tested first, so an empty or short head matches nothing and gives 0.
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts({'B', 'M'})) return kImgFormatBmp;
  if (starts({0xFF, 0xD8, 0xFF})) return kImgFormatJpeg;
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return kImgFormatPng;
  // TIFF in both byte orders, "II" little-endian and "MM" big-endian, with version 42 for classic
  // files and 43 for BigTIFF.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
      starts({'M', 'M', 0, 43}))
    return kImgFormatTiff;
  return 0;
}

}  // namespace Rasfil
