// Writes a project holding the sample photograph, so that a first run of the
// program opens something to work on.
//   make_sample_project IMAGE PROJECT    writes the project
//   make_sample_project --check PROJECT  loads it back: one source image,
//                                        on its rows as stored
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fondix/std_ref.h"
#include "platform/rasfil/image_file_probe.h"
#include "velumolib/project/project.h"

namespace {

// The program's own data version and signature mode of saved projects.
constexpr uint32_t kProjectDataVersion = 0x30000;
constexpr uint32_t kProjectSaveFlags = 2;
constexpr uint32_t kThumbWidth = 160;
constexpr uint32_t kThumbHeight = 128;

int CheckProject(const char* file) {
  const std::u16string name = std::filesystem::absolute(file).u16string();
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(nullptr));
  uint32_t version = 0, count = 0;
  if (project->LoadFromFile(name.c_str(), &version) != 0 ||
      project->GetSourceImageCount(&count) != 0 || count != 1) {
    std::fprintf(stderr, "%s does not load as a project with one source image\n", file);
    return 1;
  }
  // The photograph's rows stand upright: the work file names no turned one.
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (project->GetSourceImage(0, &raw) != 0 || !raw) return 1;
  const auto source = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  if (source->IsUpright() != 1) {
    std::fprintf(stderr, "%s names its photograph as stored turned\n", file);
    return 1;
  }
  std::printf("%s loads: 1 source image, data version %#x\n", file, version);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--check") return CheckProject(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE PROJECT\n", argv[0]);
    return 2;
  }
  const std::u16string image = std::filesystem::absolute(argv[1]).u16string();
  const std::u16string target = std::filesystem::absolute(argv[2]).u16string();

  RXL_IMGINFO info{};
  info.Size = sizeof info;
  if (Rasfil::GetImageFileInfo(image.c_str(), &info) != 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  auto project = Fondix::StdRef<VelumoLib::IVelumoProjectImp>::Adopt(
      new VelumoLib::IVelumoProjectImp(nullptr));
  uint32_t id = 0;
  if (project->AddSourceImage(&info, &id) != 0) return 1;
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (project->GetSourceImageByID(id, &raw) == 0 && raw) {
    auto source = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
    Imarex::IRasterImage* thumbRaw = nullptr;
    if (Rasfil::LoadThumbnail(image.c_str(), kThumbWidth, kThumbHeight, 24, &thumbRaw) == 0 &&
        thumbRaw) {
      auto thumb = Fondix::StdRef<Imarex::IRasterImage>::Adopt(thumbRaw);
      source->SetThumbnail(thumb.get());
    }
  }
  if (project->SaveToFile(target.c_str(), kProjectDataVersion, kProjectSaveFlags) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
