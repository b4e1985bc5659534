/*
 * Creates, links and tears down the objects behind the command line, and restarts them when the
 * language changes. The processor and the root context point at each other, so both links are set
 * before commands are registered and cut before either object is released.
 */
#include "velumo/shell/app_commands.h"

#include "velumo/foundation/messages.h"
#include "velumo/shell/app_cmd_proc.h"
#include "velumo/shell/cmd_editor_frame.h"
#include "velumo/shell/velumo_cmd_io_target.h"

namespace velumo {

IAppCmdCtx* AppCmdCtx = nullptr;

namespace {

// Turns the set's 0 for success into 1 for found; without a loaded set nothing is found.
int CmdTableText(std::uint32_t id, char16_t* buffer, std::uint32_t size, void*) {
  return CmdMsgSet && CmdMsgSet->GetMsgText(id, buffer, size) == 0 ? 1 : 0;
}

}  // namespace

void CreateCommandObjects(QObject* main, TCmdEditorFrameType* frame) {
  if (frame) {
    frame->PushContext(main);
    frame->SelectContext(main);
  }
  AppCmdIOTarget = new IVelumoCmdIOTarget();
  auto* processor = new IAppCmdProc();
  CmdProcessor = processor;
  processor->SetGetMsgProc(&CmdTableText, nullptr);
  processor->SetIOTarget(AppCmdIOTarget);
  AppCmdCtx = new IAppCmdCtx();
  AppRootCmdCtx = AppCmdCtx;
  processor->SetRootCtx(AppCmdCtx);
  AppCmdCtx->SetCmdProcessor(processor);
  AppCmdCtx->RegisterAppCommands();
}

void DestroyCommandObjects(QObject* main) {
  if (AppCmdCtx) {
    AppCmdCtx->UnregisterAppCommands();
    AppCmdCtx->SetCmdProcessor(nullptr);
  }
  if (CmdProcessor) {
    CmdProcessor->SetRootCtx(nullptr);
    CmdProcessor->SetIOTarget(nullptr);
    CmdProcessor->Release();
    CmdProcessor = nullptr;
  }
  if (AppCmdCtx) {
    AppRootCmdCtx = nullptr;
    AppCmdCtx->Release();
    AppCmdCtx = nullptr;
  }
  if (AppCmdIOTarget) {
    AppCmdIOTarget->Release();
    AppCmdIOTarget = nullptr;
  }
  if (CmdEditorFrame) CmdEditorFrame->PopContext(main);
}

// Names are read from the message set at registration, so a new language needs the whole list
// registered again.
void ReregisterAppCommands() {
  if (!AppCmdCtx) return;
  AppCmdCtx->UnregisterAppCommands();
  AppCmdCtx->RegisterAppCommands();
}

void RunFirstCommand() {
  if (!CmdProcessor) return;
  const TLStr name = GetCmdMsg(cmd::m100);
  if (CmdProcessor->RunCmd(name.c_str()) != 0 && AppCmdIOTarget)
    AppCmdIOTarget->ShowCommandPrompt();
}

void RestartMainCommandLine(QObject* main) {
  if (!CmdEditorFrame || !main) return;
  // Popping discards the old output, history and prompt; the pushed context starts empty and must
  // be selected to be shown.
  CmdEditorFrame->PopContext(main);
  CmdEditorFrame->PushContext(main);
  CmdEditorFrame->SelectContext(main);
  RunFirstCommand();
}

}  // namespace velumo
