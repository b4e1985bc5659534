#pragma once
// The file names a project keeps for itself and for its images, and an
// image's thumbnail made from its file.
#include <QString>
#include <filesystem>

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoProject;
class IVelumoImage;
}  // namespace VelumoLib

namespace velumo {

// A work file's name made absolute against the current folder, as it is
// when the name is given; an absolute or empty name comes back unchanged.
QString AbsoluteFileName(const QString& name);
// The project's file name; empty for a project never saved.
std::filesystem::path ProjectFileName(VelumoLib::IVelumoProject* project);
// The image's file name; empty when it has none.
std::filesystem::path ImageFileName(VelumoLib::IVelumoImage* image);
// Gives the project image a thumbnail of its file, at most 160 x 128
// pixels; nothing when none can be made.
void AttachThumbnail(VelumoLib::IVelumoImage* image, const std::filesystem::path& file);
// The same from the pixels a bitmap file was just written from, without
// reading the file back.
void AttachThumbnail(VelumoLib::IVelumoImage* image, Imarex::IRasterImage* raster);

}  // namespace velumo
