/*
 * Turns the outcome of a failed copy into text: CopyFailureText names the file and folder, then
 * adds what CopyFailureCause finds, where an over-long path outranks a system refusal.
 */
#include "velumo/project/project_copy_text.h"

#include "velumo/foundation/messages.h"
#include "velumo/foundation/write_failure_text.h"

namespace velumo {

namespace {

QString Shown(const std::filesystem::path& p) {
  return QString::fromStdU16String(p.u16string());
}

}  // namespace

QString CopyFailureCause(const std::filesystem::path& chosen, const TProjectCopy& copy) {
  if (!copy.tooLong.empty()) return FormatMsg(msg::m6188, Text(Shown(copy.tooLong)));
  if (!copy.refused) return {};
  // Paths are compared as spelled, without asking the disk, so refusedFile must match chosen
  // exactly to be reported as a reading failure.
  if (copy.refusedFile == chosen)
    return FormatMsg(msg::m7041, Text(QString::fromStdString(copy.refused.message())));
  return WriteFailureText(copy.refusedFile, copy.refused);
}

QString CopyFailureText(const std::filesystem::path& chosen, const std::filesystem::path& folder,
                        const TProjectCopy& copy) {
  const QString cause = CopyFailureCause(chosen, copy);
  return FormatMsg(msg::m6295, Text(Shown(chosen.filename())), Text(Shown(folder))) +
         (cause.isEmpty() ? QString() : '\n' + cause);
}

}  // namespace velumo
