#pragma once
// Project data appended to an image file: the image bytes, then the project
// block of one source image and one of its computed images, then a 40-byte
// trailer giving the block's offset and length.
#include <cstdint>
#include <span>

namespace Imarex {
class IImgIOExpert;
class IRasterImage;
}  // namespace Imarex

namespace VelumoLib {

class IVelumoProjectImp;

inline constexpr uint32_t kAppendedTrailerSize = 40;

// Checks the trailer at the end of a file of fileSize bytes; 0 with the
// block's offset and length, else 2.
unsigned ParseAppendedTrailer(std::span<const uint8_t, kAppendedTrailerSize> trailer,
                              uint64_t fileSize, uint32_t* offset, uint32_t* length);

// Appends the block and its trailer to an existing file in one write; on
// any failure the file is cut back to its old length.
unsigned AppendDataToFile(IVelumoProjectImp* project, uint32_t srcID, uint32_t cmpID,
                          const char16_t* fileName, uint32_t appDataVersion);
// Loads the last block of a file into the project (not cleared here).
unsigned LoadDataFromFile(IVelumoProjectImp* project, const char16_t* fileName,
                          uint32_t* appDataVersion);
// The same over the bytes of a whole file.
unsigned LoadDataFromBytes(IVelumoProjectImp* project, std::span<const uint8_t> file,
                           uint32_t* appDataVersion);

// What the project's ExportVectorsToImgFile and LoadFromImgFileWithVectors do.
unsigned ExportVectorsToImgFile(IVelumoProjectImp* project, uint32_t srcID, uint32_t cmpID,
                                Imarex::IImgIOExpert* expert, Imarex::IRasterImage* image,
                                const char16_t* fileName, uint32_t appDataVersion);
unsigned LoadFromImgFileWithVectors(IVelumoProjectImp* project, const char16_t* fileName,
                                    uint32_t* appDataVersion);

}  // namespace VelumoLib
