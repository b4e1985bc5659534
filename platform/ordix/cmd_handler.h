#pragma once
// Base of command handlers: the entry and processor it was made for, the
// five texts of the command's definition and the prompt messages they name.
// A plain handler runs its menu command when started and ends.
#include "platform/avvix/msg_set.h"
#include "platform/ordix/cmd_interfaces.h"

namespace Ordix {

class ICmdHandlerImp : public virtual ICmdHandler, public virtual Fondix::IStdInterfaceImp {
 public:
  ICmdHandlerImp(const TCmdCtxRegEntry* entry, ICmdProcessor* processor);

  const TCmdCtxRegEntry* GetEntry() const override { return entry_; }
  ICmdProcessor* GetProcessor() const override { return processor_; }
  const std::u16string& GetDefPart(int index) const override;
  int LoadCmdDef(const char16_t* from) override;
  int GetDefMsg(std::uint32_t id, std::u16string& text) const override;
  int RunMenuCmd() override { return kNotImplemented; }
  int DoStep() override { return kOk; }

  // Runs the menu command: "not available" when it answers 2.
  int Start(int passive) override;
  std::uint32_t Expects() const override { return 0; }
  std::u16string GetOptions() const override { return {}; }
  int OnPoint(const Kartex::T_POINT3D&, int, int) override { return kHandlerGoesOn; }
  int OnValue(double) override { return kHandlerGoesOn; }
  int OnText(std::u16string_view) override { return kHandlerGoesOn; }
  int OnOption(std::size_t) override { return kHandlerGoesOn; }
  int OnEmptyInput() override { return kHandlerDone; }
  int OnCancel(int) override { return kOk; }
  int Poll() override { return kHandlerGoesOn; }
  int WantsPassiveStart() override { return kNo; }

 protected:
  ICmdContext* Context() const { return entry_ ? entry_->context : nullptr; }
  ICmdIOTarget* IO() const;
  // Prints a text of the command tables.
  void PrintMsg(std::uint32_t id) const;

 private:
  const TCmdCtxRegEntry* entry_;
  ICmdProcessor* processor_;
  std::array<std::u16string, 5> definition_;
  Fondix::StdRef<Avvix::IMsgSet> prompts_;
};

}  // namespace Ordix
