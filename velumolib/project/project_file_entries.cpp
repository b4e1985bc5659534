// The project's entries to its work file and to project blocks appended to
// image files: each hands the work to its file driver.
#include "velumolib/project/appended_block.h"
#include "velumolib/project/project.h"
#include "velumolib/project/project_file.h"

namespace VelumoLib {

// Passes itself on as the project to fill and returns the driver's code unchanged. A failed load
// leaves the project cleared, not with its earlier contents.
unsigned IVelumoProjectImp::LoadFromFile(const char16_t* name, uint32_t* appDataVersion) {
  return LoadProjectFromFile(this, name, appDataVersion);
}

// The project takes the name and loses its modified mark only when the save succeeds.
unsigned IVelumoProjectImp::SaveToFile(const char16_t* name, uint32_t appDataVersion,
                                       uint32_t signatureMode) {
  return SaveProjectToFile(this, name, appDataVersion, signatureMode);
}

unsigned IVelumoProjectImp::ExportVectorsToImgFile(uint32_t srcID, uint32_t cmpID,
                                                   Imarex::IImgIOExpert* expert,
                                                   Imarex::IRasterImage* image,
                                                   const char16_t* fileName,
                                                   uint32_t appDataVersion) {
  // The qualifier is needed: inside the class the bare name finds this member, which takes no
  // project argument, so the call would not compile.
  return VelumoLib::ExportVectorsToImgFile(this, srcID, cmpID, expert, image, fileName,
                                           appDataVersion);
}

unsigned IVelumoProjectImp::LoadFromImgFileWithVectors(const char16_t* fileName,
                                                       uint32_t* appDataVersion) {
  // Qualified for the same reason as the export above.
  return VelumoLib::LoadFromImgFileWithVectors(this, fileName, appDataVersion);
}

}  // namespace VelumoLib
