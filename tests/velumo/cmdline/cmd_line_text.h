#pragma once
// What the command line shows: the line with its prompt, and its output.
#include <QString>
#include <QStringList>

#include "velumo/shell/cmd_editor_frame.h"

namespace velumo::harness {

inline QString Line() {
  return CmdEditorFrame ? CmdEditorFrame->CmdRE()->text() : QString();
}

inline QStringList Output() {
  return CmdEditorFrame ? CmdEditorFrame->OutputLines() : QStringList();
}

inline QString LastOutput() {
  const QStringList lines = Output();
  return lines.isEmpty() ? QString() : lines.back();
}

}  // namespace velumo::harness
