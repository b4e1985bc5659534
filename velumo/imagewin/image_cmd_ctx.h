#pragma once
// The command context of an image window: it registers the window's
// commands (ready-made handlers bound to its tools), hands the handlers the
// window's objects by name, turns typed points into clicks of the window's
// tools, and puts the window back on "_select" when a command has ended.
// It also keeps the window's own command-line context.
#include <QMetaObject>
#include <QString>
#include <cstdint>
#include <span>

#include "platform/ordix/cmd_context.h"
#include "platform/utensa/tool_manager.h"

namespace velumo {

class TBaseImageForm;

struct TImageCmdRow {
  std::uint32_t registrationId;
  Ordix::CmdHandlerFactory factory;
  const char16_t* toolName;
  bool keepAlive;
};

class TImageCmdCtx : public Ordix::ICmdContextImp {
 public:
  TImageCmdCtx(Ordix::ICmdProcessor* processor, TBaseImageForm* window,
               std::span<const TImageCmdRow> rows);
  ~TImageCmdCtx() override;

  // "ToolManager" and "RotoTranslation"; other names go to the root.
  int QueryInterfaceByName(const char16_t* name, void** out) override;
  // "SelectedCount" (std::uint32_t): the objects selected in the drawing.
  int QueryDataValue(const char16_t* name, void* out) override;
  int SelectTool(const char16_t* toolName, int flag) override;
  int SimulateClick(const Kartex::T_POINT3D* point, int flag) override;
  int CmdHandlerTerminated(const Ordix::TCmdCtxRegEntry* entry, int reason) override;

  int RegisterImageCommands();
  int UnregisterImageCommands();

  // The window's command line: made and shown (constructor), the caption
  // and the standing prompt (first show), shown again and this context made
  // the active one (activation), let go (close).
  void ShowFirstPrompt(const QString& caption);
  // A line of the window's own on its command line (a refusal).
  void SayLine(const QString& line);
  // Escape in the window, before its tools go back: the running command
  // ends, leaving what it would set as it was, unless Escape only puts away
  // a temporary tool over it. True when a command ended.
  bool EndCommandOnEscape();
  void WindowActivated();
  // Unregisters, leaves the root and the command line; runs once.
  void Close();

 protected:
  TBaseImageForm* Window() const { return window_; }
  Utensa::IToolManagerOwner* ToolHost() const;

 private:
  Ordix::ICmdProcessor* processor_;
  TBaseImageForm* window_;
  std::span<const TImageCmdRow> rows_;
  Fondix::StdRef<Utensa::IToolManager> manager_;
  QMetaObject::Connection activation_;
  bool closed_ = false;
};

}  // namespace velumo
