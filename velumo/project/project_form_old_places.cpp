// Images of a partly copied project: found only at their earlier place
// outside the project's folder, where the project they were copied from may
// still use them. They are read from there with a note, and written over
// only once the user has been asked, who may have them copied into the
// project's folder first.
#include <QString>
#include <algorithm>
#include <system_error>

#include "velumo/foundation/messages.h"
#include "velumo/foundation/project_file_names.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/project/image_refs.h"
#include "velumo/project/project_copy_text.h"
#include "velumo/project/project_form.h"
#include "velumo/project/source_image_import.h"
#include "velumolib/project/images.h"
#include "velumolib/project/project.h"

namespace velumo {
namespace {

namespace fs = std::filesystem;

constexpr char kClass[] = "TProjectForm";

fs::path Resolved(const fs::path& file) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(file, ec);
  return ec ? file : real;
}

// "The image ... is not in the project's folder. It is read from ...".
QString WhereText(const fs::path& file) {
  return FormatMsg(msg::m6261, Text(QString::fromStdU16String(file.filename().u16string()))) +
         '\n' + FormatMsg(msg::m6262, Text(QString::fromStdU16String(file.u16string())));
}

}  // namespace

void TProjectForm::NoteImagesAtOldPlace() {
  atOldPlace_.clear();
  if (!project_) return;
  for (const auto& [srcId, cmpId] : project_->ImagesAtOldPlace()) {
    const SrcImageRef src = SourceById(project_.get(), srcId);
    const fs::path file = cmpId == kNoImageId ? ImageFileName(src.get())
                                              : ImageFileName(ComputedById(src.get(), cmpId).get());
    if (!file.empty()) atOldPlace_.push_back(Resolved(file));
  }
}

bool TProjectForm::AtOldPlace(VelumoLib::IVelumoImage* image) const {
  if (atOldPlace_.empty() || !image) return false;
  const fs::path file = ImageFileName(image);
  return !file.empty() &&
         std::find(atOldPlace_.begin(), atOldPlace_.end(), Resolved(file)) != atOldPlace_.end();
}

void TProjectForm::NoteOldPlace(VelumoLib::IVelumoImage* image) {
  const auto& note = seams_.showNote ? seams_.showNote : seams_.showInfo;
  if (note && AtOldPlace(image)) note(WhereText(ImageFileName(image)));
}

bool TProjectForm::MayWriteImageFile(VelumoLib::IVelumoImage* image) {
  return VelumoGuard(
      kClass, "MayWriteImageFile",
      [&] {
        if (!AtOldPlace(image) || !seams_.askYesNoCancel) return true;
        const fs::path file = ImageFileName(image);
        const TPrjAnswer answer =
            seams_.askYesNoCancel(WhereText(file) + "\n\n" + GetMsg(msg::m6263));
        if (answer == TPrjAnswer::kCancel) return false;
        // Asked once: No writes it where it is from now on.
        std::erase(atOldPlace_, Resolved(file));
        if (answer == TPrjAnswer::kNo) return true;
        const fs::path folder = ProjectFolder(project_.get());
        const TProjectCopy copy = CopyIntoProjectFolder(file, folder);
        if (!copy.copied || image->SetFileName(copy.file.u16string().c_str()) != 0) {
          atOldPlace_.push_back(Resolved(file));
          const QString cause = CopyFailureCause(file, copy);
          if (seams_.showError)
            seams_.showError(
                FormatMsg(msg::m6264, Text(QString::fromStdU16String(folder.u16string()))) +
                (cause.isEmpty() ? QString() : '\n' + cause));
          return false;
        }
        // The copy is the program's until a save records it.
        writtenBitmaps_.insert(writtenBitmaps_.end(), copy.made.begin(), copy.made.end());
        if (view_) view_->UpdatePrjTVItemCaptions();
        return true;
      },
      false);
}

}  // namespace velumo
