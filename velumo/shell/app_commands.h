#pragma once
// The command objects of the program, made with the main window in this
// order and let go in reverse: the command line's main context, the output
// target, the processor, the root context with the application commands.
#include <QObject>

#include "velumo/foundation/command_line.h"

namespace velumo {

class IAppCmdCtx;
class TCmdEditorFrameType;

// Null before CreateCommandObjects and after DestroyCommandObjects, as
// the processor and the output target are.
extern IAppCmdCtx* AppCmdCtx;

// main: the main window, whose command-line context is pushed and shown.
void CreateCommandObjects(QObject* main, TCmdEditorFrameType* frame);
void DestroyCommandObjects(QObject* main);
// The application commands under the names of the current language.
void ReregisterAppCommands();
// The command the main window runs when it first shows: the version line,
// then the standing prompt.
void RunFirstCommand();
// After a change of language: the main window's command line starts again,
// its version line and prompt in the new language (the commands typed in
// the old one are gone with its history).
void RestartMainCommandLine(QObject* main);

}  // namespace velumo
