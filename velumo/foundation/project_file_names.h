#pragma once
// The file names a project keeps for itself and for its images.
#include <filesystem>

namespace VelumoLib {
class IVelumoProject;
class IVelumoImage;
}  // namespace VelumoLib

namespace velumo {

// The project's file name; empty for a project never saved.
std::filesystem::path ProjectFileName(VelumoLib::IVelumoProject* project);
// The image's file name; empty when it has none.
std::filesystem::path ImageFileName(VelumoLib::IVelumoImage* image);

}  // namespace velumo
