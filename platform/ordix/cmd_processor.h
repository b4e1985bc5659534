#pragma once
// The command processor: reads each line the user enters, finds commands
// by name from the active context upward, keeps one running handler per
// context and feeds it points, numbers, options and text.
#include "platform/ordix/cmd_interfaces.h"

namespace Ordix {

class ICmdProcessorImp : public virtual ICmdProcessor, public virtual Fondix::IStdInterfaceImp {
 public:
  ICmdProcessorImp() = default;
  ~ICmdProcessorImp() override;

  int SetGetMsgProc(GetMsgProc proc, void* user) override;
  int SetIOTarget(ICmdIOTarget* target) override;
  ICmdIOTarget* GetIOTarget() const override { return io_.get(); }
  int SetRootCtx(IRootCmdContext* root) override;
  IRootCmdContext* GetRootCtx() const override { return root_.get(); }
  int RunCmd(const char16_t* name) override;
  int HandleUserInput(const char16_t* line) override;
  int DispatchAppCmd(std::uint32_t code, void* data) override;
  // The program's: the base handles nothing.
  int ExecAppCmd(std::uint16_t, std::uint32_t) override { return kNo; }
  int IdlePoll() override;
  int GetMsg(std::uint32_t id, std::u16string& text) const override;
  int CancelCmd(ICmdContext* context, int reason) override;

  // The command a name stands for, seen from the context: an exact name or
  // alias first (nearest context first), else the only command it begins;
  // *matches tells how many commands it begins when there are several.
  const TCmdCtxRegEntry* FindCmd(ICmdContext* from, std::u16string_view name, int* matches) const;

 private:
  ICmdContext* ActiveCtx() const;
  int StartCmd(ICmdContext* context, const TCmdCtxRegEntry* entry, int passive);
  // After a handler call: an ended handler leaves its context and its
  // entry's context hears of it. Answers what HandleUserInput answers.
  int Settle(ICmdContext* context, ICmdHandler* handler, int answer);
  int InputForHandler(ICmdContext* context, ICmdHandler* handler, const struct TTypedInput& in);
  void Error(std::uint32_t code, std::int32_t argument = 0) const;

  GetMsgProc msgProc_ = nullptr;
  void* msgUser_ = nullptr;
  Fondix::StdRef<ICmdIOTarget> io_;
  Fondix::StdRef<IRootCmdContext> root_;
};

}  // namespace Ordix
