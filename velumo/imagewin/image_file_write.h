#pragma once
// The raster of an image window written over the image's own file, in the
// format the file has. The bytes go to a temporary file beside it that is
// renamed over the file once complete: a failed write leaves the old file.
#include <filesystem>
#include <system_error>

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoImage;
}

namespace velumo {

// The image's file name; empty when it has none.
std::filesystem::path ImageFilePath(VelumoLib::IVelumoImage* image);

// 0 when the raster is in the file; else the writer's failure code (2 for
// an image without a file name or a raster missing), and in `why` the
// system's reason when it refused the write.
int WriteRasterOverImageFile(const std::filesystem::path& file, Imarex::IRasterImage* raster,
                             std::error_code* why = nullptr);
// The same into `file` in the format `formatOf` has.
int WriteRasterInFormatOf(const std::filesystem::path& formatOf, const std::filesystem::path& file,
                          Imarex::IRasterImage* raster, std::error_code* why = nullptr);

}  // namespace velumo
