/*
 * Walks the owner chains of the window's vectors and image at construction to note which objects
 * are already modified, and on Restore clears the flag only of those that were not.
 */
#include "velumo/rctfdimg/rctfd_modified_mark.h"

#include "velumo/rctfdimg/rectified_image_form.h"
#include "velumolib/project/project.h"
#include "velumolib/project/rectified_image.h"
#include "velumolib/project/vectors.h"

namespace velumo {

// CheckModified answers 0 for a modified object. The two chains may meet in the same owners, which
// are then noted twice. The pointers are kept without a reference, so the objects must outlive the
// mark.
TRctfdModifiedMark::TRctfdModifiedMark(TRectifiedImageForm& form) : form_(form) {
  for (Fondix::IStdDataInterface* start :
       {static_cast<Fondix::IStdDataInterface*>(form_.Vectors()),
        static_cast<Fondix::IStdDataInterface*>(form_.RectifiedImage())})
    for (Fondix::IStdDataInterface* o = start; o; o = o->GetOwner())
      modified_.emplace_back(o, o->CheckModified() == 0);
  if (VelumoLib::IVelumoProject* project = form_.Project()) {
    projectModified_ = project->CheckModified() == 0;
    changes_ = project->GetChangeCount();
  }
  if (auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(form_.Vectors()))
    nextUniqueId_ = set->GetNextUniqueID();
}

void TRctfdModifiedMark::Restore() {
  // Never below an id a vector still holds.
  if (auto* set = dynamic_cast<VelumoLib::IVelumoVectorsImp*>(form_.Vectors()))
    set->SetNextUniqueID(nextUniqueId_);
  for (auto [object, modified] : modified_)
    if (!modified) object->SetModified(0);
  // This comes after the loop, which may have reached the project as an owner, so that its flag
  // and count are settled last.
  if (VelumoLib::IVelumoProject* project = form_.Project())
    project->RestoreModified(projectModified_ ? 1 : 0, changes_);
}

}  // namespace velumo
