// The project's entries to its work file and to project blocks appended to
// image files. The file drivers are not part of the library yet.
#include "velumolib/project/project.h"

namespace VelumoLib {

unsigned IVelumoProjectImp::LoadFromFile(const char16_t*, uint32_t*) {
  return ProjectResult::kNotImplemented;
}

unsigned IVelumoProjectImp::SaveToFile(const char16_t*, uint32_t, uint32_t) {
  return ProjectResult::kNotImplemented;
}

unsigned IVelumoProjectImp::ExportVectorsToImgFile(uint32_t, uint32_t, Imarex::IImgIOExpert*,
                                                   Imarex::IRasterImage*, const char16_t*,
                                                   uint32_t) {
  return ProjectResult::kNotImplemented;
}

unsigned IVelumoProjectImp::LoadFromImgFileWithVectors(const char16_t*, uint32_t*) {
  return ProjectResult::kNotImplemented;
}

}  // namespace VelumoLib
