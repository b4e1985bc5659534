#pragma once
// The file names a project keeps for itself and for its images, and an
// image's thumbnail made from its file.
#include <QString>
#include <cstdint>
#include <filesystem>

namespace Imarex {
class IRasterImage;
}
namespace VelumoLib {
class IVelumoProject;
class IVelumoImage;
}  // namespace VelumoLib

namespace velumo {

// A file name made absolute against the current folder, as it is when the
// name is given; its "." and ".." resolved as the system resolves them
// (through links), never by cutting the text. Other names come back as
// given; an empty one stays empty.
QString AbsoluteFileName(const QString& name);
// The project's file name; empty for a project never saved.
std::filesystem::path ProjectFileName(VelumoLib::IVelumoProject* project);
// The folder the project's work file really lies in: through a link, the
// folder of the file it names. Empty for a project never saved.
std::filesystem::path ProjectFolder(VelumoLib::IVelumoProject* project);
// The image's file name; empty when it has none.
std::filesystem::path ImageFileName(VelumoLib::IVelumoImage* image);
// Whether the image's file is read upright as its EXIF orientation says:
// all but the source images of earlier work files, whose items lie on the
// rows as stored.
bool ReadUpright(VelumoLib::IVelumoImage* image);
// A new source image, which the project frames on its file's rows as
// stored, is framed on its upright picture where those rows are turned
// (neither its file says they stand upright nor `givenUpright`: the program
// reads its picture upright whatever the file says). The work file then
// names only images whose stored rows are turned.
void FrameUprightWhereStoredTurned(VelumoLib::IVelumoImage* image,
                                   const std::filesystem::path& file, bool givenUpright = false);
// Whether a thumbnail of tw x th is the one the program makes of a picture
// of w x h, at any of the scales its decoders read, or of that picture
// turned a quarter (the thumbnail stands upright where the window shows
// the rows as stored).
bool IsThumbnailOf(std::uint32_t tw, std::uint32_t th, std::uint32_t w, std::uint32_t h);
// Gives the project image a thumbnail of its file, at most 160 x 128
// pixels; nothing when none can be made.
void AttachThumbnail(VelumoLib::IVelumoImage* image, const std::filesystem::path& file);
// The same from the pixels a bitmap file was just written from, without
// reading the file back.
void AttachThumbnail(VelumoLib::IVelumoImage* image, Imarex::IRasterImage* raster);

}  // namespace velumo
