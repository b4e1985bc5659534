/*
 * Decides whether a save or read of a work file is large enough for a progress bar, and starts the
 * bar if so. Save measures the project by its vectors, Open by the file's size, both against
 * limits shared by the whole program. The bar belongs to the returned object, which must therefore
 * be kept until the work has ended.
 */
#include "velumo/project/silent_file_work.h"

#include <system_error>
#include <utility>

#include "platform/fondix/std_ref.h"
#include "velumo/foundation/messages.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"
#include "velumolib/project/vectors.h"

namespace velumo {

namespace {

TSilentFileWork::TLarge large;

}  // namespace

// The answered sizes let a caller put the previous limits back.
TSilentFileWork::TLarge TSilentFileWork::SetLarge(TLarge sizes) {
  return std::exchange(large, sizes);
}

// Without large work progress_ stays empty and the object does nothing.
TSilentFileWork::TSilentFileWork(QWidget* owner, const QString& text, bool isLarge) {
  if (!isLarge) return;
  progress_.emplace(owner, text, 1);
  progress_->BeforeSilentPart(true);
}

TSilentFileWork TSilentFileWork::Save(QWidget* owner, VelumoLib::IVelumoProject* project) {
  return TSilentFileWork(owner, GetMsg(msg::m23724), ProjectVectorCount(project) >= large.vectors);
}

TSilentFileWork TSilentFileWork::Open(QWidget* owner, const std::filesystem::path& file) {
  std::error_code ec;
  // A failed file_size answers the largest possible number, which would pass for a huge file;
  // hence the test of ec before the comparison.
  const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
  return TSilentFileWork(owner, GetMsg(msg::m23725), !ec && bytes >= large.bytes);
}

// Walks source images, their computed images and the vectors of each. Whatever cannot be fetched
// is passed over, so the total may come out too low but the save is not held up.
std::uint64_t ProjectVectorCount(VelumoLib::IVelumoProject* project) {
  using Fondix::StdRef;
  std::uint64_t total = 0;
  std::uint32_t sources = 0;
  if (!project || project->GetSourceImageCount(&sources) != 0) return 0;
  for (std::uint32_t i = 0; i < sources; ++i) {
    VelumoLib::IVelumoSrcImage* srcRaw = nullptr;
    if (project->GetSourceImage(i, &srcRaw) != 0 || !srcRaw) continue;
    // Adopt takes over the reference the getter handed out and gives it back at the end of the
    // round, also on continue.
    const auto src = StdRef<VelumoLib::IVelumoSrcImage>::Adopt(srcRaw);
    std::uint32_t computed = 0;
    src->GetComputedImageCount(&computed);
    for (std::uint32_t k = 0; k < computed; ++k) {
      VelumoLib::IVelumoCmpImage* cmpRaw = nullptr;
      if (src->GetComputedImage(k, &cmpRaw) != 0 || !cmpRaw) continue;
      const auto cmp = StdRef<VelumoLib::IVelumoCmpImage>::Adopt(cmpRaw);
      VelumoLib::IVelumoVectors* vectorsRaw = nullptr;
      if (cmp->GetVectors(&vectorsRaw) != 0 || !vectorsRaw) continue;
      const auto vectors = StdRef<VelumoLib::IVelumoVectors>::Adopt(vectorsRaw);
      std::uint32_t count = 0;
      if (vectors->GetCount(&count) == 0) total += count;
    }
  }
  return total;
}

}  // namespace velumo
