#pragma once
// The application's side of the command manager: the processor that turns
// a started application command into the main window's command id, the
// handlers of those commands, and the root context that registers them
// under the names of the current language and loads prompt sets.
#include <cstdint>
#include <span>

#include "platform/ordix/cmd_context.h"
#include "platform/ordix/cmd_handler.h"
#include "platform/ordix/cmd_processor.h"

namespace velumo {

class IAppCmdProc : public Ordix::ICmdProcessorImp {
 public:
  // The main window's ExecCommand: 0 when it ran the id.
  int ExecAppCmd(std::uint16_t code, std::uint32_t data) override;
};

class ICHMenuCmdBase : public Ordix::ICmdHandlerImp {
 public:
  ICHMenuCmdBase(const Ordix::TCmdCtxRegEntry* entry, Ordix::ICmdProcessor* processor,
                 unsigned code);
  unsigned GetAppCmdCode() const { return code_; }
  // 0 run, 2 not run.
  int RunMenuCmd() override;

 private:
  unsigned code_;
};

class ICHAppMenuCmd : public ICHMenuCmdBase {
 public:
  using ICHMenuCmdBase::ICHMenuCmdBase;
};

struct TAppCmdRow {
  std::uint32_t registrationId;
  Ordix::CmdHandlerFactory factory;
};

// The 108 rows, in their order.
std::span<const TAppCmdRow> AppCmdRows();
// The command id a row's own factory gives its handler; 0 for the
// ready-made ones.
std::uint16_t AppCmdIdOf(std::uint32_t registrationId);

class IAppCmdCtx : public Ordix::IRootCmdContextImp {
 public:
  // "*file" and "*file:section" load a set of the command tables (an
  // Avvix::IMsgSet the caller owns); other names go to the base.
  int QueryInterfaceByName(const char16_t* name, void** out) override;
  int RegisterAppCommands();
  int UnregisterAppCommands();
};

}  // namespace velumo
