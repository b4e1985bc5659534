#pragma once
// Command contexts: the commands registered in one place of the tree, the
// handler running there, the link to the context above and, in the root,
// the processor and which context is active.
#include <memory>
#include <vector>

#include "platform/ordix/cmd_interfaces.h"

namespace Ordix {

class ICmdContextImp : public virtual ICmdContext, public virtual Fondix::IStdInterfaceImp {
 public:
  ICmdContextImp() = default;
  ~ICmdContextImp() override;

  int RegisterCmd(const char16_t* definition, CmdHandlerFactory factory, const void* user,
                  std::uint32_t registrationId, std::uint16_t* outId) override;
  int UnregisterAllCmds() override;
  int CreateAndKeepAlive(ICmdProcessor* processor, std::uint16_t id) override;
  int EnumCmds(EnumCmdsProc callback, void* user) override;
  int SetSuperCtx(ICmdContext* super) override;
  ICmdContext* GetSuperCtx() const override { return super_; }
  int RemoveChildCtx(ICmdContext* child) override;
  int Activate() override;

  // Base forms: names and data go up to the super context (10 at the top);
  // tools and clicks are not known here (21); no command id is handled (1);
  // an ended command needs nothing (0).
  int QueryInterfaceByName(const char16_t* name, void** out) override;
  int QueryDataValue(const char16_t* name, void* out) override;
  int SelectTool(const char16_t* toolName, int flag) override;
  int SimulateClick(const Kartex::T_POINT3D* point, int flag) override;
  int DispatchAppCmd(std::uint32_t code, void* data, int flag) override;
  int CmdHandlerTerminated(const TCmdCtxRegEntry* entry, int reason) override;

  std::vector<const TCmdCtxRegEntry*> Entries() const override;
  bool HoldsEntry(const TCmdCtxRegEntry* entry) const override;
  ICmdHandler* RunningHandler() const override { return running_.get(); }
  void SetRunningHandler(ICmdHandler* handler) override;
  const std::vector<ICmdContext*>& Children() const override { return children_; }
  bool Attached() const override { return attached_; }
  void Detach() override;

 protected:
  // The processor of the tree this context belongs to, or null.
  ICmdProcessor* TreeProcessor() const;
  IRootCmdContext* Root() const;

 private:
  ICmdContext* super_ = nullptr;
  std::vector<ICmdContext*> children_;
  std::vector<std::unique_ptr<TCmdCtxRegEntry>> entries_;
  Fondix::StdRef<ICmdHandler> running_;
  std::uint16_t nextId_ = 1;
  bool attached_ = true;
};

class IRootCmdContextImp : public virtual IRootCmdContext, public ICmdContextImp {
 public:
  IRootCmdContextImp() = default;

  int SetCmdProcessor(ICmdProcessor* processor) override;
  ICmdProcessor* GetCmdProcessor() const override { return processor_; }
  ICmdContext* GetActiveCtx() const override;
  void SetActiveCtx(ICmdContext* context) override { active_ = context; }
  int RemoveChildCtx(ICmdContext* child) override;

 private:
  ICmdProcessor* processor_ = nullptr;  // not counted: the processor holds the root
  ICmdContext* active_ = nullptr;
};

}  // namespace Ordix
