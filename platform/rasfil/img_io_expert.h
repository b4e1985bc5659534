#pragma once
// Image file input and output: the expert hands out readers and writers that
// move raster images between files or streams and memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_interface.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/imarex/raster_image.h"
#include "platform/rasfil/image_info.h"

namespace Imarex {

inline constexpr Fondix::Guid IID_IImgIOExpert{"{5C0E7A12-3D4B-4E8F-A1B2-7C9D0E1F2A30}"};
inline constexpr Fondix::Guid IID_IImageFileReader{"{5C0E7A13-3D4B-4E8F-A1B2-7C9D0E1F2A30}"};
inline constexpr Fondix::Guid IID_IImageFileWriter{"{5C0E7A14-3D4B-4E8F-A1B2-7C9D0E1F2A30}"};

// Answers beside the codecs' own (codec.h).
inline constexpr int kImgIOReadFailed = 40;  // the stream or file could not be read

class IImageFileReader : public virtual Fondix::IStdInterface {
 public:
  // Decodes `length` bytes of the stream from its position into `image`,
  // which receives the pixels only on success. The stream is then `length`
  // bytes further on. A length the stream cannot supply answers kCodecTruncated
  // before anything is allocated.
  virtual int ReadFromStream(int format, uint64_t length, Flumex::IFlxIStream* stream,
                             IRasterImage* image) = 0;
  // Reads a whole file; the format is recognised from its first bytes. The
  // picture is upright as the file's EXIF orientation says, or with
  // `upright` false its rows as stored.
  virtual int ReadFromFile(const char16_t* fileName, IRasterImage* image, bool upright = true) = 0;
  // Fills the information record of a file (its size field must be at least
  // the record's size): the path, the size, depth, resolution and format,
  // of the picture ReadFromFile gives with the same `upright`.
  virtual int ReadInfo(const char16_t* fileName, RXL_IMGINFO* info, bool upright = true) = 0;
};

class IImageFileWriter : public virtual Fondix::IStdInterface {
 public:
  // Writes the image as a file of the format. The bytes go to a temporary
  // file in the same folder that replaces `fileName` only once complete, so
  // an existing file survives any failure. Through a link the file it
  // names is replaced and the link stays; the new file keeps the replaced
  // one's mode, owner and group, and a new file the mode the umask gives;
  // a file the user may not write is refused with EACCES (EROFS on a file
  // system mounted read-only) before anything is written. The temporary has
  // a short name of its own, so a name as long as the system allows is
  // written. After a failure errno says why the system refused (0 when it
  // did not).
  virtual int Write(int format, const char16_t* fileName, IRasterImage* image) = 0;
};

class IImgIOExpert : public virtual Fondix::IStdInterface {
 public:
  // A new reader or writer holding one reference; 30 when none can be made.
  virtual int CreateImageReader(IImageFileReader** reader) = 0;
  virtual int CreateImageWriter(IImageFileWriter** writer) = 0;
};

}  // namespace Imarex

namespace Rasfil {

// A new expert holding one reference, or null.
Imarex::IImgIOExpert* CreateImgIOExpert();

// The EXIF orientation of a file's stored rows (1 when they are upright,
// also where the file holds none); the reader's codes when it cannot be
// read.
int ReadStoredOrientation(const char16_t* fileName, int* orientation);
// Removes from the folder the temporaries that killed image writes left:
// files ".velumo-image-XXXXXXXX.tmp" the program's record names as made,
// unlocked, empty or starting as an image file. Answers how many were
// removed.
std::size_t RemoveInterruptedImageWrites(const std::filesystem::path& folder);

// Writes a file as the image writer does, the bytes put in by `fill` (a
// codec's answer): a temporary beside the target renamed over it once
// complete, the replaced file's access kept, errno set on a failure.
int WriteFileReplacing(const std::filesystem::path& name,
                       const std::function<int(Flumex::IFlxOStream*)>& fill);

// The format of a file image from its first bytes; 0 when unknown.
int RecogniseFormat(std::span<const uint8_t> head);

}  // namespace Rasfil
