#pragma once
// A picture that could not be copied into a project's folder, said in the
// user's words: which file, where to, and why.
#include <QString>
#include <filesystem>

#include "velumo/project/source_image_import.h"

namespace velumo {

// "The image ... could not be copied into the folder ...", then the cause.
QString CopyFailureText(const std::filesystem::path& chosen, const std::filesystem::path& folder,
                        const TProjectCopy& copy);

// The cause alone: the chosen file that cannot be read, or what the
// system refused of the copy; empty when no cause is known.
QString CopyFailureCause(const std::filesystem::path& chosen, const TProjectCopy& copy);

}  // namespace velumo
