// Project blocks appended to image files.
#include "velumolib/project/appended_block.h"

#include <cstring>
#include <vector>

#include "platform/flumex/streams.h"
#include "platform/fondix/std_ref.h"
#include "platform/imarex/codecs/codec.h"
#include "platform/rasfil/img_io_expert.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file.h"
#include "velumolib/project/project_file_bytes.h"

namespace VelumoLib {

namespace R = ProjectResult;

namespace {

// Both marks are 15 characters plus the terminating zero, so each fills a 16-byte trailer field
// exactly. AppendDataToFile copies them with sizeof, so a longer mark would run into the field
// after it.
constexpr char kMarkA[] = "$_$WINDUNERO$_$";
constexpr char kMarkB[] = "$_$DATABLOCK$_$";

// Sixteen characters are compared, so the terminating zero has to match as well as the text.
bool MarkAt(const uint8_t* field, const char* mark) {
  return std::strncmp(reinterpret_cast<const char*>(field), mark, 16) == 0;
}

// The loader sees the block only, never the trailer after it. A block always
// ends with its end marker: one cut at a chunk boundary is damaged, not short.
unsigned LoadBlock(IVelumoProjectImp* project, std::span<const uint8_t> block,
                   uint32_t* appDataVersion) {
  auto in = Fondix::StdRef<Flumex::IFlxMemIStream>::Adopt(Flumex::CreateMemIStream());
  if (!in) return R::kNoMemory;
  in->AttachMemory(block.data(), block.size());
  auto loader = Fondix::StdRef<IVelumoProjectLoaderImp>::Adopt(new IVelumoProjectLoaderImp);
  loader->SetProject(project);
  loader->RequireEndMarker(true);
  VelumoPrjLoadParms parms;
  parms.Flags = kPrjLoadFromStream;
  parms.Stream = in.get();
  return loader->Load(&parms, appDataVersion);
}

}  // namespace

// Trailer layout: bytes 0-15 hold the first mark, 16-31 the second, 32-35 the block's offset and
// 36-39 its length. The outputs are written only on success.
unsigned ParseAppendedTrailer(std::span<const uint8_t, kAppendedTrailerSize> trailer,
                              uint64_t fileSize, uint32_t* offset, uint32_t* length) {
  if (fileSize < kAppendedTrailerSize) return R::kNoData;
  const uint64_t end = fileSize - kAppendedTrailerSize;
  const uint32_t a = PrjBytes::GetU32(&trailer[32]);
  const uint32_t l = PrjBytes::GetU32(&trailer[36]);
  // The block must end exactly where the trailer begins. For a 1000-byte image and a 500-byte
  // block the file has 1540 bytes: end is 1500, a is 1000, and 1500 - 1000 gives l = 500. Testing
  // a >= end first keeps the subtraction from wrapping and refuses an empty block.
  if (!MarkAt(&trailer[0], kMarkA) || !MarkAt(&trailer[16], kMarkB) || a >= end || end - a != l)
    return R::kNoData;
  *offset = a;
  *length = l;
  return R::kOk;
}

unsigned AppendDataToFile(IVelumoProjectImp* project, uint32_t srcID, uint32_t cmpID,
                          const char16_t* fileName, uint32_t appDataVersion) {
  if (!project || !fileName) return R::kBadArg;
  // The block is made in memory first, so a refused save leaves the file as it was.
  auto block = Fondix::StdRef<Flumex::IFlxMemOStream>::Adopt(Flumex::CreateMemOStream());
  auto out = Fondix::StdRef<Flumex::IFlxBasicOStream>::Adopt(Flumex::CreateFileOStream());
  if (!block || !out) return R::kNoMemory;
  auto saver = Fondix::StdRef<IVelumoProjectSaverImp>::Adopt(new IVelumoProjectSaverImp);
  saver->SetProject(project);
  VelumoPrjSaveParms parms;
  parms.AppDataVersion = appDataVersion;
  parms.Flags = kPrjSaveOneImage | kPrjSaveToStream;
  parms.SrcImageID = srcID;
  parms.CmpImageID = cmpID;
  parms.Stream = block.get();
  if (unsigned rc = saver->Save(&parms)) return rc;
  std::vector<uint8_t> data = block->DetachData();

  // Stream errors are passed on unchanged as unsigned, so the caller can get codes from the stream
  // library as well as ProjectResult values.
  if (int rc = out->SetFileName(fileName)) return unsigned(rc);
  if (int rc = out->Open(Flumex::kFlxModeWriteExisting)) return unsigned(rc);
  uint64_t start = 0;
  // The old length becomes the block's offset. A file that already carries a block keeps it:
  // appending 300 bytes to a 1540-byte file records offset 1540, and the loaders then find the new
  // trailer at the end.
  int rc = out->GetSize(&start);
  // Offset and length are stored as 32-bit numbers, so a block that would end beyond that range is
  // refused before anything is written.
  if (rc == 0 && start + data.size() > 0xFFFFFFFFull) rc = Flumex::kFlxFailed;
  if (rc == 0) {
    uint8_t trailer[kAppendedTrailerSize] = {};
    std::memcpy(trailer, kMarkA, sizeof kMarkA);
    std::memcpy(trailer + 16, kMarkB, sizeof kMarkB);
    PrjBytes::PutU32(trailer + 32, uint32_t(start));
    PrjBytes::PutU32(trailer + 36, uint32_t(data.size()));
    // The trailer joins the buffer only after data.size() was recorded, so the stored length
    // covers the block alone.
    data.insert(data.end(), trailer, trailer + kAppendedTrailerSize);
    rc = out->SetPosition(start);
    if (rc == 0) rc = out->Write(data.data(), data.size());
    if (rc == 0) rc = out->Flush(true);
    // Cuts off a partly written block after a failed seek, write or flush; rc keeps the first
    // error.
    if (rc != 0) out->Truncate(start);
  }
  // The file is closed on failure too, but the result of Close counts only when nothing failed
  // before it.
  const int closed = out->Close();
  return unsigned(rc != 0 ? rc : closed);
}

unsigned LoadDataFromBytes(IVelumoProjectImp* project, std::span<const uint8_t> file,
                           uint32_t* appDataVersion) {
  if (!project) return R::kBadArg;
  // Set before the checks that follow, so a file without a block leaves this value and not the
  // caller's old one.
  if (appDataVersion) *appDataVersion = 0xFFFFFFFF;
  // Must come before the trailer span is formed, as its start would otherwise lie before the
  // buffer.
  if (file.size() < kAppendedTrailerSize) return R::kNoData;
  uint32_t offset = 0, length = 0;
  const std::span<const uint8_t, kAppendedTrailerSize> trailer(
      file.data() + file.size() - kAppendedTrailerSize, kAppendedTrailerSize);
  if (unsigned rc = ParseAppendedTrailer(trailer, file.size(), &offset, &length)) return rc;
  // The subspan stays in range because ParseAppendedTrailer has shown that offset plus length
  // equals the file size less the trailer.
  return LoadBlock(project, file.subspan(offset, length), appDataVersion);
}

unsigned LoadDataFromFile(IVelumoProjectImp* project, const char16_t* fileName,
                          uint32_t* appDataVersion) {
  if (!project || !fileName) return R::kBadArg;
  if (appDataVersion) *appDataVersion = 0xFFFFFFFF;
  auto in = Fondix::StdRef<Flumex::IFlxBasicIStream>::Adopt(Flumex::CreateFileIStream());
  if (!in) return R::kNoMemory;
  if (int rc = in->SetFileName(fileName)) return unsigned(rc);
  if (int rc = in->Open(Flumex::kFlxModeRead)) return unsigned(rc);
  uint64_t size = 0;
  if (int rc = in->GetSize(&size)) return unsigned(rc);
  if (size < kAppendedTrailerSize) return R::kNoData;
  uint8_t trailer[kAppendedTrailerSize];
  size_t got = 0;
  // Once the file is open and its size known, a failed or short read counts as no data and not as
  // a stream error.
  if (in->SetPosition(size - kAppendedTrailerSize) != 0 ||
      in->Read(trailer, kAppendedTrailerSize, &got) != 0 || got != kAppendedTrailerSize)
    return R::kNoData;
  uint32_t offset = 0, length = 0;
  if (unsigned rc = ParseAppendedTrailer(trailer, size, &offset, &length)) return rc;
  // Only the block itself is read: its length is bounded by the file's.
  std::vector<uint8_t> block(length);
  if (in->SetPosition(offset) != 0 || in->Read(block.data(), length, &got) != 0 || got != length)
    return R::kNoData;
  return LoadBlock(project, block, appDataVersion);
}

// The image file has to be written first, since AppendDataToFile opens an existing file. If
// appending fails, the written image stays on disk without a block.
unsigned ExportVectorsToImgFile(IVelumoProjectImp* project, uint32_t srcID, uint32_t cmpID,
                                Imarex::IImgIOExpert* expert, Imarex::IRasterImage* image,
                                const char16_t* fileName, uint32_t appDataVersion) {
  if (!project || !expert || !image || !fileName) return R::kBadArg;
  Imarex::IImageFileWriter* raw = nullptr;
  if (int rc = expert->CreateImageWriter(&raw)) return unsigned(rc);
  auto writer = Fondix::StdRef<Imarex::IImageFileWriter>::Adopt(raw);
  if (int rc = writer->Write(Imarex::kImgFormatJpeg, fileName, image)) return unsigned(rc);
  return AppendDataToFile(project, srcID, cmpID, fileName, appDataVersion);
}

// The project is cleared before the file is looked at, so a file that cannot be opened or has no
// block still leaves the project cleared.
unsigned LoadFromImgFileWithVectors(IVelumoProjectImp* project, const char16_t* fileName,
                                    uint32_t* appDataVersion) {
  if (!project || !fileName) return R::kBadArg;
  if (appDataVersion) *appDataVersion = 0xFFFFFFFF;
  if (unsigned rc = project->ClearProject()) return rc;
  return LoadDataFromFile(project, fileName, appDataVersion);
}

}  // namespace VelumoLib
